// One launched game driven by automation commands: each command line in, its answer line
// out. Knows nothing of where the lines come from (headless.cpp reads them).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runner/automation_command.h"
#include "runner/automation_events.h"
#include "runner/automation_json.h"
#include "runner/bootstrap.h"
#include "runner/options.h"

namespace eng {
class Renderer;
}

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
    // Each writes its answer's fields after "ok": true, or returns why it failed before
    // writing any (the answer is then "ok": false with that error).
    using Failure = std::optional<std::string>;
    Failure runFrames(const Command& c, JsonWriter& w);
    Failure runTouch(const Command& c, JsonWriter& w);
    Failure runKey(const Command& c, JsonWriter& w);
    Failure runLifecycle(const Command& c, JsonWriter& w);
    Failure runTree(JsonWriter& w);
    Failure runEvents(JsonWriter& w);
    Failure runStore(JsonWriter& w);
    Failure runStoreSet(const Command& c, JsonWriter& w);
    Failure runState(JsonWriter& w);
    Failure runScreenshot(const Command& c, JsonWriter& w);

    EventRecorder events_;
    Startup startup_;
    std::unique_ptr<eng::Renderer> renderer_;  ///< made by the first screenshot, then kept
};

/// {"ok": false, "error": message} as one line.
std::string errorAnswer(const std::string& message);

}  // namespace automation
