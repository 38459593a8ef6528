// The headless automation mode: the game launched as on a device, then driven by JSON
// command lines (standard input or --script FILE), one answer line per command on standard
// output and nothing else there. docs/automation.md is the protocol.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "desktop/automation_command.h"
#include "desktop/automation_events.h"
#include "desktop/bootstrap.h"
#include "desktop/options.h"

namespace eng {
class Renderer;
}

/// Runs the mode until quit or the end of input. Returns the process exit code.
int runHeadless(const Options& opts);

namespace automation {

/// One launched game and the commands run on it.
class Session {
public:
    /// Records events from before the launch on, launches, and runs the first frame.
    explicit Session(const Options& opts);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The answer line (without line feed) to one command line. quit is set by "quit".
    std::string answer(std::string_view line, bool& quit);

private:
    EventRecorder events_;
    Startup startup_;
    std::unique_ptr<eng::Renderer> renderer_;
};

}  // namespace automation
