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
import signal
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


def cpu_seconds(pid):
    """CPU time the process's threads have had so far (the scheduler's own count)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total / 1e9


def end_group(proc):
    """Kills proc and every process of its group (the game's GL probe helper, which would
    otherwise go on with a GL start-up of its own beside the next round), and waits until
    all of them have gone."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait()
    end = time.monotonic() + 300
    while time.monotonic() < end:
        try:
            os.killpg(proc.pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.005)


def until_shown(args, env):
    """(seconds from starting args to its "shown" line, CPU seconds it took to get there);
    the process and any helper it started are then ended."""
    procs = []

    def start(fd):
        procs.append(subprocess.Popen([*args, str(fd)], env=env, pass_fds=(fd,),
                                      stdout=subprocess.DEVNULL, stderr=log,
                                      start_new_session=True))
    log = tempfile.TemporaryFile()
    try:
        t0 = time.perf_counter()
        line = first_line_of(start)
        took = time.perf_counter() - t0
        cpu = cpu_seconds(procs[0].pid)
    finally:
        for p in procs:
            end_group(p)
    if not line.startswith(b"shown"):
        log.seek(0)
        raise RuntimeError("%s showed nothing (%r, status %s):\n%s"
                           % (args[0], line, procs[0].returncode, log.read().decode()[-3000:]))
    return took, cpu


def launch(build, server, rounds):
    game = os.path.join(build, "quaverly")
    plain = os.path.join(build, "bench", "window_timing")
    env = dict(server.env, SDL_AUDIODRIVER="dummy")
    ours, floor, ratios, cpu_ratios = [], [], [], []
    with tempfile.TemporaryDirectory() as tmp:
        for i in range(rounds):
            store = os.path.join(tmp, "s%d.json" % i)
            # In turns, each first every other round, so neither always follows the other.
            ours_first = i % 2 == 0
            if not ours_first:
                b = until_shown([plain, "plain"], env)
            a = until_shown([game, "--store", store, "--language", "en", "--ready-fd"], env)
            if ours_first:
                b = until_shown([plain, "plain"], env)
            ours.append(a[0] * 1000)
            floor.append(b[0] * 1000)
            ratios.append(a[0] / b[0])
            cpu_ratios.append(a[1] / b[1])
    # Each round's figures too, for the bench table's min and max.
    return {"ours_ms": statistics.median(ours), "plain_ms": statistics.median(floor),
            "ratio_median": statistics.median(ratios),
            "cpu_ratio_median": statistics.median(cpu_ratios), "rounds": rounds,
            "each": {"ours_ms": ours, "plain_ms": floor, "ratio": ratios,
                     "cpu_ratio": cpu_ratios}}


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
                  "paired ratio %.2f, of their CPU time %.2f (medians of %d; load %s -> %s)"
                  % (figures["ours_ms"], figures["plain_ms"], figures["ratio_median"],
                     figures["cpu_ratio_median"], figures["rounds"], before, load()), flush=True)
        if args.only != "launch":
            before = load()
            f = frames(args.build, server, args.seconds)
            print("window Arcade frame interval: p50 %.2f ms, p90 %.2f ms, p99 %.2f ms, "
                  "max %.2f ms over %d intervals; logic %.2f steps/s; p99 of the wake-up's "
                  "lateness %.2f ms, of a frame's step and draw %.2f ms, of its show %.2f ms; "
                  "show delay after the step p50 %.2f ms (load %s -> %s)"
                  % (f["p50_ms"], f["p90_ms"], f["p99_ms"], f["max_ms"], f["intervals"],
                     f["steps_per_s"], f["wake_late_p99_ms"], f["draw_p99_ms"],
                     f["show_p99_ms"], f["delay_p50_ms"], before, load()), flush=True)
    finally:
        stop(server.proc)


if __name__ == "__main__":
    main()
