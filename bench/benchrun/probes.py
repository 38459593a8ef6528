"""The probes: each one measurement, run once; bench/run calls them in the order of PROBES
and keeps what each returns under its name."""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from .common import (FONT, HERE, PEER, REFERENCE_PEER, ROOT, SYSTEM_PYTHON, json_line, pinned,
                     quiet_env, say, spread, timed_process)

sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import quaverly_driver as driver  # noqa: E402  (the one protocol driver, shared with the tests)

# The counters our cases report (bench/frame_bench.cpp).
COUNTERS = ("taps_per_frame", "actions", "quads", "frame_median_ms", "frame_best_ms",
            "copies_per_frame", "cache_mib", "cache_budget_mib", "skipped")


def micro_figures(doc):
    """Per case: median, min and max of the repetitions' mean time per iteration (real
    time, in microseconds), and its counters."""
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    cases = {}
    for b in doc.get("benchmarks", []):
        if b.get("run_type") != "iteration":
            continue
        if b.get("error_occurred"):
            raise RuntimeError("%s: %s" % (b["name"], b.get("error_message")))
        name = b["run_name"].split("/")[0]
        c = cases.setdefault(name, {"times": [], "counters": {}, "runs": []})
        c["times"].append(b["real_time"] * scale[b.get("time_unit", "ns")])
        c["runs"].append({k: v for k, v in b.items() if k in COUNTERS})
        for k in COUNTERS:
            if k in b:
                c["counters"][k] = b[k]
    return {name: dict(spread(c["times"]), counters=c["counters"], runs=c["runs"])
            for name, c in cases.items()}


# Run repeated in one process; the 768x1024 Alert frames run in pairs (probe_draw).
MICRO_CASES = ("BM_ArcadeFrameLogic", "BM_ArcadeBotLook", "BM_DrawAlertFrameLarge",
               "BM_DrawArcadeBoard")


def probe_micro(ctx):
    say("bench: Google Benchmark cases, %d repetitions each ..." % ctx.repetitions)
    out_path = os.path.join(ctx.tmp, "micro.json")
    subprocess.run([ctx.micro_bench, "--benchmark_repetitions=%d" % ctx.repetitions,
                    "--benchmark_filter=" + "|".join("^%s$" % c for c in MICRO_CASES),
                    "--benchmark_min_time=0.5", "--benchmark_out=" + out_path,
                    "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=quiet_env())
    with open(out_path) as f:
        text = f.read()
    return {"cases": micro_figures(json.loads(text)), "json": text}


def one_case(ctx, case):
    """One run of a drawn-frame case: its median frame in milliseconds."""
    p = subprocess.run([ctx.micro_bench, "--benchmark_filter=^%s$" % case,
                        "--benchmark_min_time=0.3", "--benchmark_format=json"],
                       capture_output=True, text=True, env=quiet_env())
    cases = micro_figures(json.loads(p.stdout)) if p.returncode == 0 else {}
    if case not in cases:
        raise RuntimeError("%s did not run (exit %d): %s" % (case, p.returncode, p.stderr[-500:]))
    return cases[case]["counters"]["frame_median_ms"]


def peer_frame(args):
    p = subprocess.run([SYSTEM_PYTHON] + args, capture_output=True, text=True, env=quiet_env())
    try:
        r = json_line(p.stdout)
    except RuntimeError:
        # The reference peer prints a sentence rather than JSON.
        m = re.search(r"(pygame \S+) board frame: median ([0-9.]+) ms", p.stdout)
        if not m:
            raise RuntimeError("the peer printed no median (exit %d): %s"
                               % (p.returncode, (p.stdout + p.stderr).strip()[-300:]))
        r = {"pygame": m.group(1).split()[1], "median_ms": float(m.group(2))}
    return r["median_ms"], r["pygame"]


def probe_draw(ctx):
    """The 768x1024 Alert frame: ours, the plain-SDL floor and the pygame peer, run in turns
    (each round in another order), so that each round's three figures share the machine's
    load of that moment; the ratios are medians of the rounds' own ratios. The peer draws the
    quads of a game played like ours (same seed, same player), recorded once."""
    quads = ctx.quads()
    contenders = {"ours": lambda: one_case(ctx, "BM_DrawAlertFrame"),
                  "floor": lambda: one_case(ctx, "BM_DrawAlertFrameFloor"),
                  "fill": lambda: one_case(ctx, "BM_FillFrame")}
    out = {}
    if os.path.exists(SYSTEM_PYTHON):
        contenders["peer"] = lambda: peer_frame([PEER, quads])
    else:
        out["skipped"] = "2: no %s for the pygame peer" % SYSTEM_PYTHON
    if os.path.exists(REFERENCE_PEER):
        contenders["reference"] = lambda: peer_frame([REFERENCE_PEER, FONT])
    rounds = ctx.runs(9, 5)
    say("bench: the Alert frame, %s in turns, %d rounds ..." % (", ".join(contenders), rounds))
    figures = {name: [] for name in contenders}
    names = list(contenders)
    for i in range(rounds):
        for name in names[i % len(names):] + names[:i % len(names)]:
            value = contenders[name]()
            if isinstance(value, tuple):
                value, out["pygame"] = value
            figures[name].append(value)
    for name, values in figures.items():
        out[name] = spread(values)
    for name in ("floor", "fill", "peer", "reference"):
        if name in figures:
            out["ours_per_" + name] = spread([a / b for a, b in zip(figures["ours"], figures[name])])
    return out


def probe_tap_to_note(ctx):
    """Frames between a touch and its note: the frame the touch came in (the last frame run
    when it was delivered) against the frame of the 'effect' event it raised."""
    say("bench: tap to note through the trace ...")
    taps_per_mode, delays, modes = 10, [], []
    for tile, name in (("deco_tile[1]", "Classic"), ("deco_tile[3]", "Arcade")):
        game = driver.Game(os.path.join(ctx.tmp, name + ".json"), "--seed", "4",
                           "--language", "en", binary=ctx.game, env=quiet_env())
        try:
            game.frames(60)
            game.tap_named("play_button")
            game.frames(60)
            game.tap_named(tile)
            game.frames(80)
            game.events()
            done = 0
            for _ in range(taps_per_mode * 20):
                if done == taps_per_mode:
                    break
                spot, _ = driver.lowest(driver.black_untapped(game.tree()))
                if not spot:
                    game.frames(1)
                    continue
                touch_frame = game.state()["frame"]
                game.ok("tap", x=spot[0], y=spot[1])
                game.frames(1)
                notes = [e for e in game.events()
                         if e["kind"] == "effect" and e["file"].startswith("note")]
                if len(notes) != 1:
                    raise RuntimeError("%s: a black tile tap raised %d notes" % (name, len(notes)))
                delays.append(notes[0]["frame"] - touch_frame)
                done += 1
                game.frames(6)
            if done < taps_per_mode:
                raise RuntimeError("%s: only %d black tiles could be tapped" % (name, done))
            modes.append(name)
            game.ok("quit")
        finally:
            game.kill()
    return {"frames": spread(delays), "modes": modes}


def probe_audio(ctx):
    out = {}
    for driver_name in ("dummy", "disk"):
        with tempfile.TemporaryDirectory(dir=ctx.tmp) as tmp:
            p = subprocess.run([ctx.process_bench, "audio"], capture_output=True, text=True,
                               cwd=tmp, env=quiet_env(SDL_AUDIODRIVER=driver_name,
                                                      SDL_DISKAUDIOFILE=os.path.join(tmp, "out.raw")))
        out[driver_name] = json_line(p.stdout)
    return out


def probe_classic(ctx):
    runs = ctx.runs(11, 5)
    say("bench: a whole Classic game, %d runs ..." % runs)
    cpu, fps, frames = [], [], set()
    for _ in range(runs):
        _, r, process_cpu = timed_process([ctx.process_bench, "classic"])
        cpu.append(process_cpu * 1e3)
        fps.append(r["frames_per_cpu_s"])
        frames.add(r["frames"])
    return {"cpu_ms": spread(cpu), "fps": spread(fps), "frames": sorted(frames)}


def probe_first_frame(ctx):
    runs = ctx.runs(11, 5)
    say("bench: launch to the first drawn frame, %d runs ..." % runs)
    outside, inside = [], []
    for _ in range(runs):
        wall, r, _ = timed_process([ctx.process_bench, "first-frame"])
        outside.append(wall * 1e3)
        inside.append(r["in_process_ms"])
    return {"outside_ms": spread(outside), "inside_ms": spread(inside)}


def probe_first_picture(ctx):
    """The shipped binary: from its start to the answer of a first `screenshot` command (the
    first frame drawn and written as a PNG)."""
    runs = ctx.runs(11, 5)
    say("bench: quaverly --headless to its first screenshot, %d runs ..." % runs)
    times = []
    for i in range(runs):
        t0 = time.perf_counter()
        game = driver.Game(os.path.join(ctx.tmp, "first-%d.json" % i), binary=ctx.game,
                           env=quiet_env())
        try:
            game.ok("screenshot", path=os.path.join(ctx.tmp, "first.png"))
            times.append((time.perf_counter() - t0) * 1e3)
            game.ok("quit")
        finally:
            game.kill()
    return {"ms": spread(times)}


def probe_screenshot(ctx):
    """`screenshot` commands of the shipped binary at 768x1024: from the command sent to its
    answer, which comes once the frame is drawn and written as a PNG. On the main screen and
    on a running Arcade board, in turns."""
    shots = ctx.runs(30, 12)
    say("bench: %d screenshots of the headless game ..." % (2 * shots))
    times = {"main": [], "arcade": []}
    picture = os.path.join(ctx.tmp, "shot.png")
    menu = driver.Game(os.path.join(ctx.tmp, "shot-main.json"), "--seed", "4", binary=ctx.game,
                       env=quiet_env())
    board = driver.Game(os.path.join(ctx.tmp, "shot-arcade.json"), "--seed", "4", binary=ctx.game,
                        env=quiet_env())
    try:
        menu.frames(60)
        board.frames(60)
        board.tap_named("play_button")
        board.frames(60)
        board.tap_named("deco_tile[3]")
        board.frames(80)
        spot, _ = driver.lowest(driver.black_untapped(board.tree()))
        board.ok("tap", x=spot[0], y=spot[1])
        for _ in range(shots):
            for name, game in (("main", menu), ("arcade", board)):
                game.frames(5)
                t0 = time.perf_counter()
                game.ok("screenshot", path=picture)
                times[name].append((time.perf_counter() - t0) * 1e3)
        menu.ok("quit")
        board.ok("quit")
    finally:
        menu.kill()
        board.kill()
    return {"main_ms": spread(times["main"]), "arcade_ms": spread(times["arcade"]),
            "all_ms": spread(times["main"] + times["arcade"])}


# The fourteen languages with a text file of their own.
LANGUAGES = ("en", "ja", "zh", "fr", "it", "de", "es", "nl", "ru", "ko", "hu", "pt", "ar", "hi")


def demo_run(ctx, language, i):
    """One whole demo: wall time, and peak resident memory from /usr/bin/time -v's maximum
    resident set size (or wait4's, without that program)."""
    folder = os.path.join(ctx.tmp, "demo-%s-%d" % (language, i))
    args = [ctx.game, "--demo", folder, "--store", folder + ".json", "--seed", "2",
            "--language", language]
    have_time = os.access("/usr/bin/time", os.X_OK)
    if have_time:
        args = ["/usr/bin/time", "-v"] + args
    with open(folder + ".out", "w+") as out_f, open(folder + ".err", "w+") as err_f:
        t0 = time.perf_counter()
        p = subprocess.Popen(args, stdout=out_f, stderr=err_f, env=quiet_env())
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        out_f.seek(0)
        err_f.seek(0)
        out, err = out_f.read(), err_f.read()
    m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", err) if have_time else None
    peak_kib = int(m.group(1)) if m else usage.ru_maxrss  # KiB on Linux
    if os.waitstatus_to_exitcode(status) != 0 or not peak_kib:
        raise RuntimeError("the demo (%s) failed (status %s): %s" % (language, status, err[-1000:]))
    pictures = re.search(r"demo: (\d+) pictures", out)
    shutil.rmtree(folder, ignore_errors=True)
    return wall * 1e3, peak_kib / 1024, pictures.group(1) if pictures else "?"


def probe_demo(ctx):
    """Whole demo runs: English and Japanese in turns, then every other language once."""
    runs = ctx.runs(7, 3)
    say("bench: the demo, %d runs each in en and ja, once in %d more languages ..."
        % (runs, len(LANGUAGES) - 2))
    wall, peak, pictures = {}, {}, set()
    order = [lang for _ in range(runs) for lang in ("en", "ja")] + list(LANGUAGES[2:])
    for i, language in enumerate(order):
        ms, mib, count = demo_run(ctx, language, i)
        wall.setdefault(language, []).append(ms)
        peak.setdefault(language, []).append(mib)
        pictures.add(count)
    every = [max(v) for v in peak.values()]
    worst = max(peak, key=lambda lang: max(peak[lang]))
    return {"wall_ms": {k: spread(v) for k, v in wall.items()},
            "peak_mib": {k: spread(v) for k, v in peak.items()},
            "peak_every": {"median": statistics.median(every), "min": min(every),
                           "max": max(every), "n": len(every)},
            "worst": worst, "pictures": "/".join(sorted(pictures)),
            "how": "/usr/bin/time -v" if os.access("/usr/bin/time", os.X_OK) else "wait4"}


def probe_hour(ctx):
    """The long run, paused before its last minute: then (and once it is over) a fresh
    process plays the same seeded first minute, so the last minute is also set against a
    first minute measured beside it, under the same load of the machine. All of them run
    on one CPU: a process that lands on another core for a while (its caches shared with
    other work) shows minutes a quarter slower, which would drown a drift of 5 %."""
    frames, cpu = ctx.play_frames(), ctx.cpu
    say("bench: %d frames of Arcade and menu play, drawn, on CPU %s (one run, a few minutes) ..."
        % (frames, cpu))
    p = subprocess.Popen([ctx.process_bench, "hour", str(frames), "--pause-before-last"],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, env=quiet_env(),
                         preexec_fn=pinned(cpu))
    replicas, result = [], None

    def replica():
        _, r, _ = timed_process([ctx.process_bench, "hour", "3600"], cpu=cpu)
        replicas.append(r["first_minute_median_us"])
    for line in p.stdout:
        if not line.startswith("{"):
            continue
        r = json.loads(line)
        if r.get("pause"):
            replica()
            p.stdin.write("go\n")
            p.stdin.flush()
        else:
            result = r
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0 or not result or not result.get("ok"):
        raise RuntimeError("the long run failed (status %d): %s" % (status, result))
    replica()
    result["replica_first_minute_us"] = replicas
    result["process_cpu_s"] = usage.ru_utime + usage.ru_stime
    return result


def probe_counted(ctx):
    """The same play without drawing under callgrind: instructions of the first and the last
    minute's frames, which no other process on the machine can change."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return {"skipped": "8: no valgrind here: the instruction counts were skipped"}
    frames = ctx.play_frames()
    say("bench: %d frames of play without drawing under callgrind ..." % frames)
    with tempfile.TemporaryDirectory(dir=ctx.tmp) as tmp:
        out = os.path.join(tmp, "cg.out")
        p = subprocess.run([valgrind, "--tool=callgrind", "--collect-atstart=no",
                            "--callgrind-out-file=" + out, ctx.process_bench, "hour", str(frames),
                            "--no-draw"],
                           capture_output=True, text=True, env=quiet_env())
        r = json_line(p.stdout)
        totals = callgrind_totals(tmp)
    if p.returncode != 0:
        raise RuntimeError("the counted run failed (exit %d)" % p.returncode)
    if "first minute" not in totals or "last minute" not in totals:
        return {"skipped": "8: built without valgrind's header: the instruction counts were "
                           "skipped"}
    return {"first": totals["first minute"] / 3600, "last": totals["last minute"] / 3600,
            "minutes": r["minutes"]}


def callgrind_totals(folder):
    """Instructions counted in each dump callgrind wrote into folder, by the dump's name."""
    totals = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name)) as f:
            text = f.read()
        trigger = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
        total = re.search(r"^totals: (\d+)", text, re.M)
        if trigger and total:
            totals[trigger.group(1).strip()] = int(total.group(1))
    return totals


def probe_draw_counted(ctx):
    """The 768x1024 Alert frames of the draw probe, counted under callgrind: the instructions
    a frame of ours, of the plain SDL floor and of one full-frame fill, each in a process of
    its own on the very same frames (same seed, same player), only the draws counted. No
    other process can move these; the timed ratios beside them move with the load."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return {"skipped": "2: no valgrind here: the counted draws were skipped"}
    frames = ctx.runs(300, 100)
    say("bench: %d Alert frames each of ours, the floor and the fill under callgrind ..." % frames)
    out = {"frames": frames}
    for who in ("ours", "floor", "fill"):
        with tempfile.TemporaryDirectory(dir=ctx.tmp) as tmp:
            p = subprocess.run([valgrind, "--tool=callgrind", "--collect-atstart=no",
                                "--callgrind-out-file=" + os.path.join(tmp, "cg.out"),
                                ctx.process_bench, "draw-counted", who, str(frames)],
                               capture_output=True, text=True, env=quiet_env())
            if p.returncode != 0:
                raise RuntimeError("the counted draws of %s failed (exit %d): %s"
                                   % (who, p.returncode, p.stderr[-500:]))
            totals = callgrind_totals(tmp)
        if "draws" not in totals:
            return {"skipped": "2: built without valgrind's header: the counted draws were "
                               "skipped"}
        out[who] = totals["draws"] / frames
    out["ours_per_fill"] = out["ours"] / out["fill"]
    out["ours_per_floor"] = out["ours"] / out["floor"]
    return out


def window_env(display):
    env = {k: v for k, v in os.environ.items() if k not in ("SDL_VIDEODRIVER", "WAYLAND_DISPLAY")}
    env.update(DISPLAY=display, SDL_AUDIODRIVER="dummy")
    return env


def view_spots(ctx):
    """Where the play button and the Arcade button are, in view pixels of a 768x1024 window."""
    game = driver.Game(os.path.join(ctx.tmp, "spots.json"), "--seed", "4", binary=ctx.game,
                       env=quiet_env())
    try:
        game.frames(60)
        play = driver.find(game.tree(), "play_button")
        game.tap_node(play)
        game.frames(60)
        arcade = driver.find(game.tree(), "deco_tile[3]")
        game.ok("quit")
    finally:
        game.kill()
    centre = lambda n: (n["box"][0] + n["box"][2] / 2, n["box"][1] + n["box"][3] / 2)
    return centre(play), centre(arcade)


# A virtual screen that holds the window at its full size: the 768x1024 game, the notice band
# under it and room for a frame, so that neither program is shrunk to fit.
WINDOW_SCREEN = (1024, 1280)


def probe_window(ctx):
    """The desktop window on a virtual X screen of its own (Xvfb), as a player sees it: the
    CPU time of the whole process (every thread, the GL driver's too) and of the X server
    over the same stretch of seconds, idle on the main screen and while playing Arcade
    (clicks through the X server on the lowest black tile the window shows). Beside it, in
    turns, the plain SDL program drawing the Alert board at 60 frames a second onto its
    window surface (bench/window_floor)."""
    try:
        import xwindow
        screen = xwindow.Xvfb(*WINDOW_SCREEN)
    except (ImportError, RuntimeError) as e:
        return {"skipped": "6: the window was not measured: %s" % e}
    seconds, rounds = ctx.runs(10, 5), ctx.runs(3, 1)
    floor_exe = os.path.join(ctx.build, "bench", "window_floor")
    quads = ctx.quads()
    play, arcade = view_spots(ctx)
    say("bench: the window under Xvfb, %d rounds of %d s a figure ..." % (rounds, seconds))
    figures = {"floor": [], "idle": [], "arcade": []}
    x_share = {"floor": [], "idle": [], "arcade": []}  # the X server's part of each figure
    sizes = set()
    taps, ended = [], 0
    client = xwindow.XClient(screen.display)
    env = window_env(screen.display)

    def shown(proc):
        window = client.wait_for_window(20)
        time.sleep(2)  # past the start-up and the first screen's entrance
        if proc.poll() is not None:
            raise RuntimeError("the window's program ended (status %s)" % proc.returncode)
        return window

    def measure(name, pid, while_waiting=None):
        """The program's CPU and the X server's over one interval, counted together."""
        own, xserver = xwindow.cpu_percents([pid, screen.proc.pid], seconds, while_waiting)
        figures[name].append(own + xserver)
        x_share[name].append(xserver)

    def floor():
        p = subprocess.Popen([floor_exe, quads], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            window = shown(p)
            sizes.add(("floor", window[2], window[3]))
            measure("floor", p.pid)
        finally:
            p.terminate()
            p.wait(timeout=10)

    def ours(i):
        nonlocal ended
        p = subprocess.Popen([ctx.game, "--store", os.path.join(ctx.tmp, "window-%d.json" % i),
                              "--seed", "4"], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        try:
            window = shown(p)
            sizes.add(("ours", window[2], window[3]))
            # The game fills the window's width, the notice band lies under it.
            scale = window[2] / 768
            game = (window[0], window[1], window[2], round(1024 * scale))
            at = lambda spot: (game[0] + spot[0] * scale, game[1] + spot[1] * scale)
            measure("idle", p.pid)
            client.click(*at(play))
            time.sleep(1.5)
            client.click(*at(arcade))
            time.sleep(1.5)  # the board takes touches a second after it shows
            player = xwindow.TilePlayer(client, game)
            while player.taps == 0 and time.monotonic() - player.last_seen < 5:
                player.play()  # the first tap starts the glide
            measure("arcade", p.pid, player.play)
            taps.append(player.taps)
            ended += not player.still_playing()
        finally:
            p.terminate()
            p.wait(timeout=10)

    try:
        for i in range(rounds):
            for step in ((floor, lambda: ours(i)) if i % 2 == 0 else (lambda: ours(i), floor)):
                step()
    finally:
        client.close()
        screen.close()
    out = {name: spread(values) for name, values in figures.items()}
    out["idle_per_floor"] = spread([a / b for a, b in zip(figures["idle"], figures["floor"])])
    out["arcade_per_floor"] = spread([a / b for a, b in zip(figures["arcade"], figures["floor"])])
    for name, values in x_share.items():
        out["x_" + name] = spread(values)
    out["taps"], out["ended"], out["seconds"] = taps, ended, seconds
    out["screen"], out["sizes"] = WINDOW_SCREEN, sorted(sizes)
    return out


def probe_window_timing(ctx):
    """The window's launch to its first picture beside a plain SDL window, in turns, and the
    intervals between the pictures it shows while playing Arcade in its own loop: the
    measures of bench/window_timing.py, on a private Xvfb that holds the window and its
    band."""
    if not shutil.which("Xvfb"):
        return {"skipped": "6w: the window's launch and frames were not measured: no Xvfb "
                           "(apt-get install xvfb)"}
    if not os.path.exists(os.path.join(ctx.build, "bench", "window_timing")):
        return {"skipped": "6w: the window's launch and frames were not measured: no "
                           "bench/window_timing in %s (a bench build)" % ctx.build}
    import window_timing
    rounds, seconds = ctx.runs(15, 5), ctx.runs(20, 5)
    say("bench: the window's launch, %d rounds in turns, and %d s of its Arcade frames ..."
        % (rounds, seconds))
    server = window_timing.XServer()
    try:
        server.start()
        launch = window_timing.launch(ctx.build, server, rounds)
        frames = window_timing.frames(ctx.build, server, seconds)
    finally:
        server.close()
    out = {name: spread(values) for name, values in launch["each"].items()}
    out.update(frames=frames, rounds=rounds, seconds=seconds, screen=server.size)
    return out


def probe_web(ctx):
    """The web page in headless Chromium (768x1024, WebGL on its software rasteriser): main-
    thread time per animation frame and frames a second on the main screen, beside a plain
    WebGL page drawing the same main screen (the quads of the game's own, recorded) straight
    to its canvas (bench/web_floor.html), in turns (bench/web_frames.mjs)."""
    site = os.path.join(os.environ.get("QUAVERLY_WEB_BUILD", os.path.join(ROOT, "build-web")),
                        "site")
    if not os.path.exists(os.path.join(site, "quaverly.wasm")):
        return {"skipped": "7: the web page was not measured: no build in %s (./run web)" % site}
    if not shutil.which("node"):
        return {"skipped": "7: the web page was not measured: no Node.js"}
    web = os.path.join(ROOT, "web")
    if not os.path.isdir(os.path.join(web, "node_modules", "playwright-core")):
        subprocess.run(["npm", "ci", "--no-audit", "--no-fund", "--loglevel=error"], cwd=web,
                       check=True)
    seconds, rounds = ctx.runs(5, 3), ctx.runs(5, 1)
    say("bench: the web page in headless Chromium, %d rounds of %d s ..." % (rounds, seconds))
    p = subprocess.run(["node", os.path.join(HERE, "web_frames.mjs"), site, ctx.quads("main"),
                        str(seconds), str(rounds)], capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError("web_frames.mjs failed (exit %d): %s" % (p.returncode, p.stderr[-1500:]))
    r = json_line(p.stdout)
    out = {"seconds": seconds}
    for page in ("game", "floor"):
        for key in ("ms", "fps", "busy"):
            out["%s_%s" % (page, key)] = spread([m[key] for m in r[page]])
    out["ms_per_floor"] = spread([a["ms"] / b["ms"] for a, b in zip(r["game"], r["floor"])])
    return out


# Run in this order; a probe's figures are found under its name.
PROBES = [
    ("micro", probe_micro),
    ("draw", probe_draw),
    ("draw_counted", probe_draw_counted),
    ("tap", probe_tap_to_note),
    ("audio", probe_audio),
    ("classic", probe_classic),
    ("first_frame", probe_first_frame),
    ("first_picture", probe_first_picture),
    ("screenshot", probe_screenshot),
    ("demo", probe_demo),
    ("window", probe_window),
    ("window_timing", probe_window_timing),
    ("web", probe_web),
    ("hour", probe_hour),
    ("counted", probe_counted),
]
