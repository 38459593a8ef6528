// The event record: engine subsystems (and the host bridge) report what the game asked of
// the platform as named kinds with fields. The automation mode installs a sink that stamps
// and keeps them. With no sink a trace still builds its fields at the call (texts included)
// before it finds nothing to hand them to.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace eng {

using TraceValue =
    std::variant<std::nullptr_t, bool, long long, double, std::string, std::vector<double>>;
struct TraceField {
    const char* key;
    TraceValue value;
};
using TraceSink = std::function<void(const char* kind, const std::vector<TraceField>& fields)>;

void setTraceSink(TraceSink sink);
bool hasTraceSink();
void trace(const char* kind, std::initializer_list<TraceField> fields);

}  // namespace eng
