/*
 * Turns elapsed real time into a whole number of fixed steps and carries the unused part of a step
 * over to the next call.
 */
#include "runner/frame_clock.h"

#include "engine/director.h"

int FrameClock::stepsDue(double now, double interval) {
    pending_ += now - last_;
    last_ = now;
    int steps = 0;
    while (pending_ >= interval && steps < kMaxSteps) {
        pending_ -= interval;
        ++steps;
    }
    // With an interval of 0.125 s and 1 s elapsed, five steps use 0.625 s and the remaining 0.375
    // s is dropped.
    if (pending_ >= interval) pending_ = 0;
    return steps;
}

int runDueFrames(FrameClock& clock, double now) {
    eng::Director& director = eng::Director::instance();
    const double interval = director.getFrameInterval() > 0 ? director.getFrameInterval() : 1.0 / 60;
    const int steps = clock.stepsDue(now, interval);
    for (int i = 0; i < steps; ++i) director.stepFrame();
    return steps;
}
