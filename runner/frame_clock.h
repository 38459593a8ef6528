// Fixed-step logic for the programs that draw when their display asks (the window, the
// page): real time accumulates, and the game runs as many frame-interval steps as it calls
// for, at most kMaxSteps per call, so a stall is skipped rather than replayed.
#pragma once

class FrameClock {
public:
    static constexpr int kMaxSteps = 5;

    /// now: seconds on any steady clock.
    explicit FrameClock(double now) : last_(now) {}

    /// The steps of interval seconds due by now since the last call, at most kMaxSteps.
    /// Whatever is left of a longer stall is dropped.
    int stepsDue(double now, double interval);
    /// The time until now does not count (the game was in the background, or its clock is
    /// driven by hand).
    void hold(double now) { last_ = now; }
    /// As hold, and the part of a step already due is dropped too (back from hiding).
    void restart(double now) {
        last_ = now;
        pending_ = 0;
    }

private:
    double last_;
    double pending_ = 0;
};

/// Runs the director's frames due by now, at its frame interval (a 60th of a second when it
/// has none); returns how many ran.
int runDueFrames(FrameClock& clock, double now);
