// Frames on time: between updates the window's loop waits for the next logic step, or for
// input, whichever comes first. A wait in the event queue only keeps whole milliseconds, so
// it stops a little short of the step, and a precise sleep and a short spin cover the rest:
// each frame is drawn at its step time, not up to a millisecond after it.
#pragma once

#include "desktop/window.h"

/// Waits until runner has something to do (a step is due, a notice expires, or input came)
/// and hands it every event that came meanwhile. With nothing due it sleeps until an event.
void waitForWork(WindowRunner& runner);
