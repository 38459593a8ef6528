// The quaverly binary: a window to play in, the headless automation mode, or the demo.
#include <cstdio>

#include "desktop/demo.h"
#include "desktop/headless.h"
#include "desktop/options.h"
#include "desktop/window.h"

int main(int argc, char** argv) {
    std::optional<Options> opts = parseOptions(argc, argv);
    if (!opts) return 2;
    if (opts->help) {
        std::fputs(optionsUsage(), stdout);
        return 0;
    }
    if (opts->headless) return runHeadless(*opts);
    if (!opts->demoDir.empty()) return runDemo(*opts);
    return runWindow(*opts);
}
