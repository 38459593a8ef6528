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
    /// After a stepsDue that ran steps: when the last of them was due (now, when a stall
    /// was dropped).
    double lastStepDue() const { return last_ - pending_; }
    /// Seconds from now until the next step is due; 0 when one is due already.
    double untilNextStep(double now, double interval) const;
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

/// The director's frame interval, a 60th of a second when it has none.
double directorFrameInterval();

/// Runs the director's frames due by now, at its frame interval; returns how many ran.
int runDueFrames(FrameClock& clock, double now);
