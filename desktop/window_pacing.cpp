#include "desktop/window_pacing.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <time.h>

#include <cmath>

namespace {

// The part of a wait left to the precise sleep: the event queue's wait keeps whole
// milliseconds and may wake a little late.
constexpr double kFineSeconds = 0.002;
// The last part, spun: a sleeping thread wakes some tens of microseconds late.
constexpr double kSpinSeconds = 0.0002;

double secondsNow() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

void sleepSeconds(double s) {
    if (s <= 0) return;
    timespec t{static_cast<time_t>(s), static_cast<long>((s - std::floor(s)) * 1e9)};
    while (::nanosleep(&t, &t) != 0) {
    }
}

void handleQueued(WindowRunner& runner) {
    SDL_Event e;
    while (!runner.finished() && SDL_PollEvent(&e)) runner.handle(e);
}

}  // namespace

void waitForWork(WindowRunner& runner) {
    // The kernel may let a sleep run 50 microseconds over by default; a frame's wake-up
    // wants it to the microsecond.
    static const bool slackSet = ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0) == 0;
    (void)slackSet;
    const double idle = runner.idleSeconds();
    SDL_Event e;
    if (idle < 0) {
        if (SDL_WaitEvent(&e) == 1) {
            runner.handle(e);
            handleQueued(runner);
        }
        return;
    }
    const double due = secondsNow() + idle;
    const int coarseMs = static_cast<int>(std::floor((idle - kFineSeconds) * 1000));
    if (coarseMs >= 1 && SDL_WaitEventTimeout(&e, coarseMs) == 1) {
        runner.handle(e);
        handleQueued(runner);
        return;
    }
    sleepSeconds(due - kSpinSeconds - secondsNow());
    while (secondsNow() < due) {
    }
    handleQueued(runner);
}
