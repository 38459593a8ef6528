// Captures what the host bridge leaves behind: engine log lines and "host" trace events.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/log.h"
#include "engine/trace.h"

// Takes over the engine's log and trace sinks for as long as a HostCapture lives, keeping each log
// line and turning each trace event of kind "host" into a HostEvent for tests to compare.
struct HostEvent {
    std::string cls;
    std::string method;
    std::string signature;
    std::vector<double> args;
    bool found = false;
};

class HostCapture {
public:
    HostCapture() {
        eng::setLogSink([this](const std::string& line) { lines.push_back(line); });
        eng::setTraceSink([this](const char* kind, const std::vector<eng::TraceField>& fields) {
            if (std::string(kind) == "host") events.push_back(toEvent(fields));
        });
    }
    // Both sinks hold this object's address, so they must be removed before it goes.
    ~HostCapture() {
        eng::setLogSink(nullptr);
        eng::setTraceSink(nullptr);
    }
    // The sinks would still write to the first object, and a copy's destructor would remove them
    // early.
    HostCapture(const HostCapture&) = delete;
    HostCapture& operator=(const HostCapture&) = delete;

    void clear() {
        lines.clear();
        events.clear();
    }

    std::vector<std::string> lines;
    std::vector<HostEvent> events;

private:
    // Absent keys leave their defaults and unknown keys are passed over. A known key holding
    // another type makes std::get throw.
    static HostEvent toEvent(const std::vector<eng::TraceField>& fields) {
        HostEvent e;
        for (const eng::TraceField& f : fields) {
            const std::string key = f.key;
            if (key == "class") e.cls = std::get<std::string>(f.value);
            if (key == "method") e.method = std::get<std::string>(f.value);
            if (key == "signature") e.signature = std::get<std::string>(f.value);
            if (key == "args") e.args = std::get<std::vector<double>>(f.value);
            if (key == "found") e.found = std::get<bool>(f.value);
        }
        return e;
    }
};
