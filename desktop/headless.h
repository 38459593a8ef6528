// The headless automation mode: the game launched as on a device, then driven by JSON
// command lines (standard input or --script FILE), one answer line per command on standard
// output and nothing else there. docs/automation.md is the protocol.
#pragma once

#include "runner/options.h"

/// Runs the mode until quit or the end of input. Returns the process exit code: 0, or 1
/// when the script file cannot be opened or standard output cannot be set up.
int runHeadless(const Options& opts);
