/*
 * Turns uneven display time into fixed game steps: stepsDue banks the time passed, pays out whole
 * intervals and keeps the remainder for the next call.
 */
#include "runner/frame_clock.h"

#include "engine/assert.h"
#include "engine/director.h"

int FrameClock::stepsDue(double now, double interval) {
    ENG_ASSERT(interval > 0 && "a step takes time, or the loop below would never end");
    ENG_ASSERT(now >= last_ && "now comes from a steady clock");
    pending_ += now - last_;
    last_ = now;
    int steps = 0;
    while (pending_ >= interval && steps < kMaxSteps) {
        pending_ -= interval;
        ++steps;
    }
    // With an interval of 0.25, 0.625 s gives 2 steps and keeps 0.125; 2 s gives 5 steps and drops
    // the 0.75 left.
    if (pending_ >= interval) pending_ = 0;
    ENG_ASSERT(pending_ >= 0 && pending_ < interval && "what is left is less than a step");
    return steps;
}

double FrameClock::untilNextStep(double now, double interval) const {
    ENG_ASSERT(interval > 0 && "a step takes time");
    const double left = interval - pending_ - (now - last_);
    return left > 0 ? left : 0;
}

double directorFrameInterval() {
    const double interval = eng::Director::instance().getFrameInterval();
    // Keeps stepsDue's precondition of a positive interval.
    return interval > 0 ? interval : 1.0 / 60;
}

int runDueFrames(FrameClock& clock, double now) {
    const int steps = clock.stepsDue(now, directorFrameInterval());
    for (int i = 0; i < steps; ++i) eng::Director::instance().stepFrame();
    return steps;
}
