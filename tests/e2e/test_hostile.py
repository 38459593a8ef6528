"""The binary on a hostile machine: two games on one store, screenshots aimed at the store,
at devices and at a FIFO, the largest float through a restart, a closed standard error, and
scripts that are no files. Nothing may cost the player a best score."""
import json
import os
import shutil
import struct
import subprocess

from quaverly_driver import ANSWER_TIMEOUT, BIN, GameTestCase, log_texts, main

FLT_MAX = 3.4028234663852886e38


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


class TwoGamesOnOneStore(GameTestCase):
    def test_the_second_says_so_reads_the_bests_and_writes_nothing_over_the_first(self):
        first = self.start()
        first.state()  # up, and holding the store, before the second starts
        second = self.start()
        first.ok("store_set", key="Arcade_best_score", type="int", value=321)
        refused = second.send("store_set", key="Time_best_score", type="int", value=5)
        # The first game's acknowledged write is still on disk, and the second reads it.
        self.assertEqual(first.store()["Arcade_best_score"], {"type": "int", "value": 321})
        self.assertEqual(second.store()["Time_best_score"], {"type": "int", "value": 0})
        self.assertFalse(refused["ok"], "the second game wrote the store")
        said = [t for t in log_texts(second.events()) if "in use by another process" in t]
        self.assertTrue(said, second.log_text()[-2000:])
        self.finish(second)
        first.ok("store_set", key="Alert_best_score", type="int", value=7)
        self.finish(first)
        third = self.start()
        self.assertEqual([t for t in log_texts(third.events()) if "in use" in t], [])
        store = third.store()
        self.assertEqual((store["Arcade_best_score"]["value"], store["Alert_best_score"]["value"],
                          store["Time_best_score"]["value"]), (321, 7, 0))
        self.finish(third)
        self.assertEqual([n for n in os.listdir(self.dir.name) if ".tmp" in n], [])


class Screenshots(GameTestCase):
    def assets_copy(self):
        src = os.environ.get("QUAVERLY_ASSETS")
        if not src:
            self.skipTest("QUAVERLY_ASSETS not set")
        dst = self.path("assets")
        shutil.copytree(src, dst)
        return dst

    def test_never_over_the_store_an_asset_a_device_or_into_a_fifo(self):
        assets = self.assets_copy()
        g = self.start("--assets", assets)
        g.ok("store_set", key="Arcade_best_score", type="int", value=321)
        before = g.store()
        store = self.path("settings.json")
        os.symlink(store, self.path("link-to-store"))
        os.link(store, self.path("hard-link-to-store"))
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        language = os.path.join(assets, "English.json")
        with open(language, "rb") as f:
            language_bytes = f.read()
        # A FIFO nobody reads would hold a blocking writer for good: the driver's answer
        # timeout turns that into a failure.
        targets = [store, self.path("link-to-store"), self.path("hard-link-to-store"),
                   store + ".lock", language, os.path.join(assets, "Korian.json"),
                   self.path("fifo"), self.path("folder"), "/dev/full", "/proc/self/status",
                   self.path("no-such-folder/shot.png")]
        for target in targets:
            with self.subTest(target=target):
                answer = g.send("screenshot", path=target)
                self.assertFalse(answer["ok"], target)
                self.assertIn(target, answer["error"])
        self.assertEqual(g.store(), before)
        with open(language, "rb") as f:
            self.assertEqual(f.read(), language_bytes)
        self.assertTrue(os.path.isdir(self.path("folder")))
        self.assertEqual(sorted(n for n in os.listdir(self.dir.name) if ".tmp" in n), [])

        # A link is replaced by the picture; what it led to is left alone.
        with open(self.path("other.txt"), "w") as f:
            f.write("not a picture")
        os.symlink(self.path("other.txt"), self.path("link.png"))
        for target in [self.path("link.png"), self.path("new.png")]:
            with self.subTest(target=target):
                shot = g.ok("screenshot", path=target)
                self.assertEqual((shot["width"], shot["height"]), (768, 1024))
                self.assertFalse(os.path.islink(target))
                with open(target, "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n")
        with open(self.path("other.txt")) as f:
            self.assertEqual(f.read(), "not a picture")
        self.finish(g)
        again = self.start()
        self.assertEqual(again.store(), before)
        self.finish(again)


    def test_never_over_the_stores_set_aside_copies_or_its_temporary_files(self):
        g = self.start()
        store = self.path("settings.json")
        copy = store + ".corrupt-20240131T235959Z"
        with open(copy, "w") as f:
            f.write("a damaged store, kept")
        for target in [copy, store + ".corrupt-20240131T235959Z-2", store + ".tmp-a1B2c3",
                       store + ".tmp"]:
            with self.subTest(target=target):
                answer = g.send("screenshot", path=target)
                self.assertFalse(answer["ok"], target)
                self.assertIn(target, answer["error"])
        with open(copy) as f:
            self.assertEqual(f.read(), "a damaged store, kept")
        self.assertEqual(sorted(os.listdir(self.dir.name)),
                         ["settings.json", "settings.json.corrupt-20240131T235959Z",
                          "settings.json.lock"])
        self.finish(g)


class LinkedStores(GameTestCase):
    def test_a_store_on_a_link_that_leads_nowhere_is_an_error_and_held_back(self):
        os.symlink(self.path("nowhere.json"), self.path("dangling.json"))
        os.symlink(self.path("loop-b.json"), self.path("loop-a.json"))
        os.symlink(self.path("loop-a.json"), self.path("loop-b.json"))
        for name in ["dangling.json", "loop-a.json"]:
            with self.subTest(store=name):
                g = self.start(store=name)
                answer = g.send("store")
                self.assertFalse(answer["ok"], answer)
                self.assertIn(name, answer["error"])
                refused = g.send("store_set", key="Arcade_best_score", type="int", value=5)
                self.assertFalse(refused["ok"], refused)
                self.finish(g)
                self.assertTrue(os.path.islink(self.path(name)))
        self.assertFalse(os.path.exists(self.path("nowhere.json")))


class Floats(GameTestCase):
    def test_the_largest_float_survives_a_restart(self):
        g = self.start()
        cases = [("best_score", 3.4028234e38, FLT_MAX), ("Classic_BG_best_score", 3.4028235e38,
                                                        FLT_MAX),
                 ("lowest", -3.40282356e38, -FLT_MAX)]
        for key, value, _ in cases:
            g.ok("store_set", key=key, type="float", value=value)
        self.finish(g)
        g = self.start()
        store = g.store()
        for key, _, stored in cases:
            with self.subTest(key=key):
                self.assertIn(key, store)
                self.assertEqual(store[key]["type"], "float")
                self.assertEqual(as_float32(store[key]["value"]), stored)
        self.finish(g)


class ClosedStreams(GameTestCase):
    def test_with_standard_error_closed_the_answers_are_all_that_comes_out(self):
        # Norwegian logs two lines at launch, the play button one more.
        commands = [{"cmd": "state"}, {"cmd": "tap", "x": 384, "y": 600}, {"cmd": "frames", "n": 2},
                    {"cmd": "events"}, {"cmd": "quit"}]
        result = subprocess.run(
            [BIN, "--headless", "--language", "nb", "--store", self.path("s.json")],
            input="".join(json.dumps(c) + "\n" for c in commands).encode(),
            stdout=subprocess.PIPE, preexec_fn=lambda: os.close(2), timeout=ANSWER_TIMEOUT)
        self.assertEqual(result.returncode, 0)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(len(lines), len(commands), lines[:6])
        for line in lines:
            self.assertIs(json.loads(line)["ok"], True, line)


class Scripts(GameTestCase):
    def test_a_script_that_is_no_regular_file_is_refused_before_the_launch(self):
        os.mkfifo(self.path("fifo"))
        os.mkdir(self.path("folder"))
        for script in [self.path("folder"), self.path("fifo"), "/dev/null"]:
            with self.subTest(script=script):
                result = subprocess.run(
                    [BIN, "--headless", "--store", self.path("s.json"), "--script", script],
                    stdin=subprocess.DEVNULL, capture_output=True, timeout=ANSWER_TIMEOUT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"quaverly: "), result.stderr)
                self.assertIn(script.encode(), result.stderr)
        self.assertFalse(os.path.exists(self.path("s.json")), "nothing launched, nothing stored")

    def test_a_command_stream_that_fails_to_read_is_said_and_exits_1(self):
        os.mkdir(self.path("folder"))
        folder = os.open(self.path("folder"), os.O_RDONLY)
        self.addCleanup(os.close, folder)
        cases = [("a script that fails to read", ["--script", "/proc/self/mem"],
                  subprocess.DEVNULL, b"/proc/self/mem"),
                 ("standard input that is a folder", [], folder, b"standard input")]
        for what, args, stdin, named in cases:
            with self.subTest(what):
                result = subprocess.run(
                    [BIN, "--headless", "--store", self.path("s.json"), *args],
                    stdin=stdin, capture_output=True, timeout=60)
                self.assertEqual(result.returncode, 1, result.stderr[-2000:])
                self.assertEqual(result.stdout, b"")
                said = [l for l in result.stderr.splitlines() if l.startswith(b"quaverly: ")]
                self.assertEqual(len(said), 1, result.stderr[-2000:])
                self.assertIn(named, said[0])


if __name__ == "__main__":
    main()
