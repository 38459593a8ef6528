// The quaverly binary: a window to play in, the headless automation mode, or the demo.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "desktop/demo.h"
#include "desktop/headless.h"
#include "desktop/window.h"
#include "desktop/window_gl_probe.h"
#include "runner/options.h"

namespace {

// A standard stream the caller left closed would go to the first file the game opens: the
// store read as commands, log lines sent among the answers. Each gets /dev/null instead.
void openClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardStreams();
    std::optional<Options> opts = parseOptions(argc, argv);
    if (!opts) return 2;
    if (opts->help) {
        std::fputs(optionsUsage(), stdout);
        return 0;
    }
    if (opts->probeGl) return printGlRenderer();
    if (opts->headless) return runHeadless(*opts);
    if (!opts->demoDir.empty()) return runDemo(*opts);
    return runWindow(*opts);
}
