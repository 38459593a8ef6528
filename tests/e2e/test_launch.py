"""Launch as on a device: first-launch defaults, later launches, options, lifecycle."""
import json
import os
import subprocess

from quaverly_driver import ANSWER_TIMEOUT, BIN, GameTestCase, find, log_texts, main, of_kind, walk

FIRST_LAUNCH_WRITES = [
    ("set_int", "temp", 1),
    ("set_float", "best_score", 100.0),
    ("set_int", "Arcade_best_score", 0),
    ("set_int", "Time_best_score", 0),
    ("set_int", "Alert_best_score", 0),
    ("set_float", "Classic_BG_best_score", 100.0),
]

DEFAULT_STORE = {
    "temp": {"type": "int", "value": 1},
    "best_score": {"type": "float", "value": 100},
    "Arcade_best_score": {"type": "int", "value": 0},
    "Time_best_score": {"type": "int", "value": 0},
    "Alert_best_score": {"type": "int", "value": 0},
    "Classic_BG_best_score": {"type": "float", "value": 100},
}


def store_ops(events):
    return [(e["op"], e.get("key"), e.get("value")) for e in of_kind(events, "store")]


class FirstAndLaterLaunches(GameTestCase):
    def first_launch_ops(self):
        ops = []
        for op, key, value in FIRST_LAUNCH_WRITES:
            ops += [(op, key, value), ("flush", None, None)]
        return ops

    def test_empty_store_gets_six_defaults_each_flushed_then_the_main_screen(self):
        g = self.start()
        events = g.events()
        self.assertEqual(store_ops(events), self.first_launch_ops())
        for e in events:  # all of it happens before the first frame
            if e["kind"] == "store":
                self.assertEqual((e["frame"], e["time"]), (0, 0.0))
        self.assertEqual([(e["screen"], e["frame"]) for e in of_kind(events, "scene")],
                         [("MainScreen", 1)])
        music = of_kind(events, "music")
        self.assertEqual(music[0], {"frame": 0, "time": 0.0, "kind": "music", "op": "play",
                                    "file": "Valentine.mp3", "loop": True})
        self.assertEqual(of_kind(events, "music_volume")[0]["value"], 0.5)
        state = g.state()
        self.assertEqual(state["screen"], "MainScreen")
        self.assertEqual(state["frame"], 1)
        self.assertTrue(state["input_enabled"])
        self.assertTrue(state["animating"])
        self.assertEqual(g.store(), DEFAULT_STORE)
        self.assertEqual(g.events(), [], "events are handed out once")
        self.finish(g)

    def test_second_launch_writes_nothing_and_keeps_scores(self):
        g = self.start()
        g.ok("store_set", key="Arcade_best_score", type="int", value=41)
        self.finish(g)
        g = self.start()
        self.assertEqual(store_ops(g.events()), [])
        self.assertEqual(g.store()["Arcade_best_score"], {"type": "int", "value": 41})
        self.assertEqual(g.state()["screen"], "MainScreen")
        self.finish(g)

    def test_a_launch_writes_a_default_only_where_its_key_is_absent(self):
        bests = {
            "best_score": {"type": "float", "value": 12.5},
            "Arcade_best_score": {"type": "int", "value": 321},
            "Time_best_score": {"type": "int", "value": 30},
            "Alert_best_score": {"type": "int", "value": 7},
            "Classic_BG_best_score": {"type": "float", "value": 40.25},
        }
        # The marker as a previous run (or another program) left it beside whole bests.
        cases = [
            ("missing", None, [("set_int", "temp", 1), ("flush", None, None)]),
            ("of another value", {"type": "int", "value": 2}, []),
            ("an int written 1.0", {"type": "int", "value": 1.0}, []),
            ("a string", {"type": "int", "value": "1"}, []),
            ("without a type", 1, []),
            ("a float", {"type": "float", "value": 1.0}, []),
        ]
        for what, marker, ops in cases:
            with self.subTest(marker=what):
                store = dict(bests)
                if marker is not None:
                    store["temp"] = marker
                path = self.path("store-%d.json" % cases.index((what, marker, ops)))
                with open(path, "w") as f:
                    json.dump(store, f)
                g = self.start(store=path)
                self.assertEqual(store_ops(g.events()), ops)
                on_disk = g.store()
                for key, value in bests.items():
                    self.assertEqual(on_disk[key], value, key)
                self.finish(g)
                with open(path) as f:
                    kept = json.load(f)
                self.assertEqual(kept.get("temp"), marker if marker is not None
                                 else {"type": "int", "value": 1})
                self.assertEqual({k: kept[k] for k in bests}, bests)

    def test_a_store_with_no_keys_gets_the_six_first_launch_writes(self):
        path = self.path("empty.json")
        with open(path, "w") as f:
            f.write("{}\n")
        g = self.start(store=path)
        self.assertEqual(store_ops(g.events()), self.first_launch_ops())
        self.assertEqual(g.store(), DEFAULT_STORE)
        self.finish(g)


class Options(GameTestCase):
    def test_piped_state_with_the_default_store_folder(self):
        data_home = self.path("data")
        env = dict(os.environ, XDG_DATA_HOME=data_home)
        result = subprocess.run(
            "printf '{\"cmd\":\"state\"}\\n' | \"$QUAVERLY_BIN\" --headless",
            shell=True, env=dict(env, QUAVERLY_BIN=BIN), capture_output=True, timeout=ANSWER_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr.decode()[-2000:])
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        state = json.loads(lines[0])
        self.assertTrue(state["ok"])
        self.assertEqual(state["screen"], "MainScreen")
        self.assertTrue(os.path.isfile(os.path.join(data_home, "quaverly", "settings.json")))

    def test_script_file_and_its_last_line_without_line_feed(self):
        script = self.path("script.jsonl")
        with open(script, "w") as f:
            f.write('{"cmd":"frames","n":2}\r\n{"cmd":"state"}')
        result = subprocess.run(
            [BIN, "--headless", "--store", self.path("s.json"), "--script", script],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=ANSWER_TIMEOUT)
        self.assertEqual(result.returncode, 0)
        answers = [json.loads(l) for l in result.stdout.decode().splitlines()]
        self.assertEqual([a["ok"] for a in answers], [True, True])
        self.assertEqual(answers[1]["frame"], 3)

    def test_bad_options_stop_before_launch(self):
        cases = [
            ["--seed", "-3"], ["--seed", "x"], ["--window", "0x10"], ["--window", "800"],
            ["--frobnicate"], ["--store"], ["--script", self.path("missing.jsonl")],
            ["--headless=yes"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = subprocess.run([BIN, "--headless", *args], stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=ANSWER_TIMEOUT,
                                        env=dict(os.environ, XDG_DATA_HOME=self.path("d")))
                self.assertNotEqual(result.returncode, 0)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"quaverly:", result.stderr)
        self.assertFalse(os.path.exists(self.path("d")), "nothing launched, nothing stored")

    def test_help_lists_every_option(self):
        result = subprocess.run([BIN, "--help"], capture_output=True, timeout=ANSWER_TIMEOUT)
        self.assertEqual(result.returncode, 0)
        for option in ["--headless", "--demo", "--seed", "--language", "--store", "--assets",
                       "--window", "--host-lacks", "--script"]:
            self.assertIn(option, result.stdout.decode())

    def test_languages_log_their_table_rows(self):
        cases = [
            ("ko", "ko", ["LANGUAGE CODE :=14"]),
            ("ar", "ar", ["LANGUAGE CODE :=1"]),
            ("nb", "nb", ["LANGUAGE CODE :=15", "LANGUAGE CODE :=Unknown language. Use english"]),
            ("sv", "en", ["LANGUAGE CODE :=4"]),
            ("hi", "en", ["LANGUAGE CODE :=4"]),
            ("RU", "ru", ["LANGUAGE CODE :=12"]),
        ]
        for code, reported, lines in cases:
            with self.subTest(language=code):
                g = self.start("--language", code, store=code + ".json")
                logs = [t for t in log_texts(g.events()) if t.startswith("LANGUAGE CODE")]
                self.assertEqual(logs, lines)
                self.assertEqual(g.state()["language"], reported)
                self.finish(g)

    def test_language_from_the_environment(self):
        g = self.start(env={"LC_ALL": "", "LC_MESSAGES": "", "LANG": "ja_JP.UTF-8"})
        self.assertIn("LANGUAGE CODE :=10", log_texts(g.events()))
        self.assertEqual(g.state()["language"], "ja")
        self.finish(g)

    def assets_copy(self):
        src = os.environ.get("QUAVERLY_ASSETS")
        if not src:
            self.skipTest("QUAVERLY_ASSETS not set")
        dst = self.path("assets")
        os.symlink(src, dst)
        return dst

    def test_assets_folder_is_reported_absolute(self):
        self.assets_copy()
        cwd = os.getcwd()
        os.chdir(self.dir.name)
        try:
            g = self.start("--assets", "assets")
        finally:
            os.chdir(cwd)
        self.assertEqual(g.state()["assets"], self.path("assets"))
        self.finish(g)

    def host_calls(self, events, method):
        return [e for e in of_kind(events, "host") if e["method"] == method]

    def test_a_host_without_the_full_screen_advert_still_logs_its_line(self):
        for lacks, found in [((), True), (("--host-lacks", "shareApp,showFullAd"), False)]:
            with self.subTest(lacks=lacks):
                g = self.start(*lacks, store="lacks%d.json" % len(lacks))
                play = find(g.tree(), "play_button")
                self.assertIsNotNone(play)
                g.events()
                self.assertTrue(g.tap_node(play)["delivered"])
                g.frames(1)
                self.assertEqual(g.state()["screen"], "Main_LevelScreen")
                events = g.events()
                calls = self.host_calls(events, "showFullAd")
                self.assertEqual(len(calls), 1, events)
                self.assertEqual(calls[0]["found"], found)
                self.assertEqual(calls[0]["signature"], "()V")
                self.assertEqual(calls[0]["args"], [])
                self.assertIsInstance(calls[0]["class"], str)
                self.assertIn("Android full screen called", log_texts(events))
                self.finish(g)

    def test_window_size_scales_boxes_and_taps(self):
        g = self.start("--window", "384x512")
        play = find(g.tree(), "play_button")
        g2 = self.start(store="other.json")
        play_full = find(g2.tree(), "play_button")
        self.finish(g2)
        for a, b in zip(play["box"], play_full["box"]):
            self.assertAlmostEqual(a, b / 2, places=3)
        g.tap_node(play)
        g.frames(1)
        self.assertEqual(g.state()["screen"], "Main_LevelScreen")
        shot = g.ok("screenshot", path=self.path("small.png"))
        self.assertEqual((shot["width"], shot["height"]), (384, 512))
        self.finish(g)


class Seeds(GameTestCase):
    def black_tiles_of_a_classic_board(self, seed):
        g = self.start("--seed", str(seed), store="seed%d.json" % seed)
        g.tap_node(find(g.tree(), "play_button"))
        g.frames(1)
        g.tap_node(find(g.tree(), "deco_tile[1]"))
        g.frames(1)
        tree = g.tree()
        self.finish(g)
        return [n["name"] for n in walk(tree) if n["name"].startswith("tile[")
                and n["opacity"] == 254]

    def test_the_same_seed_deals_the_same_board(self):
        first = self.black_tiles_of_a_classic_board(5)
        self.assertEqual(len(first), 5, "one black tile per row")
        self.assertEqual(self.black_tiles_of_a_classic_board(5), first)
        others = [self.black_tiles_of_a_classic_board(s) for s in (6, 7, 8)]
        self.assertTrue(any(o != first for o in others), "the seed decides the deal")


class Lifecycle(GameTestCase):
    def test_background_stops_frames_and_foreground_resumes(self):
        g = self.start()
        g.frames(10)
        g.events()
        g.ok("background")
        state = g.state()
        self.assertFalse(state["animating"])
        frozen = (state["frame"], state["time"])
        self.assertEqual((g.frames(30)["frame"], g.frames(30)["time"]), frozen)
        adv = g.ok("advance", seconds=2)
        self.assertEqual((adv["frame"], adv["time"]), frozen)
        g.ok("foreground")
        self.assertTrue(g.state()["animating"])
        after = g.frames(6)
        self.assertEqual(after["frame"], frozen[0] + 6)
        self.assertAlmostEqual(after["time"], frozen[1] + 0.1, places=5)
        directors = [(e["op"], e["frame"]) for e in of_kind(g.events(), "director")]
        self.assertEqual(directors, [("stop_animation", 11), ("start_animation", 11)])
        self.finish(g)

    def test_advance_runs_rounded_frames_of_a_sixtieth(self):
        g = self.start()
        cases = [(0.0, 0), (0.5, 30), (0.0083, 0), (0.0084, 1), (1, 60)]
        frame = g.state()["frame"]
        for seconds, frames in cases:
            with self.subTest(seconds=seconds):
                answer = g.ok("advance", seconds=seconds)
                frame += frames
                self.assertEqual(answer["frame"], frame)
                self.assertAlmostEqual(answer["time"], frame / 60.0, places=4)
        self.finish(g)

    def test_quit_answers_then_ends_without_reading_on(self):
        g = self.start()
        g.send_bytes(b'{"cmd":"quit"}\n{"cmd":"state"}\n')
        self.assertEqual(g.read_line(), b'{"ok":true}')
        self.assertEqual(g.proc.wait(timeout=ANSWER_TIMEOUT), 0)


if __name__ == "__main__":
    main()
