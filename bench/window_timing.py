"""The desktop window's launch and frame pacing on a private Xvfb (1920x1200), beside a plain
SDL window:
    bench/window_timing.py BUILD [--rounds N] [--seconds S] [--only launch|frames]
BUILD is a bench build (-DQUAVERLY_BENCH=ON) holding quaverly and bench/window_timing.

launch: from starting the process to its first picture on the screen (the game's
"--ready-fd" line; the plain window writes the same line once it has shown one fill), N
rounds in turns: the medians of both and the median of the paired ratios ours / plain.
frames: S seconds of Arcade in the game's own window loop, a bot tapping: the intervals
between pictures shown (p50, p90, p99, max) and the logic steps a second.
The machine's load (uptime) is printed beside the figures: this machine is shared.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "window"))
from xsession import XServer, first_line_of, stop  # noqa: E402


def load():
    return open("/proc/loadavg").read().split()[0]


def until_shown(args, env):
    """Seconds from starting args to its "shown" line; the process is then ended."""
    procs = []

    def start(fd):
        procs.append(subprocess.Popen([*args, str(fd)], env=env, pass_fds=(fd,),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    try:
        t0 = time.perf_counter()
        line = first_line_of(start)
        took = time.perf_counter() - t0
    finally:
        for p in procs:
            p.kill()
            p.wait()
    if not line.startswith(b"shown"):
        raise RuntimeError("%s showed nothing" % args[0])
    return took


def launch(build, server, rounds):
    game = os.path.join(build, "quaverly")
    plain = os.path.join(build, "bench", "window_timing")
    env = dict(server.env, SDL_AUDIODRIVER="dummy")
    ours, floor, ratios = [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(rounds):
            store = os.path.join(tmp, "s%d.json" % i)
            a = until_shown([game, "--store", store, "--language", "en", "--ready-fd"], env)
            b = until_shown([plain, "plain"], env)
            ours.append(a * 1000)
            floor.append(b * 1000)
            ratios.append(a / b)
    return {"ours_ms": statistics.median(ours), "plain_ms": statistics.median(floor),
            "ratio_median": statistics.median(ratios), "rounds": rounds}


def frames(build, server, seconds):
    out = subprocess.run([os.path.join(build, "bench", "window_timing"), "arcade", str(seconds)],
                         env=dict(server.env, SDL_AUDIODRIVER="dummy"), capture_output=True,
                         text=True, timeout=seconds + 600)
    if out.returncode != 0:
        raise RuntimeError("window_timing arcade failed:\n" + out.stderr[-2000:])
    return json.loads(out.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", choices=["launch", "frames"])
    args = parser.parse_args()
    server = XServer()
    try:
        server.start()
        if args.only != "frames":
            before = load()
            figures = launch(args.build, server, args.rounds)
            print("window launch to first picture: ours %.1f ms, plain SDL window %.1f ms, "
                  "paired ratio %.2f (median of %d; load %s -> %s)"
                  % (figures["ours_ms"], figures["plain_ms"], figures["ratio_median"],
                     figures["rounds"], before, load()), flush=True)
        if args.only != "launch":
            before = load()
            f = frames(args.build, server, args.seconds)
            print("window Arcade frame interval: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, "
                  "max %.2f ms over %d intervals; logic %.2f steps/s (load %s -> %s)"
                  % (f["p50_ms"], f["p90_ms"], f["p99_ms"], f["max_ms"], f["intervals"],
                     f["steps_per_s"], before, load()), flush=True)
    finally:
        stop(server.proc)


if __name__ == "__main__":
    main()
