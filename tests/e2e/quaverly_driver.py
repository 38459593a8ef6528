"""Drives the built quaverly binary through its headless protocol (docs/automation.md):
the one driver of the end-to-end tests and of the benchmarks (bench/run).

QUAVERLY_BIN names the binary (or Game's binary argument); each Game runs one process on its
own store file and reads one answer line per command, failing if an answer takes too long.
The board helpers find what a player would tap in the node tree.
"""
import json
import os
import re
import selectors
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("QUAVERLY_BIN", "quaverly")
# Only so that a game that hangs ends the test instead of the run: no answer waits for time to
# pass, and no machine, however busy, takes this long for one.
ANSWER_TIMEOUT = 300.0


class ProtocolError(AssertionError):
    pass


class Game:
    def __init__(self, store, *options, env=None, binary=None, register=None):
        """register, when given, is called with the game before its process starts (a test's
        list of games to stop), so that no process outlives a test that failed half-way."""
        self.proc = None
        self.stderr = tempfile.TemporaryFile()
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        if register:
            register(self)
        self.proc = subprocess.Popen(
            [binary or BIN, "--headless", "--store", store, *options],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr, env=full_env)
        self.buffer = b""
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.proc.stdout, selectors.EVENT_READ)

    # --- raw lines ---------------------------------------------------------------------
    def send_bytes(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read_line(self):
        while b"\n" not in self.buffer:
            if not self.selector.select(ANSWER_TIMEOUT):
                self.proc.kill()
                raise ProtocolError("no answer within %.0f s; stderr:\n%s"
                                    % (ANSWER_TIMEOUT, self.log_text()[-4000:]))
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise ProtocolError("the game closed its output (exit %s); stderr:\n%s"
                                    % (self.proc.wait(), self.log_text()[-4000:]))
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line

    def answer_to(self, data):
        """Sends raw bytes that end one line and returns the parsed answer."""
        self.send_bytes(data)
        line = self.read_line()
        try:
            answer = json.loads(line.decode("utf-8"))
        except ValueError as e:
            raise ProtocolError("answer is not a JSON line: %r (%s)" % (line[:200], e))
        if not isinstance(answer, dict) or not isinstance(answer.get("ok"), bool):
            raise ProtocolError("answer without a boolean ok: %r" % line[:200])
        if answer["ok"] is False and not isinstance(answer.get("error"), str):
            raise ProtocolError("refusal without an error text: %r" % line[:200])
        return answer

    # --- commands ----------------------------------------------------------------------
    def send(self, cmd, **args):
        return self.answer_to((json.dumps(dict(cmd=cmd, **args)) + "\n").encode())

    def ok(self, cmd, **args):
        answer = self.send(cmd, **args)
        if answer["ok"] is not True:
            raise ProtocolError("%s %r refused: %s" % (cmd, args, answer.get("error")))
        return answer

    def frames(self, n):
        return self.ok("frames", n=n)

    def state(self):
        return self.ok("state")

    def tree(self):
        return self.ok("tree")["tree"]

    def events(self):
        return self.ok("events")["events"]

    def store(self):
        return self.ok("store")["store"]

    def tap_node(self, node):
        left, top, width, height = node["box"]
        return self.ok("tap", x=left + width / 2, y=top + height / 2)

    def tap_named(self, name):
        """Taps the centre of the first shown node of that name."""
        node = find(self.tree(), name)
        if node is None:
            raise ProtocolError("no %s on screen (%s)" % (name, self.state()["screen"]))
        return self.tap_node(node)

    def close(self):
        """Closes the input and returns the exit code."""
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            code = self.proc.wait(timeout=ANSWER_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            raise ProtocolError("the game did not end at the end of its input")
        rest = self.proc.stdout.read()
        self.selector.close()
        self.proc.stdout.close()
        if rest or self.buffer:
            raise ProtocolError("output after the last answer: %r" % (self.buffer + rest)[:200])
        return code

    def log_text(self):
        self.stderr.seek(0)
        return self.stderr.read().decode("utf-8", "replace")

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# --- node tree helpers ---------------------------------------------------------------------
def walk(node):
    yield node
    for child in node["children"]:
        yield from walk(child)


def find(tree, name):
    """The first node of that name, or None."""
    return next((n for n in walk(tree) if n["name"] == name), None)


def find_all(tree, prefix):
    return [n for n in walk(tree) if n["name"].startswith(prefix)]


# --- the board, as a player reads it --------------------------------------------------------
WINDOW_W, WINDOW_H = 768, 1024
TILE = re.compile(r"tile\[\d+\]$")


def on_screen_span(node, width=WINDOW_W, height=WINDOW_H):
    """The middle of the part of the node's box inside the window, as (x, y) to tap, or None
    when too little of it shows."""
    left, top, w, h = node["box"]
    lo, hi = max(top, 0.0), min(top + h, height)
    if hi - lo < 4 or w <= 0 or left + w <= 0 or left >= width:
        return None
    return (max(left, 0.0) + min(left + w, float(width))) / 2, (lo + hi) / 2


def tiles(tree):
    return [n for n in walk(tree) if TILE.match(n["name"]) and n["visible"]]


def lowest(nodes, width=WINDOW_W, height=WINDOW_H):
    """The node drawn lowest on the screen (the next one a player reaches for) with the spot
    to tap it, as (spot, node); (None, None) when none shows."""
    spots = [(on_screen_span(n, width, height), n) for n in nodes]
    spots = [(s, n) for s, n in spots if s]
    return max(spots, key=lambda sn: sn[0][1]) if spots else (None, None)


def black_untapped(tree):
    # Opacity 254 marks a black tile; Arcade and Alert tag a tapped one 200 (it stays 254).
    return [n for n in tiles(tree) if n["opacity"] == 254 and n["tag"] != 200]


def white(tree):
    return [n for n in tiles(tree)
            if n["opacity"] == 255 and n["color"] == [255, 255, 255] and n["tag"] != 1000]


def of_kind(events, kind):
    return [e for e in events if e["kind"] == kind]


def log_texts(events):
    return [e["text"] for e in events if e["kind"] == "log"]


class GameTestCase(unittest.TestCase):
    """Each test gets a fresh folder; games started with start() are stopped afterwards."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="quaverly-e2e-")
        self.games = []

    def tearDown(self):
        for g in self.games:
            g.kill()
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def start(self, *options, store="settings.json", env=None):
        return Game(self.path(store), *options, env=env, register=self.games.append)

    def finish(self, game):
        self.assertEqual(game.close(), 0, game.log_text()[-2000:])


def main():
    # The summary goes to standard output, where ctest keeps it.
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2)
    program = unittest.main(testRunner=runner, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
