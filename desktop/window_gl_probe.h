// Which GL the display has, asked of a helper process (this program with --probe-gl), so
// the window's first picture never waits the tens of milliseconds a GL context takes to
// make: the window draws in software meanwhile and moves to the GPU if the answer is one.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

class GlProbe {
public:
    GlProbe() = default;
    /// A helper still running is ended.
    ~GlProbe();
    GlProbe(const GlProbe&) = delete;
    GlProbe& operator=(const GlProbe&) = delete;

    /// Starts the helper. False (logged) when it cannot; the window then stays in software.
    bool start();
    /// Nothing while the helper has not answered; then the GL renderer's name once ("" when
    /// there is no GL, or the helper failed).
    std::optional<std::string> poll();

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string said_;
};

/// --probe-gl: prints the display's GL renderer name (an empty line without a GL) and
/// returns the exit status.
int printGlRenderer();
