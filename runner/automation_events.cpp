/*
 * Turns trace callbacks into JSON text and queues them until they are collected. install()
 * registers a callback that feeds record(), which stamps and serialises each event; take() hands
 * over the queue and starts afresh. The callback holds a bare pointer to the recorder, so it has
 * to be removed before the object goes, which the destructor sees to.
 */
#include "runner/automation_events.h"

#include <cstdio>
#include <iterator>
#include <type_traits>
#include <variant>

#include "runner/automation_json.h"
#include "engine/director.h"
#include "engine/trace.h"

namespace automation {

EventRecorder::~EventRecorder() { uninstall(); }

void EventRecorder::install() {
    eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
        record(kind, fields);
    });
    installed_ = true;
}

void EventRecorder::uninstall() {
    // A recorder that was not installed must not clear a sink set by someone else.
    if (!installed_) return;
    eng::setTraceSink(nullptr);
    installed_ = false;
}

void EventRecorder::record(const char* kind, const std::vector<eng::TraceField>& fields) {
    // Events that arrive during a pause are dropped, not kept for later.
    if (paused_) return;
    const eng::Director& d = eng::Director::instance();

    rapidjson::StringBuffer buf;
    JsonWriter w(buf);
    w.StartObject();
    w.Key("frame");
    w.Uint64(d.frameCount());
    w.Key("time");
    writeDouble(w, d.totalTime());
    w.Key("kind");
    writeText(w, kind ? kind : "");
    // The fields join frame, time and kind on the same level, so a field key should differ from
    // those three.
    for (const eng::TraceField& f : fields) {
        writeText(w, f.key ? f.key : "");
        std::visit(
            [&w](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>) {
                    w.Null();
                } else if constexpr (std::is_same_v<T, bool>) {
                    w.Bool(v);
                } else if constexpr (std::is_same_v<T, long long>) {
                    w.Int64(v);
                } else if constexpr (std::is_same_v<T, double>) {
                    writeNumber(w, v);
                } else if constexpr (std::is_same_v<T, std::string>) {
                    writeText(w, v);
                } else {
                    // A type newly added to the variant lands here unless it gets its own branch.
                    w.StartArray();
                    for (double x : v) writeNumber(w, x);
                    w.EndArray();
                }
            },
            f.value);
    }
    w.EndObject();

    // Makes room before adding: at 100000 entries one leaves and one enters, so the limit is not
    // exceeded.
    if (events_.size() >= kMaxKept) {
        events_.pop_front();
        if (!warnedFull_) {
            // Straight to standard error: a log line would itself be traced.
            std::fprintf(stderr, "AUTOMATION: more than %zu events unread; dropping the oldest\n",
                         kMaxKept);
            warnedFull_ = true;
        }
    }
    events_.emplace_back(buf.GetString(), buf.GetSize());
}

std::vector<std::string> EventRecorder::take() {
    std::vector<std::string> out(std::make_move_iterator(events_.begin()),
                                 std::make_move_iterator(events_.end()));
    events_.clear();
    // Rearms the warning, so an overflow is reported once per unread stretch.
    warnedFull_ = false;
    return out;
}

}  // namespace automation
