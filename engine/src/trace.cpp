// The event record's single sink.
#include "engine/trace.h"

namespace eng {
namespace {
// Keeps the one sink in a function-local static, built on first use; trace copies its fields into
// a vector only when a sink is set.
TraceSink& sink() {
    static TraceSink s;
    return s;
}
}  // namespace

void setTraceSink(TraceSink s) { sink() = std::move(s); }
bool hasTraceSink() { return static_cast<bool>(sink()); }

void trace(const char* kind, std::initializer_list<TraceField> fields) {
    TraceSink& s = sink();
    if (!s) return;
    std::vector<TraceField> v(fields);
    s(kind, v);
}

}  // namespace eng
