// One launched game driven by automation commands: each command line in, its answer line
// out. Knows nothing of where the lines come from (headless.cpp reads them).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/bootstrap.h"
#include "runner/options.h"

namespace automation {

class Session {
public:
    /// Records events from before the launch on, launches, and runs the first frame, so the
    /// first screen is the running scene before the first command.
    explicit Session(const Options& opts);
    /// The same with sound through the given output (a web page plays on the sound card).
    Session(const Options& opts, AudioOutput audio);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// The answer line (without line feed) to one command line. quit is set by "quit".
    std::string answer(std::string_view line, bool& quit);

private:
    struct Impl;  // the commands, the event record and the renderer (automation_session.cpp)
    std::unique_ptr<Impl> impl_;
};

/// {"ok": false, "error": message} as one line.
std::string errorAnswer(const std::string& message);

}  // namespace automation
