// The desktop window's timing, on the display DISPLAY names (bench/window_timing.py runs it
// under its own Xvfb):
//   window_timing arcade SECONDS    the game's window loop in Arcade, a bot tapping the black
//                                   tiles: the intervals between the pictures it shows and
//                                   the logic steps a second, as one JSON line
//   window_timing plain FD          a plain SDL window: opens, fills its surface once, shows
//                                   it, writes "shown" to FD, then waits to be killed (the
//                                   floor for the game's launch to its first picture)
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bot.h"
#include "desktop/window.h"
#include "desktop/window_layout.h"
#include "desktop/window_pacing.h"
#include "engine/director.h"
#include "runner/bootstrap.h"
#include "runner/hands.h"

namespace {

double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Returns null when SDL cannot start or the window cannot be made, and the caller reports
// SDL_GetError. The hint is set before the window exists, so that its surface is not backed by a
// texture.
SDL_Window* openWindow(const Options& opts) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    int w = 0, h = 0;
    openingSize(opts.windowWidth, opts.windowHeight, !opts.quietHost, 0, 0, w, h);
    return SDL_CreateWindow("Quaverly", 0, 0, w, h, SDL_WINDOW_RESIZABLE);
}

// Takes its own copy, because sorting must not disturb the caller's order. The index is p times
// the size, rounded down and clamped: of 200 values, 0.99 picks index 198, while 1.0 would give
// 200 and is held to 199, the largest. An empty list yields 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()));
    return v[at];
}

int arcade(double seconds) {
    Options opts;
    // The process id in the name keeps runs side by side from sharing a store; the file is removed
    // at the end.
    opts.storePath = (std::filesystem::temp_directory_path() /
                      ("quaverly_window_timing_" + std::to_string(::getpid()) + ".json"))
                         .string();
    opts.seed = 4;
    opts.language = "en";
    SDL_Window* window = openWindow(opts);
    if (!window) {
        std::fprintf(stderr, "window_timing: no window: %s\n", SDL_GetError());
        return 1;
    }
    Startup game = startGame(opts, AudioOutput::Silent);
    int rc = 0;
    {
        // The enclosing block destroys the runner before stopGame and SDL_DestroyWindow below, as
        // it was built on both the game's app and the window.
        WindowRunner runner(window, game.app, opts);
        // Each step needs the one before it, and the first failure stops the chain. The loop is
        // then skipped through rc, but the cleanup still runs.
        if (!runner.ready() || !bench::waitForScreen("MainScreen") ||
            !bench::enterMode(ModeId::Arcade) || !bench::tapBlackTile()) {
            std::fprintf(stderr, "window_timing: Arcade did not start\n");
            rc = 1;
        }
        std::vector<double> intervals;
        unsigned long long lastPresents = runner.presents();
        unsigned long long firstStep = 0;
        double lastShown = -1, start = -1;
        // The first half second settles the clock after the walk through the menus.
        const double settle = secondsNow() + 0.5;
        std::vector<double> late, drawing;
        while (rc == 0 && !runner.finished()) {
            const double before = secondsNow();
            runner.update();
            const double now = secondsNow();
            // An update may show no picture, so only a changed count marks one.
            if (runner.presents() != lastPresents) {
                lastPresents = runner.presents();
                if (now >= settle) drawing.push_back(now - before);
                if (now >= settle) {
                    // The first picture after settling opens the measured span and gives no
                    // interval, so n pictures give n - 1 intervals. Logic steps are counted from
                    // the same moment.
                    if (start < 0) {
                        start = now;
                        firstStep = eng::Director::instance().frameCount();
                    }
                    if (lastShown >= 0) intervals.push_back(now - lastShown);
                    lastShown = now;
                }
            }
            if (start >= 0 && now - start >= seconds) break;
            if (!bench::boardRunning("Piano_Arcade")) {
                std::fprintf(stderr, "window_timing: the bot lost the Arcade game\n");
                rc = 1;
                break;
            }
            bench::tapBlackTile();
            // The idle time is read before the wait, to fix the moment the loop should wake. The
            // difference afterwards is the oversleep, negative if the wait ended early. A negative
            // idle sets no such moment and is not recorded.
            const double idle = runner.idleSeconds();
            const double due = secondsNow() + idle;
            waitForWork(runner);
            if (idle >= 0 && start >= 0) late.push_back(secondsNow() - due);
        }
        // The rate divides by the time really spent, which runs slightly past the requested
        // seconds.
        const double elapsed = secondsNow() - start;
        const auto steps = eng::Director::instance().frameCount() - firstStep;
        // Everything was gathered in seconds; the report is in milliseconds.
        for (std::vector<double>* v : {&intervals, &late, &drawing})
            for (double& x : *v) x *= 1000;
        if (rc == 0)
            std::printf(
                "{\"intervals\": %zu, \"p50_ms\": %.3f, \"p90_ms\": %.3f, \"p99_ms\": %.3f, "
                "\"max_ms\": %.3f, \"steps_per_s\": %.2f, \"wake_late_p99_ms\": %.3f, "
                "\"draw_p99_ms\": %.3f}\n",
                intervals.size(), percentile(intervals, 0.5), percentile(intervals, 0.9),
                percentile(intervals, 0.99), percentile(intervals, 1.0),
                static_cast<double>(steps) / elapsed, percentile(late, 0.99),
                percentile(drawing, 0.99));
    }
    stopGame();
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::filesystem::remove(opts.storePath);
    return rc;
}

int plain(int fd) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("plain", 0, 0, 768, 1062, SDL_WINDOW_RESIZABLE);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!surface) return 1;
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 40, 160, 90));
    SDL_UpdateWindowSurface(window);
    // Written only after the surface is shown, so the reader's clock covers the picture. The text
    // is exactly 8 bytes, and a shorter write counts as failure.
    if (::write(fd, "shown 0\n", 8) != 8) return 1;
    ::close(fd);
    SDL_Event e;
    // Keeps the window up until a quit event or a failed wait.
    while (SDL_WaitEvent(&e))
        if (e.type == SDL_QUIT) break;
    SDL_Quit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a second argument the mode stays empty and falls through to the usage text.
    const std::string mode = argc > 2 ? argv[1] : "";
    if (mode == "arcade") return arcade(std::atof(argv[2]));
    if (mode == "plain") return plain(std::atoi(argv[2]));
    std::fprintf(stderr, "usage: window_timing arcade SECONDS | plain FD\n");
    return 2;
}
