"""Whatever the driver sends, each line gets one answer and the game goes on unchanged."""
import json
import os
import subprocess

from quaverly_driver import ANSWER_TIMEOUT, BIN, GameTestCase, find, main, of_kind

GARBAGE = [
    b"",
    b"   ",
    b"hello",
    b"{",
    b'{"cmd":"state"',
    b'{"cmd":"state"}}',
    b'[{"cmd":"state"}]',
    b'"state"',
    b"null",
    b'{"cmd":null}',
    b'{"cmd":"STATE"}',
    b'{"cmd":"frames","n":-1}',
    b'{"cmd":"frames","n":1e99}',
    b'{"cmd":"frames","n":123456789012345678901234567890}',
    b'{"cmd":"frames","n":216001}',
    b'{"cmd":"frames","n":"10"}',
    b'{"cmd":"frames","n":true}',
    b'{"cmd":"advance","seconds":1e400}',
    b'{"cmd":"advance","seconds":-1}',
    b'{"cmd":"advance","seconds":Infinity}',
    b'{"cmd":"tap","x":NaN,"y":5}',
    b'{"cmd":"tap","x":1e300,"y":5}',
    b'{"cmd":"tap","x":5}',
    b'{"cmd":"touch","phase":"DOWN","x":5,"y":5}',
    b'{"cmd":"key","code":"escape"}',
    b'{"cmd":"key","code":-6}',
    b'{"cmd":"store_set","key":"temp","type":"int","value":2.5}',
    b'{"cmd":"store_set","key":"temp","type":"int","value":"2"}',
    b'{"cmd":"store_set","key":"temp","type":"int","value":4294967296}',
    b'{"cmd":"store_set","key":"temp","type":"float","value":1e40}',
    b'{"cmd":"store_set","key":"temp","type":"float"}',
    b'{"cmd":"store_set","key":"temp","type":"absent","value":1}',
    b'{"cmd":"store_set","key":"","type":"int","value":1}',
    b'{"cmd":"store_set","key":5,"type":"int","value":1}',
    b'{"cmd":"store_set","key":"temp","type":"text","value":1}',
    b'{"cmd":"screenshot"}',
    b'{"cmd":"screenshot","path":7}',
    b'{"cmd":"frames","n":1,"n":2}',
    b'\x00\x01\x02\xff\xfe',
    b'{"cmd":"st\xc3\x28ate"}',
    b"[" * 100000,
]


class Garbage(GameTestCase):
    def test_every_bad_line_is_refused_and_changes_nothing(self):
        g = self.start()
        g.frames(5)
        before_state = g.state()
        before_tree = g.tree()
        g.events()
        with open(self.path("settings.json"), "rb") as f:
            before_store = f.read()
        for line in GARBAGE:
            with self.subTest(line=line[:60]):
                answer = g.answer_to(line + b"\n")
                self.assertIs(answer["ok"], False)
                self.assertTrue(answer["error"])
        self.assertEqual(g.state(), before_state)
        self.assertEqual(g.tree(), before_tree)
        self.assertEqual(g.events(), [])
        with open(self.path("settings.json"), "rb") as f:
            self.assertEqual(f.read(), before_store)
        self.finish(g)

    def test_a_line_over_a_mebibyte_is_refused_whole(self):
        g = self.start()
        huge = b'{"cmd":"frames","n":1,"pad":"' + b"x" * (3 << 20) + b'"}\n'
        answer = g.answer_to(huge)
        self.assertFalse(answer["ok"])
        self.assertIn("longer", answer["error"])
        self.assertEqual(g.state()["frame"], 1)
        self.finish(g)

    def test_truncated_last_line_is_answered_then_a_clean_exit(self):
        g = self.start()
        g.send_bytes(b'{"cmd":"frames","n":2}\n{"cmd":"fra')
        self.assertTrue(json.loads(g.read_line())["ok"])
        g.proc.stdin.close()
        answer = json.loads(g.read_line())
        self.assertFalse(answer["ok"])
        self.assertEqual(g.proc.wait(timeout=ANSWER_TIMEOUT), 0)

    def test_unpaired_touches_are_delivered_and_harmless(self):
        g = self.start()
        for phase in ["up", "move", "cancel", "down", "down", "move", "up", "up"]:
            with self.subTest(phase=phase):
                self.assertTrue(g.ok("touch", phase=phase, x=10, y=1000)["delivered"])
        for x, y in [(-50000, 5), (5, 99999.5), (-0.0, -0.0)]:
            self.assertTrue(g.ok("tap", x=x, y=y)["delivered"])  # off the window: ignored
        g.frames(2)
        self.assertEqual(g.state()["screen"], "MainScreen")
        self.finish(g)

    def test_extra_members_are_ignored(self):
        g = self.start()
        self.assertEqual(g.ok("frames", n=1, id="x1", note=[1, 2])["frame"], 2)
        self.finish(g)


class StoreCommands(GameTestCase):
    def test_store_set_writes_reads_back_and_is_not_recorded(self):
        g = self.start()
        g.events()
        cases = [
            ({"key": "best_score", "type": "float", "value": 23.7},
             {"type": "float", "value": 23.7}),
            ({"key": "best_score", "type": "float", "value": 0.1},
             {"type": "float", "value": 0.1}),
            ({"key": "chack_lock_level", "type": "int", "value": 2},
             {"type": "int", "value": 2}),
            ({"key": "Time_best_score", "type": "int", "value": -2147483648},
             {"type": "int", "value": -2147483648}),
            ({"key": "Time_best_score", "type": "float", "value": 3},
             {"type": "float", "value": 3}),
            ({"key": "new key with spaces", "type": "int", "value": 7},
             {"type": "int", "value": 7}),
        ]
        for args, stored in cases:
            with self.subTest(args=args):
                g.ok("store_set", **args)
                self.assertEqual(g.store()[args["key"]], stored)
        g.ok("store_set", key="new key with spaces", type="absent")
        self.assertNotIn("new key with spaces", g.store())
        g.ok("store_set", key="never there", type="absent")
        self.assertEqual(of_kind(g.events(), "store"), [])
        self.finish(g)

    def test_store_text_of_floats_is_the_shortest_that_reads_back(self):
        g = self.start()
        g.ok("store_set", key="best_score", type="float", value=23.7)
        # The raw line, not the parsed number: the text itself is the contract.
        g.send_bytes(b'{"cmd":"store"}\n')
        line = g.read_line().decode()
        self.assertIn('"best_score":{"type":"float","value":23.7}', line)
        self.finish(g)

    def test_a_wrong_value_changes_nothing(self):
        g = self.start()
        before = g.store()
        for value in ["2", 2.5, None, [2], {"v": 2}, True]:
            with self.subTest(value=value):
                answer = g.send("store_set", key="temp", type="int", value=value)
                self.assertFalse(answer["ok"])
        self.assertEqual(g.store(), before)
        self.finish(g)

    def test_store_read_of_a_corrupt_file_is_refused(self):
        g = self.start()
        g.state()  # launched: its own writes are done
        with open(self.path("settings.json"), "w") as f:
            f.write("{ not json")
        answer = g.send("store")
        self.assertFalse(answer["ok"])
        self.assertEqual(g.state()["screen"], "MainScreen")
        self.finish(g)


class Screenshots(GameTestCase):
    def test_writes_a_png_of_the_window(self):
        g = self.start()
        path = self.path("main.png")
        answer = g.ok("screenshot", path=path)
        self.assertEqual((answer["path"], answer["width"], answer["height"]), (path, 768, 1024))
        with open(path, "rb") as f:
            header = f.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(int.from_bytes(header[16:20], "big"), 768)
        self.assertEqual(int.from_bytes(header[20:24], "big"), 1024)
        self.finish(g)

    def test_an_unwritable_path_is_refused_and_the_game_goes_on(self):
        g = self.start()
        os.mkdir(self.path("a_folder"))
        for path in [self.path("no/such/folder/x.png"), self.path("a_folder"), "/proc/x.png"]:
            with self.subTest(path=path):
                answer = g.send("screenshot", path=path)
                self.assertFalse(answer["ok"])
        self.assertEqual(g.state()["screen"], "MainScreen")
        self.finish(g)


class Events(GameTestCase):
    def test_events_between_frames_carry_the_last_frame(self):
        g = self.start()
        g.frames(4)
        g.events()
        g.ok("tap", x=1, y=1)  # the main screen claims every touch; nothing else happens
        g.ok("background")
        g.ok("foreground")
        for e in g.events():
            self.assertEqual((e["frame"], round(e["time"] * 60)), (5, 5), e)
        self.finish(g)

    def test_each_kind_carries_its_fields(self):
        g = self.start()
        number, text = (int, float), str
        fields = {
            "store": {"op": text}, "log": {"text": text}, "music": {"op": text},
            "music_volume": {"value": number}, "effects_volume": {"value": number},
            "scene": {"screen": text}, "input": {"enabled": bool}, "director": {"op": text},
            "effect": {"file": text, "loop": bool, "pitch": number, "pan": number,
                       "gain": number},
            "host": {"class": text, "method": text, "signature": text, "args": list,
                     "found": bool},
        }
        # Fields that only some events of a kind have, and their types where present.
        optional = {"store": {"key": text, "value": number},
                    "music": {"file": text, "loop": bool}}
        g.ok("background")
        g.ok("foreground")
        g.tap_node(find(g.tree(), "play_button"))  # tap sound, input off, the next screen's advert
        g.frames(2)
        seen = set()
        for e in g.events():
            with self.subTest(event=e):
                self.assertIn(e["kind"], fields)
                self.assertIsInstance(e["frame"], int)
                self.assertIsInstance(e["time"], float)
                for name, kind in fields[e["kind"]].items():
                    self.assertIsInstance(e[name], kind, name)
                for name, kind in optional.get(e["kind"], {}).items():
                    if name in e:
                        self.assertIsInstance(e[name], kind, name)
                if e["kind"] == "host":
                    self.assertTrue(all(isinstance(a, number) for a in e["args"]))
                seen.add(e["kind"])
        self.assertEqual(seen, set(fields))
        self.finish(g)


class EndOfInput(GameTestCase):
    def test_closing_input_mid_line_is_a_clean_exit(self):
        result = subprocess.run(
            [BIN, "--headless", "--store", self.path("s.json")],
            input=b'{"cmd":"state"}\n{"cmd":"tr', capture_output=True, timeout=ANSWER_TIMEOUT)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        self.assertEqual([json.loads(l)["ok"] for l in lines], [True, False])

    def test_empty_input_launches_and_ends(self):
        result = subprocess.run([BIN, "--headless", "--store", self.path("s.json")],
                                input=b"", capture_output=True, timeout=ANSWER_TIMEOUT)
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        self.assertTrue(os.path.isfile(self.path("s.json")))


if __name__ == "__main__":
    main()
