// The engine log: formats one line, sends it to the sink (standard error by default) and
// to the trace.
#include "engine/log.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/trace.h"

namespace eng {
namespace {
std::function<void(const std::string&)>& logSink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void setLogSink(std::function<void(const std::string&)> s) { logSink() = std::move(s); }

void log(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        line.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(args);

    if (logSink()) {
        logSink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    trace("log", {{"text", line}});
}

}  // namespace eng
