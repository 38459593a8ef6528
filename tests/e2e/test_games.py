"""Whole games through the protocol, as a player would: find what to tap in the node tree."""
import re

from quaverly_driver import (WINDOW_W, GameTestCase, black_untapped, find, log_texts, lowest,
                             main, of_kind, tiles, white)


def column_of(node):
    left, _, width, _ = node["box"]
    return int((left + width / 2) // (WINDOW_W / 4))


def host_calls(events, method):
    return [e for e in events if e["kind"] == "host" and e["method"] == method]


class Modes(GameTestCase):
    def launch_to_modes(self, *options):
        g = self.start("--seed", "11", *options)
        g.tap_node(find(g.tree(), "play_button"))
        g.frames(1)
        self.assertEqual(g.state()["screen"], "Main_LevelScreen")
        return g

    def enter(self, g, button, screen):
        node = find(g.tree(), button)
        self.assertIsNotNone(node, button)
        self.assertTrue(g.tap_node(node)["delivered"])
        g.frames(1)
        self.assertEqual(g.state()["screen"], screen)
        self.assertEqual(find(g.tree(), screen)["type"], "Layer")

    def tap_black(self, g, frames_after, wait_frames=0):
        """Taps the lowest untapped black tile on screen; a gliding board may first need
        up to wait_frames frames to bring the next one in."""
        spot, node = lowest(black_untapped(g.tree()))
        while spot is None and wait_frames > 0:
            g.frames(1)
            wait_frames -= 1
            spot, node = lowest(black_untapped(g.tree()))
        self.assertIsNotNone(spot, "no black tile to tap")
        self.assertTrue(g.ok("tap", x=spot[0], y=spot[1])["delivered"])
        g.frames(frames_after)
        return node

    def lose_on_white(self, g):
        spot, node = lowest(white(g.tree()))
        self.assertIsNotNone(spot, "no white tile to tap")
        g.ok("tap", x=spot[0], y=spot[1])
        return node

    def wait_for_popup(self, g, frames=120):
        g.frames(frames)
        tree = g.tree()
        popup = find(tree, "popup_layer")
        self.assertIsNotNone(popup, "no result popup")
        self.assertEqual(popup["scale"], [1.0, 1.0], "the pop-in has finished")
        return tree

    def leave_popup(self, g, expect_screen):
        g.tap_node(find(g.tree(), "level_button"))
        g.frames(1)
        self.assertEqual(g.state()["screen"], expect_screen)

    def test_classic_game_from_the_main_screen_to_a_stored_best(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[1]", "Piano_Classic")
        # Row 2 of the board (y 620) through the layer's 0.85 squeeze and 90-point drop.
        tree = g.tree()
        for k, left in zip(range(5, 9), (0, 192, 384, 576)):
            tile = find(tree, "tile[%d]" % k)
            self.assertEqual(tile["pos"], [left + 96.0, 620.0])
            for got, want in zip(tile["box"], (left, 369.95, 192, 280.5)):
                self.assertAlmostEqual(got, want, delta=0.01)
        g.events()
        hits = 0
        while find(g.tree(), "status_label")["text"] != "Level Complete":
            self.assertLess(hits, 100, "the hundredth black hit completes the game")
            self.tap_black(g, 1)
            hits += 1
        self.assertEqual(hits, 100)
        events = g.events()
        notes = [e["file"] for e in of_kind(events, "effect")]
        self.assertEqual(len(notes), 100)
        self.assertTrue(all(re.fullmatch(r"note([1-9]|1\d|2[01])\.mp3", f) for f in notes), notes)
        self.assertEqual(len(host_calls(events, "showFullAd")), 1)
        tree = self.wait_for_popup(g)
        shown = find(tree, "score_value")["text"]
        elapsed = float(shown)
        self.assertGreater(elapsed, 0)
        self.assertLess(elapsed, 100)
        best = g.store()["best_score"]
        self.assertEqual(best["type"], "float")
        self.assertAlmostEqual(best["value"], elapsed, delta=0.051)
        self.assertEqual(find(tree, "best_value")["text"], str(int(best["value"])))
        submits = host_calls(g.events(), "submitScore")
        self.assertEqual([(s["signature"], s["args"], s["found"]) for s in submits],
                         [("(I)V", [int(best["value"])], True)])
        self.leave_popup(g, "Main_LevelScreen")
        self.finish(g)

    def test_classic_picture_game_lost_on_the_picture(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[9]", "Piano_BG_level_screen")
        self.enter(g, "picture[2]", "Piano_Classic_BG")
        self.assertEqual(find(g.tree(), "background_picture")["image"], "Piano_bg_2.png")
        for _ in range(10):
            self.tap_black(g, 2)
        g.events()
        # Between the black tiles only the picture shows: a tile that is neither black nor a
        # finish tile is picture.
        tree = g.tree()
        picture_tiles = [n for n in tiles(tree) if n["opacity"] != 254 and n["tag"] != 1000]
        spot, _ = lowest(picture_tiles)
        self.assertIsNotNone(spot)
        g.ok("tap", x=spot[0], y=spot[1])
        self.assertFalse(g.state()["input_enabled"])
        self.assertIn("gameover.mp3", [e["file"] for e in of_kind(g.events(), "effect")])
        tree = self.wait_for_popup(g)
        self.assertEqual(find(tree, "status_label")["text"], "Do Not Touch Image")
        self.assertEqual(host_calls(g.events(), "submitScore"), [], "a lost game has no time")
        self.assertEqual(g.store()["Classic_BG_best_score"], {"type": "float", "value": 100})
        self.finish(g)

    def test_classic_game_lost_on_a_white_tile_posts_nothing(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[1]", "Piano_Classic")
        for _ in range(10):
            self.tap_black(g, 6)
        self.assertNotEqual(find(g.tree(), "score_label")["text"], "0.0")
        self.lose_on_white(g)
        tree = self.wait_for_popup(g)
        self.assertEqual(find(tree, "status_label")["text"], "Do Not Touch White Tile")
        self.assertEqual(host_calls(g.events(), "submitScore"), [], "a lost game has no time")
        self.assertEqual(g.store()["best_score"], {"type": "float", "value": 100})
        self.finish(g)

    def test_a_better_classic_time_within_the_same_second_is_stored(self):
        g = self.launch_to_modes()
        g.ok("store_set", key="best_score", type="float", value=23.8)
        self.enter(g, "deco_tile[1]", "Piano_Classic")
        for _ in range(99):
            self.tap_black(g, 1)
        for _ in range(2000):
            if find(g.tree(), "score_label")["text"] == "23.2":
                break
            g.frames(1)
        self.assertEqual(find(g.tree(), "score_label")["text"], "23.2")
        g.events()
        self.tap_black(g, 0)
        self.assertEqual(find(g.tree(), "status_label")["text"], "Level Complete")
        best = g.store()["best_score"]
        self.assertEqual(best["type"], "float")
        self.assertAlmostEqual(best["value"], 23.2, delta=0.001)
        tree = self.wait_for_popup(g)
        self.assertEqual(find(tree, "score_value")["text"], "23.2")
        self.assertEqual(find(tree, "best_value")["text"], "23", "the popup shows the whole part")
        self.assertEqual([s["args"] for s in host_calls(g.events(), "submitScore")], [[23]])
        self.finish(g)

    def play_scrolling(self, g, taps):
        """Taps the lowest untapped black tile every few frames while the board glides."""
        for _ in range(taps):
            self.tap_black(g, 4, wait_frames=60)
            self.assertNotIn(find(g.tree(), "status_label")["text"],
                             ("Don't let any black \n tile left untapped",))

    def test_arcade_game_scores_then_a_white_tile_ends_it(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[3]", "Piano_Arcade")
        g.events()
        self.play_scrolling(g, 15)
        events = g.events()
        self.assertEqual(len(of_kind(events, "effect")), 15)
        tapped = [n for n in tiles(g.tree()) if n["tag"] == 200]
        self.assertTrue(tapped, "tapped tiles are marked")
        self.lose_on_white(g)
        tree = self.wait_for_popup(g)
        self.assertEqual(find(tree, "status_label")["text"], "Do Not Touch White Tile")
        self.assertEqual(find(tree, "score_value")["text"], "15")
        self.assertEqual(g.store()["Arcade_best_score"], {"type": "int", "value": 15})
        submits = host_calls(g.events(), "submitScore")
        self.assertEqual([s["args"] for s in submits], [[15]])
        self.leave_popup(g, "Main_LevelScreen")
        self.finish(g)

    def next_black(self, g):
        """The lowest untapped black tile on screen, once a gliding board brings one in."""
        for _ in range(60):
            spot, node = lowest(black_untapped(g.tree()))
            if spot is not None:
                return node
            g.frames(1)
        self.fail("no black tile to play")

    def test_keys_play_each_mode_and_enter_replays(self):
        # D F J K and 1 2 3 4 tap the columns of the row in play; a white one loses; Enter on
        # the popup is its replay button.
        keys = ["d", "f", "j", "k", "1", "2", "3", "4"]
        for button, screen in [("deco_tile[1]", "Piano_Classic"), ("deco_tile[3]", "Piano_Arcade"),
                               ("deco_tile[5]", "Piano_Time")]:
            with self.subTest(screen=screen):
                g = self.launch_to_modes()
                self.enter(g, button, screen)
                g.events()
                for i in range(6):
                    column = column_of(self.next_black(g))
                    answer = g.ok("key", code=keys[column + 4 * (i % 2)])
                    self.assertTrue(answer["delivered"], i)
                self.assertEqual(len(of_kind(g.events(), "effect")), 6)
                # The row in play's other columns are white.
                g.ok("key", code=keys[(column_of(self.next_black(g)) + 1) % 4])
                tree = self.wait_for_popup(g)
                self.assertEqual(find(tree, "status_label")["text"], "Do Not Touch White Tile")
                self.assertTrue(g.ok("key", code="enter")["delivered"])
                g.frames(2)
                self.assertEqual(g.state()["screen"], screen)
                self.assertIsNone(find(g.tree(), "popup_layer"), "a fresh board")
                self.finish(g)

    def test_arcade_untapped_black_tile_ends_the_game(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[3]", "Piano_Arcade")
        self.tap_black(g, 0)
        g.ok("advance", seconds=6)
        self.assertEqual(find(g.tree(), "status_label")["text"],
                         "Don't let any black \n tile left untapped")
        self.wait_for_popup(g)
        self.finish(g)

    def test_alert_unlocked_through_the_rate_prompt_then_played(self):
        g = self.launch_to_modes()
        self.assertIsNotNone(find(g.tree(), "lock_sprite"))
        g.tap_node(find(g.tree(), "deco_tile[7]"))
        g.frames(1)
        self.assertEqual(g.state()["screen"], "Main_LevelScreen", "locked: the prompt opens")
        self.assertIsNotNone(find(g.tree(), "Rate_Us_Popup_screen"))
        g.events()
        g.tap_node(find(g.tree(), "rate_button"))
        g.frames(1)
        events = g.events()
        self.assertEqual(len(host_calls(events, "rateUs")), 1)
        self.assertIn(("set_int", "chack_lock_level", 2),
                      [(e["op"], e.get("key"), e.get("value")) for e in of_kind(events, "store")])
        self.assertEqual(g.store()["chack_lock_level"], {"type": "int", "value": 2})
        left, top, width, height = find(g.tree(), "lock_sprite")["box"]
        self.assertTrue(left >= 768 or top + height <= 0, "the padlock moved off the screen")
        self.enter(g, "deco_tile[7]", "Piano_Alert")
        self.play_scrolling(g, 8)
        self.lose_on_white(g)
        tree = self.wait_for_popup(g)
        self.assertEqual(find(tree, "score_value")["text"], "8")
        self.assertEqual(g.store()["Alert_best_score"], {"type": "int", "value": 8})
        self.finish(g)

        # The unlock is for good: a new process on the same store finds Alert open.
        g = self.launch_to_modes()
        g.frames(1)
        left, top, width, height = find(g.tree(), "lock_sprite")["box"]
        self.assertTrue(left >= 768 or top + height <= 0, "no padlock after a restart")
        self.enter(g, "deco_tile[8]", "Piano_Alert")
        self.finish(g)

    def test_time_game_runs_out_after_ten_seconds(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[5]", "Piano_Time")
        hits = 0
        while find(g.tree(), "status_label")["text"] != "Time Over":
            self.assertLess(hits, 200)
            self.tap_black(g, 10)  # six taps a second
            hits += 1
        self.assertGreaterEqual(hits, 55)
        self.assertLessEqual(hits, 62)
        tree = self.wait_for_popup(g)
        score = int(find(tree, "score_value")["text"])
        self.assertEqual(score, hits)
        self.assertEqual(g.store()["Time_best_score"], {"type": "int", "value": hits})
        self.finish(g)

    def test_back_key_leaves_a_game_without_storing(self):
        g = self.launch_to_modes()
        self.enter(g, "deco_tile[1]", "Piano_Classic")
        for _ in range(3):
            self.tap_black(g, 1)
        g.frames(60)  # the key listener's own start-up pause is over
        before = g.store()
        self.assertTrue(g.ok("key", code="back")["delivered"])
        g.frames(1)
        self.assertEqual(g.state()["screen"], "Main_LevelScreen")
        self.assertEqual(g.store(), before)
        self.assertTrue(g.ok("key", code=6)["delivered"])
        g.frames(1)
        self.assertEqual(g.state()["screen"], "MainScreen")
        self.finish(g)


class OneScreenPerEvent(GameTestCase):
    def test_back_key_over_a_rate_prompt_builds_one_main_screen(self):
        # The prompt stays attached to the mode selection screen once closed; both listen
        # for keys, and each main screen build pauses the music once.
        for close_with in (None, "cancel_button", "rate_button"):
            with self.subTest(close_with or "prompt shown"):
                g = self.start("--seed", "11", store="%s.json" % (close_with or "shown"))
                g.tap_named("play_button")
                g.frames(1)
                g.tap_named("deco_tile[7]")  # Alert, locked on a first launch
                g.frames(1)
                self.assertEqual(g.state()["screen"], "Main_LevelScreen")
                self.assertIsNotNone(find(g.tree(), "Rate_Us_Popup_screen"))
                if close_with:
                    g.tap_named(close_with)
                    g.frames(1)
                g.events()
                self.assertTrue(g.ok("key", code="back")["delivered"])
                g.frames(1)
                events = g.events()
                self.assertEqual(g.state()["screen"], "MainScreen")
                pauses = [e for e in of_kind(events, "music") if e["op"] == "pause"]
                self.assertEqual(len(pauses), 1, events)
                self.assertEqual([e["screen"] for e in of_kind(events, "scene")], ["MainScreen"])
                self.assertEqual([t for t in log_texts(events) if "NAVIGATION" in t], [])
                self.finish(g)


if __name__ == "__main__":
    main()
