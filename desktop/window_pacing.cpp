#include "desktop/window_pacing.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "desktop/window.h"

namespace {

// The part of a wait left to the precise sleep: the event queue's wait keeps whole
// milliseconds and may wake a little late.
constexpr double kFineSeconds = 0.002;
// The last part, spun: a sleeping thread wakes some tens of microseconds late.
constexpr double kSpinSeconds = 0.0002;
// The loop's slice of the CPU: a step's drawing takes a few of them.
constexpr std::uint64_t kSliceNanoseconds = 300000;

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

// The scheduler's request for a fair thread (sched_setattr): sched_runtime is the slice it
// asks for.
struct SchedAttr {
    std::uint32_t size, policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime, deadline, period;
};

// A thread that asks for a short slice is picked ahead of the others when it wakes, as long
// as it has used less than its fair share (the loop sleeps most of each step): it gets no
// more of the CPU than before, only sooner. It may be interrupted sooner too, which a loop
// that runs a millisecond or two a step hardly feels. Any user may ask it of their own
// threads; a kernel that knows no such request keeps its default, as when the call fails.
bool askShortSlice() {
    SchedAttr attr{};
    attr.size = sizeof attr;
    attr.policy = 0;  // SCHED_OTHER
    attr.nice = ::getpriority(PRIO_PROCESS, 0);
    attr.runtime = kSliceNanoseconds;
    return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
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
    static const bool sliceSet = askShortSlice();
    (void)slackSet;
    (void)sliceSet;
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

void ShowDelay::drawn(double took) {
    took_[next_] = std::max(0.0, took);
    next_ = (next_ + 1) % kFrames;
    // The single longest is left out: one frame that built a whole board (its sounds
    // decoded, its sprites made) would otherwise hold every picture of the next seconds back
    // by most of a step. That frame is shown late, once; two long ones set the pace.
    double longest = 0, second = 0;
    for (double t : took_) {
        if (t > longest) {
            second = longest;
            longest = t;
        } else if (t > second) {
            second = t;
        }
    }
    const double wanted = second + kMargin;
    delay_ = wanted >= delay_ ? wanted : std::max(wanted, delay_ - kFall);
}

double ShowDelay::seconds(double interval) const {
    return std::clamp(delay_, 0.0, std::max(0.0, interval - kRoom));
}
