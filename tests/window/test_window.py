"""The desktop window as a player meets it, on a private X server: it opens to fit the screen,
keeps the game's shape with bars when made landscape, takes clicks where the game is drawn,
and Escape on the main screen opens a dialog whose Quit ends the game with status 0.

QUAVERLY_BIN names the binary. QUAVERLY_WINDOW_SHOTS, when set, names a folder that gets a
PNG of every picture the tests look at.
"""
import json
import os
import subprocess
import tempfile
import unittest

from xsession import SAFETY, XServer, first_line_of, wait_until

BIN = os.environ.get("QUAVERLY_BIN", "quaverly")
ASSETS = os.environ.get("QUAVERLY_ASSETS", os.path.join(os.path.dirname(__file__), "..", "..", "assets"))
SHOTS = os.environ.get("QUAVERLY_WINDOW_SHOTS")
SCREEN = (1920, 1200)

# The dialog's Quit button is one flat colour.
QUIT_COLOUR = (196, 48, 48)
BLACK = lambda p: p == (0, 0, 0)


def quit_button(picture):
    """The centre of the dialog's Quit button, or None when no dialog is drawn (a few pixels
    of that colour in the buttons' shading do not make one)."""
    points = [(x, y) for y, row in enumerate(picture.rows) for x, p in enumerate(row) if p == QUIT_COLOUR]
    if len(points) < 2000:
        return None
    xs = sorted(x for x, _ in points)
    ys = sorted(y for _, y in points)
    return xs[len(xs) // 2], ys[len(ys) // 2]


class Window:
    """One game in a window on the server, with its own store. Register close() for cleanup,
    then start(): it returns once the game says its window shows its first picture."""

    def __init__(self, server, *options):
        self.server = server
        self.options = options
        self.proc = None
        self.id = None
        self.dir = tempfile.TemporaryDirectory()
        self.log = open(os.path.join(self.dir.name, "stderr.txt"), "w+")

    def start(self):
        def start(fd):
            self.proc = subprocess.Popen(
                [BIN, "--store", os.path.join(self.dir.name, "settings.json"), "--language", "en",
                 "--ready-fd", str(fd), *self.options],
                env=self.server.env, stdout=subprocess.DEVNULL, stderr=self.log, pass_fds=(fd,))
        line = first_line_of(start)
        words = line.split()
        if len(words) != 2 or words[0] != b"shown" or not words[1].isdigit() or int(words[1]) == 0:
            self.kill()
            raise AssertionError("the game showed no window (it said %r, exit status %s); its "
                                 "stderr:\n%s" % (line, self.proc.returncode, self.stderr()))
        self.id = int(words[1])
        return self

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def close(self):
        self.kill()
        if not self.log.closed:
            self.log.close()
        self.dir.cleanup()

    def stderr(self):
        self.log.flush()
        with open(self.log.name) as f:
            return f.read()

    def look(self, name):
        picture = self.server.capture(self.id)
        if SHOTS:
            os.makedirs(SHOTS, exist_ok=True)
            picture.save_png(os.path.join(SHOTS, name + ".png"))
        return picture

    def click(self, x, y):
        self.server.xdotool("mousemove", "--window", self.id, x, y, "click", 1)

    def key(self, *names):
        for name in names:
            try:
                self.server.xdotool("key", "--window", self.id, name)
            except subprocess.CalledProcessError:
                # The window is gone when the press that quits it has not been released yet.
                try:
                    self.proc.wait(SAFETY)
                except subprocess.TimeoutExpired:
                    raise AssertionError("xdotool could not press %s" % name)

    def focus(self):
        self.server.xdotool("windowfocus", "--sync", self.id)

    def wait_exit(self):
        return self.proc.wait(SAFETY)

    def wait_for_dialog(self, name, shown=True):
        """The Quit button's centre once the dialog is drawn (shown), or once it is gone."""
        found = []

        def drawn():
            found[:] = [quit_button(self.look(name))]
            return (found[0] is not None) == shown
        wait_until(drawn, "the dialog to %s" % ("open" if shown else "close"))
        return found[0]


FIRST_LAUNCH_KEYS = {"temp", "best_score", "Arcade_best_score", "Time_best_score",
                     "Alert_best_score", "Classic_BG_best_score"}


def stored(path):
    """The keys and values of the store file at path ({} while it is not there)."""
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def assert_game_at(test, picture, game, band):
    """The game fills game (x, y, w, h) up to its edges, and the bars around it are black."""
    gx, gy, gw, gh = game
    lit = lambda x0, x1, y0, y1: any(not BLACK(picture.at(x, y))
                                     for y in range(y0, y1) for x in range(x0, x1))
    # Within a few pixels of each edge, for the frames the tile pictures may have.
    test.assertTrue(lit(gx, gx + 8, gy, gy + gh), "left edge")
    test.assertTrue(lit(gx + gw - 8, gx + gw, gy, gy + gh), "right edge")
    test.assertTrue(lit(gx, gx + gw, gy, gy + 8), "top edge")
    for y in range(0, picture.height - band):
        for x in list(range(0, gx)) + list(range(gx + gw, picture.width)):
            test.assertTrue(BLACK(picture.at(x, y)), "bar at %d,%d" % (x, y))
        if y < gy or y >= gy + gh:
            test.assertTrue(all(BLACK(p) for p in picture.rows[y]), "bar at row %d" % y)


def expected_game(w, h, shape=0.75):
    """Where the game must be in a w x h window with the notices' band: the layout's rule."""
    band = max(1, min(64, round(h / 28)))
    room = h - band
    gw, gh = w, round(w / shape)
    if gh > room:
        gh, gw = room, round(room * shape)
    return (w - gw) // 2, (room - gh) // 2, gw, gh, band


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.server = XServer(*SCREEN)
        self.addCleanup(self.server.close)
        self.server.start()

    def open(self, *options):
        w = Window(self.server, *options)
        self.addCleanup(w.close)
        return w.start()

    def assert_quiet_start(self, w):
        self.assertNotIn("ALSA lib", w.stderr())

    def test_opens_at_the_game_size_with_its_band_below(self):
        w = self.open()
        self.assertEqual(self.server.geometry(w.id), (768, 1062))
        assert_game_at(self, w.look("768x1024"), (0, 0, 768, 1024), 38)
        self.assert_quiet_start(w)
        # The first launch's defaults wait for the first picture, then reach the disk while
        # the game plays on, not only when it ends.
        store = os.path.join(w.dir.name, "settings.json")
        wait_until(lambda: set(stored(store)) >= FIRST_LAUNCH_KEYS,
                   "the first launch's defaults in the store")
        self.assertIsNone(w.proc.poll())

    def test_a_phone_sized_game_opens_in_its_own_shape_within_the_screen(self):
        w = self.open("--window", "1080x2340")
        width, height = self.server.geometry(w.id)
        self.assertLessEqual(height, SCREEN[1])
        gx, gy, gw, gh, band = expected_game(width, height, 1080 / 2340)
        self.assertLessEqual(abs(gw / gh - 1080 / 2340), 1.5 / gh)
        assert_game_at(self, w.look("1080x2340"), (gx, gy, gw, gh), band)

    def test_a_landscape_window_keeps_the_shape_with_bars_and_clicks_land(self):
        w = self.open()
        self.server.xdotool("windowmove", "--sync", w.id, 0, 0)
        self.server.xdotool("windowsize", "--sync", w.id, 1280, 800)
        self.assertEqual(self.server.geometry(w.id), (1280, 800))
        gx, gy, gw, gh, band = expected_game(1280, 800)
        self.assertLess(gw, 1280 / 2)

        def laid_out():
            try:
                assert_game_at(self, w.look("1280x800"), (gx, gy, gw, gh), band)
                return True
            except AssertionError:
                return False
        wait_until(laid_out, "the game to be drawn in its landscape layout")
        assert_game_at(self, w.look("1280x800"), (gx, gy, gw, gh), band)
        # The play button's centre, through the bars: the mode selection screen asks for an
        # advert when it is built.
        w.click(gx + round(288 * gw / 768), gy + round((1024 - 548) * gh / 1024))
        wait_until(lambda: "Android full screen called" in w.stderr(),
                   "the mode selection screen's advert")

    def test_escape_opens_the_dialog_and_its_quit_button_ends_the_game(self):
        w = self.open()
        w.focus()
        self.assertIsNone(quit_button(w.look("main")))
        w.key("Escape")
        button = w.wait_for_dialog("dialog")
        self.assertIsNone(w.proc.poll())
        w.click(*button)
        self.assertEqual(w.wait_exit(), 0, w.stderr())
        self.assert_quiet_start(w)

    def test_the_window_shows_the_icon_of_its_asset_folder_and_opens_without_one(self):
        with tempfile.TemporaryDirectory() as folder:
            # The game's assets, with a stand-in icon (any PNG will do) and without one.
            for name in os.listdir(ASSETS):
                if name != "icons":
                    os.symlink(os.path.abspath(os.path.join(ASSETS, name)), os.path.join(folder, name))
            # The icon is set once the first picture is shown.
            w = self.open("--assets", folder)
            wait_until(lambda: "WINDOW: no icon" in w.stderr(), "the missing icon's line")
            self.assertNotIn("Icon (", self.xprop(w, "_NET_WM_ICON"))
            w.close()
            os.mkdir(os.path.join(folder, "icons"))
            os.symlink(os.path.abspath(os.path.join(ASSETS, "Main_screen_play.png")),
                       os.path.join(folder, "icons", "quaverly-256.png"))
            w = self.open("--assets", folder)
            wait_until(lambda: "Icon (200 x 200)" in self.xprop(w, "_NET_WM_ICON"), "the icon")
            self.assertNotIn("WINDOW: no icon", w.stderr())

    def xprop(self, window, prop):
        return subprocess.run(["xprop", "-id", str(window.id), prop], env=self.server.env,
                              capture_output=True, text=True, timeout=SAFETY).stdout

    def test_the_keyboard_alone_quits(self):
        w = self.open()
        w.focus()
        w.key("Escape")
        w.wait_for_dialog("asked")
        w.key("Escape")  # Stay
        w.wait_for_dialog("stayed", shown=False)
        self.assertIsNone(w.proc.poll())
        w.key("Escape")
        w.wait_for_dialog("asked again")
        w.key("Left", "Return")
        self.assertEqual(w.wait_exit(), 0, w.stderr())


class UnreachableDisplayTest(unittest.TestCase):
    """A display that cannot be reached is no reason to play on where no one sees it: one
    line naming it, and status 3 (./run play then plays the demo)."""

    # Display 65000 has no server: the tests' own servers take the lowest free numbers.
    CASES = [
        ("X display", {"DISPLAY": ":65000"}, "DISPLAY=:65000"),
        ("X asked for by name", {"DISPLAY": ":65000", "SDL_VIDEODRIVER": "x11"}, "DISPLAY=:65000"),
        ("Wayland display", {"WAYLAND_DISPLAY": "quaverly-nowhere-65000"},
         "WAYLAND_DISPLAY=quaverly-nowhere-65000"),
    ]

    def test_an_unreachable_display_says_so_and_fails(self):
        for name, env, named in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                base = {k: v for k, v in os.environ.items()
                        if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
                run = subprocess.run(
                    [BIN, "--store", os.path.join(folder, "settings.json")],
                    env=dict(base, XDG_RUNTIME_DIR=folder, **env), cwd=folder,
                    stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=SAFETY)
                ours = [line for line in run.stderr.splitlines() if line.startswith("quaverly:")]
                self.assertEqual(run.returncode, 3, run.stderr)
                self.assertEqual(len(ours), 1, run.stderr)
                self.assertIn("no window can open on " + named, ours[0])
                # It did not fall back to the demo either.
                self.assertEqual(os.listdir(folder), [])


if __name__ == "__main__":
    unittest.main()
