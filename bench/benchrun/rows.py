"""The rows: what the table prints, each a figure some probe measured, with its budget and
verdict; and the notes under the table, how each group was measured."""
import statistics

from .common import DEMO_BEFORE_MS, one, scaled, spread

class Budget:
    """A limit on one statistic of a row's figure: "at_most", "at_least" or "within" (either
    side of zero), checked against the median unless on= names another (max: every run)."""

    def __init__(self, kind, limit, unit, on="median"):
        self.kind, self.limit, self.unit, self.on = kind, limit, unit, on

    def text(self):
        suffix = {"x": "", "%": " %", "KB": " KiB", "+MiB": " MiB", "count": ""}.get(
            self.unit, " " + self.unit)
        if self.kind == "near":
            return "%g +- %g%s" % (self.limit, self.tolerance, suffix)
        word = {"at_most": "<=", "at_least": ">=", "within": "within"}[self.kind]
        return "%s %g%s" % (word, self.limit, suffix)

    def met(self, stats):
        value = stats[self.on]
        if self.kind == "near":
            return abs(value - self.limit) <= self.tolerance
        if self.kind == "at_least":
            return value >= self.limit
        return value <= self.limit if self.kind == "at_most" else abs(value) <= self.limit


def at_least(limit, unit, on="median"):
    return Budget("at_least", limit, unit, on)


def at_most(limit, unit, on="median"):
    return Budget("at_most", limit, unit, on)


def within(limit, unit):
    return Budget("within", limit, unit)


def near(target, tolerance, unit):
    """Neither more nor less than target, give or take tolerance (a rate that must hold)."""
    budget = Budget("near", target, unit)
    budget.tolerance = tolerance
    return budget


def micro_case(name, factor=1.0):
    """A Google Benchmark case's figures (microseconds, times factor)."""
    def get(f):
        case = f["micro"]["cases"].get(name)
        return scaled({k: case[k] for k in ("median", "min", "max", "n")}, factor) if case else None
    return get


def alert_ms(name):
    return micro_case(name, 1e-3)


def drawn(name):
    return lambda f: f["draw"].get(name)


def large_runs(counter):
    """Each repetition's counter of the large frame case (or a function of its counters)."""
    def get(f):
        case = f["micro"]["cases"].get("BM_DrawAlertFrameLarge")
        if not case:
            return None
        pick = counter if callable(counter) else (lambda run: run[counter])
        return spread([pick(run) for run in case["runs"]])
    return get


def hour_drift(f):
    h = f["hour"]
    return one((h["last_minute_median_us"] / h["first_minute_median_us"] - 1) * 100)


def hour_drift_beside(f):
    h = f["hour"]
    return one((h["last_minute_median_us"] / statistics.mean(h["replica_first_minute_us"]) - 1)
               * 100)


def counted_ir(key):
    return lambda f: {"median": f["counted"][key], "n": 3600} if key in f["counted"] else None


def counted_drift(f):
    c = f["counted"]
    return one((c["last"] / c["first"] - 1) * 100) if "first" in c else None


def hour_growth(key):
    def get(f):
        first, last = f["hour"][key]
        return one(last - first)
    return get


def rss_trend(f):
    # Resident memory moves by a megabyte or so from minute to minute as the allocator keeps
    # or returns freed pages; a leak shows as a slope under that noise.
    rss = f["hour"]["rss_kib_per_minute"]
    if len(rss) <= 2:
        return None
    n, mx, my = len(rss), (len(rss) - 1) / 2, statistics.mean(rss)
    slope = sum((i - mx) * (v - my) for i, v in enumerate(rss)) / sum((i - mx) ** 2
                                                                       for i in range(n))
    return {"median": slope * (n - 1) / 1024, "min": (min(rss) - rss[0]) / 1024,
            "max": (max(rss) - rss[0]) / 1024, "n": n}


def mixer_buffer(f):
    # The length the mixer asks for, and (its max) the longest it really hands on.
    dummy = f["audio"]["dummy"]
    if dummy["buffer_frames"] <= 0:
        return None
    return {"median": dummy["buffer_frames"], "max": max(dummy["buffer_frames"],
                                                         dummy["mixed_frames"]), "n": 1}


def window_frames(key):
    """A figure of the window's Arcade frames: one run, n its shown intervals."""
    def get(f):
        frames = f["window_timing"]["frames"]
        return {"median": frames[key], "n": frames["intervals"]}
    return get


class Row:
    """One line of the table: label (text, or a function of the figures), unit, the figure
    (a function of every probe's figures, None when not measured) and its budget."""

    def __init__(self, key, label, unit, figure, budget=None):
        self.key, self.label, self.unit, self.figure, self.budget = key, label, unit, figure, budget


ROWS = [
    Row("1", "Arcade frame logic (no drawing)", "us", micro_case("BM_ArcadeFrameLogic"),
        at_most(5, "us")),
    Row("1.bot", "  of which the bot's look for a tile", "us", micro_case("BM_ArcadeBotLook")),
    Row("2.ours", "Alert frame drawn 768x1024, ours (software)", "ms", drawn("ours")),
    Row("2.fair_floor", "  plain SDL: images scaled once, then blitted", "ms", drawn("floor")),
    Row("2.peer", lambda f: "  pygame %s, the same quads (bench/peer_board.py)" % f["draw"]["pygame"],
        "ms", drawn("peer")),
    Row("2.reference", "  reference pygame peer, its own scene (../shared)", "ms",
        drawn("reference")),
    Row("2.fill", "  one fill of every pixel (the fill floor)", "ms", drawn("fill")),
    Row("2.vs_fill", "  ours / one full-frame fill (median of paired ratios)", "x",
        drawn("ours_per_fill"), at_most(1.5, "x")),
    Row("2.ir_ours", "  instructions a frame, ours (callgrind)", "Ir",
        lambda f: one(f["draw_counted"]["ours"])),
    Row("2.ir_floor", "  plain SDL", "Ir", lambda f: one(f["draw_counted"]["floor"])),
    Row("2.ir_fill", "  one full-frame fill", "Ir", lambda f: one(f["draw_counted"]["fill"])),
    Row("2.ir_vs_floor", "  ours / plain SDL, instructions", "x",
        lambda f: one(f["draw_counted"]["ours_per_floor"])),
    Row("2.ir_vs_fill", "  ours / one full-frame fill, instructions", "x",
        lambda f: one(f["draw_counted"]["ours_per_fill"])),
    Row("2.vs_peer", "  ours / pygame peer (median of paired ratios)", "x", drawn("ours_per_peer"),
        at_most(0.6, "x")),
    Row("2.vs_floor", "  ours / plain SDL (median of paired ratios)", "x", drawn("ours_per_floor"),
        at_most(0.5, "x")),
    Row("2.vs_reference", "  ours / reference peer (median of paired ratios)", "x",
        drawn("ours_per_reference")),
    Row("2.large", "Alert frame drawn 1440x3120, ours: median frame", "ms",
        large_runs("frame_median_ms")),
    Row("2.large_best", "  best frame", "ms", large_runs("frame_best_ms")),
    Row("2.large_even", "  median / best frame (each run)", "x",
        large_runs(lambda run: run["frame_median_ms"] / run["frame_best_ms"]), at_most(1.3, "x")),
    Row("2.large_copies", "  scaled copies made a frame, once warm", "/frame",
        large_runs("copies_per_frame"), at_most(0.1, "/frame")),
    Row("2.synthetic", "synthetic Arcade-like board 768x1024, ours", "ms",
        alert_ms("BM_DrawArcadeBoard")),
    Row("3.frames", lambda f: "tap to note (%s taps)" % "+".join(f["tap"]["modes"]), "frames",
        lambda f: f["tap"]["frames"], at_most(0, "frames", on="max")),
    Row("3.buffer", lambda f: "mixer buffer (dummy driver, %d Hz)" % f["audio"]["dummy"]["rate"],
        "frames", mixer_buffer, at_most(512, "frames", on="max")),
    Row("3.buffer_ms", "  = buffer length", "ms", lambda f: one(f["audio"]["dummy"]["buffer_ms"])),
    Row("4.cpu", "100-tap Classic game, process CPU", "ms", lambda f: f["classic"]["cpu_ms"]),
    Row("4.fps", "  frames simulated per CPU second", "f/s", lambda f: f["classic"]["fps"]),
    Row("5.launch", "launch to first drawn frame (process)", "ms",
        lambda f: f["first_frame"]["outside_ms"], at_most(100, "ms")),
    Row("5.launch_in", "  of which in main()", "ms", lambda f: f["first_frame"]["inside_ms"]),
    Row("5.headless", "  quaverly --headless, first screenshot", "ms",
        lambda f: f["first_picture"]["ms"]),
    Row("5.screenshot", "screenshot 768x1024, draw + PNG (headless command)", "ms",
        lambda f: f["screenshot"]["all_ms"], at_most(8, "ms")),
    Row("5.screenshot_main", "  on the main screen", "ms", lambda f: f["screenshot"]["main_ms"]),
    Row("5.screenshot_arcade", "  on a running Arcade board", "ms",
        lambda f: f["screenshot"]["arcade_ms"]),
    Row("5.demo", "--demo, whole run (en)", "ms", lambda f: f["demo"]["wall_ms"]["en"],
        at_most(DEMO_BEFORE_MS / 2, "ms")),
    Row("5.demo_ja", "  (ja)", "ms", lambda f: f["demo"]["wall_ms"]["ja"]),
    Row("5.peak_en", "--demo, peak resident memory (en)", "MiB",
        lambda f: f["demo"]["peak_mib"]["en"], at_most(40, "MiB", on="max")),
    Row("5.peak_ja", "  (ja)", "MiB", lambda f: f["demo"]["peak_mib"]["ja"],
        at_most(40, "MiB", on="max")),
    Row("5.peak_all", lambda f: "  every language, highest %s" % f["demo"]["worst"], "MiB",
        lambda f: f["demo"]["peak_every"], at_most(40, "MiB", on="max")),
    Row("6.floor", "window under Xvfb, with the X server: plain SDL, Alert board at 60 Hz", "cpu%",
        lambda f: f["window"]["floor"]),
    Row("6.idle", "  ours, main screen", "cpu%", lambda f: f["window"]["idle"]),
    Row("6.arcade", "  ours, playing Arcade", "cpu%", lambda f: f["window"]["arcade"]),
    Row("6.x_floor", "  of which the X server: plain SDL", "cpu%",
        lambda f: f["window"]["x_floor"]),
    Row("6.x_idle", "    ours, main screen", "cpu%", lambda f: f["window"]["x_idle"]),
    Row("6.x_arcade", "    ours, playing Arcade", "cpu%", lambda f: f["window"]["x_arcade"]),
    Row("6.idle_ratio", "  main screen / plain SDL (median of paired ratios)", "x",
        lambda f: f["window"]["idle_per_floor"], at_most(2, "x")),
    Row("6.arcade_ratio", "  playing Arcade / plain SDL (median of paired ratios)", "x",
        lambda f: f["window"]["arcade_per_floor"], at_most(3, "x")),
    Row("6w.launch", "window launch to first picture (Xvfb), ours", "ms",
        lambda f: f["window_timing"]["ours_ms"]),
    Row("6w.launch_plain", "  a plain SDL window of the same size", "ms",
        lambda f: f["window_timing"]["plain_ms"]),
    Row("6w.launch_ratio", "  ours / plain SDL window, wall time (median of paired ratios)", "x",
        lambda f: f["window_timing"]["ratio"], at_most(1.5, "x")),
    Row("6w.launch_cpu", "  ours / plain SDL window, CPU time (median of paired ratios)", "x",
        lambda f: f["window_timing"]["cpu_ratio"]),
    Row("6w.p50", "window, Arcade in its own loop: frame interval p50", "ms",
        window_frames("p50_ms")),
    Row("6w.p90", "  p90", "ms", window_frames("p90_ms")),
    Row("6w.p99", "  p99 (the budget is a quiet machine's)", "ms", window_frames("p99_ms"),
        at_most(17.5, "ms")),
    Row("6w.max", "  longest", "ms", window_frames("max_ms")),
    Row("6w.steps", "  logic steps a second", "/s", window_frames("steps_per_s"),
        near(60, 0.5, "/s")),
    Row("6w.late", "  how late the wake-ups ran, p99", "ms", window_frames("wake_late_p99_ms")),
    Row("6w.draw", "  a step and its draw, p99", "ms", window_frames("draw_p99_ms")),
    Row("6w.show", "  its show (the X server taking it), p99", "ms", window_frames("show_p99_ms")),
    Row("6w.delay", "  delay from a step to its picture's show, median", "ms",
        window_frames("delay_p50_ms")),
    Row("7.floor", "web page, headless Chromium, main screen: plain WebGL, main thread a frame",
        "ms",
        lambda f: f["web"]["floor_ms"]),
    Row("7.game", "  ours, main screen", "ms", lambda f: f["web"]["game_ms"]),
    Row("7.ratio", "  ours / plain WebGL (median of paired ratios)", "x",
        lambda f: f["web"]["ms_per_floor"], at_most(5, "x")),
    Row("7.fps", "  ours, frames a second", "f/s", lambda f: f["web"]["game_fps"],
        at_least(59, "f/s")),
    Row("7.busy", "  ours, main thread busy", "cpu%", lambda f: f["web"]["game_busy"]),
    Row("7.floor_busy", "  plain WebGL, main thread busy", "cpu%",
        lambda f: f["web"]["floor_busy"]),
    Row("8.ir_first", lambda f: "%d min of play, logic only: instructions a frame, minute 1"
        % f["counted"]["minutes"], "Ir", counted_ir("first")),
    Row("8.ir_last", "  last minute", "Ir", counted_ir("last")),
    Row("8.ir_drift", "  last vs minute 1", "%", counted_drift, within(5, "%")),
    Row("8.heap", "  heap in use after minute 1", "MiB",
        lambda f: one(f["hour"]["heap_kib_per_minute"][0] / 1024)),
    Row("8.heap_growth", "  heap in use, growth to the last minute", "+MiB",
        lambda f: one((f["hour"]["heap_kib_per_minute"][-1] - f["hour"]["heap_kib_per_minute"][0])
                      / 1024), at_most(1, "MiB")),
    Row("8.nodes", lambda f: "  nodes in the running scene (%d then %d)" % tuple(f["hour"]["nodes"]),
        "count", hour_growth("nodes"), within(0, "count")),
    Row("8.scheduled", lambda f: "  scheduled callbacks (%d then %d)" % tuple(f["hour"]["scheduled"]),
        "count", hour_growth("scheduled"), within(0, "count")),
    Row("8.actions", lambda f: "  running actions (%d then %d)" % tuple(f["hour"]["actions"]),
        "count", hour_growth("actions"), within(0, "count")),
    Row("8.first", lambda f: "  CPU a frame, drawn, minute 1 (moves with the load)", "us",
        lambda f: {"median": f["hour"]["first_minute_median_us"], "n": 3600}),
    Row("8.last", "  last minute", "us",
        lambda f: {"median": f["hour"]["last_minute_median_us"], "n": 3600}),
    Row("8.minutes", "  every minute (median of medians)", "us",
        lambda f: spread(f["hour"]["minute_medians_us"])),
    Row("8.drift", "  last vs minute 1", "%", hour_drift),
    Row("8.beside", "  minute 1 replayed beside the last", "us",
        lambda f: spread(f["hour"]["replica_first_minute_us"])),
    Row("8.drift_beside", "  last vs minute 1 replayed beside it", "%", hour_drift_beside),
    Row("8.rss", "  resident memory after minute 1 (moves with the allocator)", "MiB",
        lambda f: one(f["hour"]["rss_first_kib"] / 1024)),
    Row("8.rss_growth", "  growth to the last minute", "+MiB",
        lambda f: one((f["hour"]["rss_last_kib"] - f["hour"]["rss_first_kib"]) / 1024)),
    Row("8.rss_trend", "  fitted trend over the run", "+MiB", rss_trend),
]


def note_draw(f):
    large = f["micro"]["cases"]["BM_DrawAlertFrameLarge"]
    return ("2: real Alert games played by the bot, each figure a run's median frame (timed draw "
            "only); ours, the plain-SDL floor and the pygame peer in %d rounds, each in turn, the "
            "peer drawing the %d-frame record of such a game; 1440x3120: %d runs, %.1f quads a "
            "frame, scaled copies %.1f MiB of a %.1f MiB budget, new ones only for the score's "
            "new text" % (f["draw"]["ours"]["n"], 600, large["n"], large["counters"].get("quads", 0),
                          large["counters"].get("cache_mib", 0),
                          large["counters"].get("cache_budget_mib", 0)))


def note_hour(f):
    hour = f["hour"]
    return ("8: %d frames, one run on CPU %d; instructions: the same play without drawing under "
            "callgrind, counting only the frames of minute 1 and of the last, which no other "
            "process can change; heap in use: malloc's own count (mallinfo2); node, callback "
            "and action counts read at the same point of minute 1 and of the last. These hold "
            "on a shared machine and carry the budgets. The CPU times (each frame's logic and "
            "drawing in thread CPU time, minute 1 also replayed by a fresh process before and "
            "after the last minute) and resident memory are shown for what they are: they move "
            "with the machine's load and the allocator. Calls in the built-in host's record: "
            "%s" % (hour["frames"], f["cpu"], hour["host_calls"]))


# What each group's note needs, and the note.
NOTES = [
    (("micro",), lambda f: "1: Google Benchmark, %d repetitions of >= 0.5 s; the bot taps each "
     "black tile as it shows (%.3f taps a frame), %d move actions running" % (
         f["micro"]["cases"]["BM_ArcadeFrameLogic"]["n"],
         f["micro"]["cases"]["BM_ArcadeFrameLogic"]["counters"].get("taps_per_frame", 0),
         f["micro"]["cases"]["BM_ArcadeFrameLogic"]["counters"].get("actions", 0))),
    (("micro", "draw"), note_draw),
    (("tap", "audio"), lambda f: "3: every black-tile tap's note came %s frames after the frame "
     "of its touch (disk driver: %d frames, mixed %d a pass)" % (
         "/".join(str(int(x)) for x in sorted({f["tap"]["frames"]["min"],
                                                f["tap"]["frames"]["max"]})),
         f["audio"]["disk"]["buffer_frames"], f["audio"]["disk"]["mixed_frames"])),
    (("classic",), lambda f: "4: %s frames from launch to the popup; %.3f ms mean CPU a frame" % (
        "/".join(map(str, f["classic"]["frames"])), 1e3 / f["classic"]["fps"]["median"])),
    (("demo",), lambda f: "5: screenshots answered once the PNG is written; the demo wrote %s "
     "pictures each run, its budget half of the %d ms it took before its pictures were written "
     "fast (median of 11 runs, 25 December 2026, this machine); peak memory from %s"
     % (f["demo"]["pictures"], DEMO_BEFORE_MS, f["demo"]["how"])),
    (("hour",), note_hour),
    (("web",), lambda f: "7: Chromium's own count of main-thread time (Performance domain, "
     "TaskDuration) over %d s, divided by the animation frames counted in the page; 768x1024, "
     "WebGL on SwiftShader as in the browser tests" % f["web"]["seconds"]),
    (("draw_counted",), lambda f: "2: instructions: %d frames of each contender under callgrind, "
     "only its draws counted, each in a process of its own on the same frames; they do not move "
     "with the load, the timed rows do (load column: the 1-minute load average as each probe "
     "began and ended)" % f["draw_counted"]["frames"]),
    (("window_timing",), lambda f: "6w: on a %dx%d virtual screen of its own (the window and "
     "its band at full size); launch: from starting `quaverly --ready-fd` to the line it writes "
     "once its first picture is shown, against bench/window_timing plain (a window of the same "
     "size, filled once and shown), %d rounds in turns, each first every other round; frames: "
     "%g s of Arcade in the window's own loop and clock, the bot tapping, %d intervals between "
     "shown pictures. The p99 budget is 17.5 ms on a quiet machine and 20 ms with 13 busy cores: "
     "read it with the load beside it"
     % (f["window_timing"]["screen"][0], f["window_timing"]["screen"][1],
        f["window_timing"]["rounds"], f["window_timing"]["seconds"],
        f["window_timing"]["frames"]["intervals"])),
    (("window",), lambda f: "6: CPU time of the whole process (all its threads) and of the X "
     "server over the same %d s, per cent of one core, on a %dx%d virtual screen (windows "
     "%s); SDL picks its renderer as on a player's machine without a GPU (Mesa's "
     "software GL here); the plain program draws onto its window surface with "
     "SDL_FRAMEBUFFER_ACCELERATION off (X shared memory); Arcade: %s taps a run by clicks "
     "through the X server, the game still running at the end of %d of %d runs"
     % (f["window"]["seconds"], f["window"]["screen"][0], f["window"]["screen"][1],
        ", ".join("%s %dx%d" % tuple(s) for s in f["window"]["sizes"]),
        "/".join(map(str, f["window"]["taps"])),
        len(f["window"]["taps"]) - f["window"]["ended"], len(f["window"]["taps"]))),
]


def notes(f):
    """The lines under the table: what was left out, and how each group was measured."""
    out = [p["skipped"] for p in f.values() if isinstance(p, dict) and "skipped" in p]
    for needs, note in NOTES:
        try:
            if all(n in f for n in needs):
                out.append(note(f))
        except KeyError:  # a probe that was left out (its line above says why)
            pass
    return sorted(out, key=lambda line: line.split(":")[0])  # in the order of the table
