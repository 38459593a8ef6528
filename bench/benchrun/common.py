"""What every part of the bench shares: paths, the machine's quiet environment, statistics
of repeated runs, timed processes and the probes' context."""
import json
import os
import statistics
import subprocess
import sys
import time

# The bench folder (this package lives in it) and the project.
HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(HERE)

PEER = os.path.join(HERE, "peer_board.py")
# A pygame peer kept outside the project (its own fixed scene), measured beside ours when
# the shared folder is next to the project.
REFERENCE_PEER = os.path.join(ROOT, "..", "shared", "peers", "pygame_board.py")
# The demo's wall time before its pictures were written fast (see the notes).
DEMO_BEFORE_MS = 708
# Debian's pygame is the system Python's.
SYSTEM_PYTHON = "/usr/bin/python3"
BASELINE_MICRO = os.path.join(HERE, "baseline.json")
BASELINE_PROCESS = os.path.join(HERE, "baseline_process.json")
FONT = os.path.join(ROOT, "assets", "fonts", "Marker Felt.ttf")


def say(text):
    print(text, file=sys.stderr, flush=True)


def quiet_env(**extra):
    env = dict(os.environ)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    env.setdefault("SDL_VIDEODRIVER", "dummy")
    env.update(extra)
    return env


def json_line(text):
    """The last line of a program's output that is a JSON object (the game prints too)."""
    for line in reversed(text.splitlines()):
        line = line.strip()
        if line.startswith("{"):
            return json.loads(line)
    raise RuntimeError("no result line in:\n" + text[-2000:])


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values),
            "n": len(values)}


def one(value):
    return {"median": value, "n": 1}


def scaled(stats, factor):
    return {k: (v * factor if k != "n" and v is not None else v) for k, v in stats.items()}


def pinned(cpu):
    """A start hook that keeps the child on one CPU (None: wherever the system puts it)."""
    if cpu is None:
        return None
    return lambda: os.sched_setaffinity(0, {cpu})


def timed_process(args, cwd=None, cpu=None):
    """Runs args; returns (wall seconds to the result line, result, cpu seconds of the
    whole process)."""
    t0 = time.perf_counter()
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         env=quiet_env(), cwd=cwd, preexec_fn=pinned(cpu))
    result, wall = None, None
    for line in p.stdout:
        if line.startswith("{"):
            wall = time.perf_counter() - t0
            result = json.loads(line)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0 or result is None or not result.get("ok"):
        raise RuntimeError("%s failed (status %d): %s" % (" ".join(args), status, result))
    return wall, result, usage.ru_utime + usage.ru_stime


class Context:
    """What every probe may use: the build, the options and a scratch folder."""

    def __init__(self, args, tmp):
        self.build = args.build
        self.quick = args.quick
        self.repetitions = args.repetitions or (5 if args.quick else 12)
        self.cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))
        self.tmp = tmp
        self.game = os.path.join(self.build, "quaverly")
        self.process_bench = os.path.join(self.build, "bench", "quaverly_process_bench")
        self.micro_bench = os.path.join(self.build, "bench", "quaverly_bench")

    def runs(self, full, quick):
        return quick if self.quick else full

    def quads(self, scene="alert"):
        """The record of an Alert game's quads (600 frames), or of the main screen's
        ("main"), made once for every probe."""
        path = os.path.join(self.tmp, "%s-quads.json" % scene)
        if not os.path.exists(path):
            timed_process([self.process_bench, "%s-quads" % scene, path, "600"])
        return path

    def play_frames(self):
        return 7200 if self.quick else 216000
