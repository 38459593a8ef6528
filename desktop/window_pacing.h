// Frames on time: between updates the window's loop waits for the next logic step, or for
// input, whichever comes first. A wait in the event queue only keeps whole milliseconds, so
// it stops a little short of the step, and a precise sleep and a short spin cover the rest:
// each frame is drawn at its step time, not up to a millisecond after it.
//
// Drawing takes longer on some frames than on others (the scheduler, the X server, a frame
// with more to draw), and a picture shown as soon as it is drawn reaches the screen
// unevenly. So a stepped frame's picture is held and shown a steady delay after its step
// was due: a delay that nearly every frame's drawing fits in.
#pragma once

#include <array>
#include <cstddef>

class WindowRunner;

/// Waits until runner has something to do (a step is due, a picture is to be shown, a
/// notice expires, or input came) and hands it every event that came meanwhile. With
/// nothing due it sleeps until an event.
void waitForWork(WindowRunner& runner);

/// How long after its step was due a frame's picture is shown: the longest drawing of the
/// last two seconds' frames but one, and a little more. A second long drawing raises it at
/// once; when the long ones are past it comes down a little a frame, so that pictures never
/// jump closer together by more than that. A lone long frame (a board being built) is shown
/// late rather than delaying all the others.
class ShowDelay {
public:
    /// Frames remembered (two seconds at 60 a second).
    static constexpr std::size_t kFrames = 120;
    /// Kept beyond the longest drawing: the wake-up's own lateness on a quiet machine.
    static constexpr double kMargin = 0.0003;
    /// The most it comes down a frame.
    static constexpr double kFall = 0.0001;
    /// Left of a step for the show itself and the wait before the next step.
    static constexpr double kRoom = 0.002;

    /// took: seconds from a frame's step being due until its picture was drawn.
    void drawn(double took);
    /// Seconds after a step is due to show its picture, for steps interval seconds apart.
    double seconds(double interval) const;

private:
    std::array<double, kFrames> took_{};
    std::size_t next_ = 0;
    double delay_ = 0;
};
