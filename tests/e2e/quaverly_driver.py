"""Drives the built quaverly binary through its headless protocol (docs/automation.md).

QUAVERLY_BIN names the binary; each Game runs one process on its own store file and
reads one answer line per command, failing the test if an answer takes too long.
"""
import json
import os
import selectors
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("QUAVERLY_BIN", "quaverly")
ANSWER_TIMEOUT = 60.0


class ProtocolError(AssertionError):
    pass


class Game:
    def __init__(self, store, *options, env=None, stdin_data=None):
        self.stderr = tempfile.TemporaryFile()
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        self.proc = subprocess.Popen(
            [BIN, "--headless", "--store", store, *options],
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
        if self.proc.poll() is None:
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
        game = Game(self.path(store), *options, env=env)
        self.games.append(game)
        return game

    def finish(self, game):
        self.assertEqual(game.close(), 0, game.log_text()[-2000:])


def main():
    # The summary goes to standard output, where ctest keeps it.
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2)
    program = unittest.main(testRunner=runner, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)
