// The demo: a bot plays through the menus and one game of each mode headless, and a PNG of
// every screen it passes and every result popup it reaches is written into a folder.
#pragma once

#include "runner/options.h"

/// Plays the demo into opts.demoDir (created when missing). Returns the process exit code:
/// 0 when every picture was written.
int runDemo(const Options& opts);
