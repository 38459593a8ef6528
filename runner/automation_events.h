// The automation mode's event record: every trace event of the engine and the host bridge,
// stamped with the number and time of the last frame that ran, kept as JSON objects until
// the driver asks for them.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "engine/trace.h"

namespace automation {

class EventRecorder {
public:
    /// Events kept before the oldest are dropped (a driver that never asks for them must
    /// not grow the process without bound).
    static constexpr std::size_t kMaxKept = 100000;

    EventRecorder() = default;
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    /// Becomes the engine's trace sink; uninstall() (or the destructor) removes it.
    void install();
    void uninstall();

    /// While held, events are not recorded (a settings editor's writes are not the game's).
    class Pause {
    public:
        explicit Pause(EventRecorder& r) : r_(r), was_(r.paused_) { r_.paused_ = true; }
        ~Pause() { r_.paused_ = was_; }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        EventRecorder& r_;
        bool was_;
    };

    /// The recorded events, oldest first, each a JSON object's text; the record is emptied.
    std::vector<std::string> take();
    std::size_t size() const { return events_.size(); }

private:
    void record(const char* kind, const std::vector<eng::TraceField>& fields);

    std::deque<std::string> events_;
    bool installed_ = false;
    bool paused_ = false;
    bool warnedFull_ = false;
};

}  // namespace automation
