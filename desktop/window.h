// The desktop window: the game in a resizable portrait window, the design area stretched
// over it, the mouse and touches as touches, Escape / Backspace as the back key, and the
// built-in host's notices shown for a moment at the top.
#pragma once

#include "runner/options.h"

/// Plays until the window is closed. Without a display it plays the demo into
/// ./quaverly-demo instead. Returns the process exit code.
int runWindow(const Options& opts);
