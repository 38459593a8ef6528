// The engine log: one plain line per call, to standard error and to the trace (kind "log").
#pragma once

#include <functional>
#include <string>

namespace eng {

/// printf-style; the line is written without a trailing newline of its own.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
/// Replaces where lines go besides the trace (default: standard error). nullptr restores it.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace eng
