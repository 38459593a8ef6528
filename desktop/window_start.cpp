#include "desktop/window_start.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/log.h"

namespace {

const char* nonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

int logXError(Display* display, XErrorEvent* e) {
    // No request may be made from here: the text comes from Xlib's own tables.
    char what[128] = "";
    XGetErrorText(display, e->error_code, what, sizeof what);
    eng::log("WINDOW: the X server refused request %d.%d (%s, serial %lu); the game goes on",
             e->request_code, e->minor_code, what, e->serial);
    return 0;
}

}  // namespace

void logXErrors() {
    // Only Xlib's connections ever call it, so it is harmless on any other driver.
    XSetErrorHandler(logXError);
}

bool xErrorsAreLogged() {
    // Xlib tells which handler is in place only by replacing it: it is put straight back.
    const XErrorHandler now = XSetErrorHandler(nullptr);
    XSetErrorHandler(now);
    return now == logXError;
}

bool displayNamed() {
    // An explicit driver choice (offscreen, kmsdrm, ...) is SDL's to judge.
    return nonEmptyEnv("SDL_VIDEODRIVER") || nonEmptyEnv("DISPLAY") ||
           nonEmptyEnv("WAYLAND_DISPLAY");
}

std::string displayDescription() {
    std::string out;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = nonEmptyEnv(name);
        if (!v) continue;
        if (!out.empty()) out += " and ";
        out += std::string(name) + "=" + v;
    }
    return out.empty() ? "no display" : out;
}

std::string invisibleDriverReason() {
    if (nonEmptyEnv("SDL_VIDEODRIVER")) return "";
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return "SDL started no video driver";
    // "evdev" is the dummy driver with console input.
    for (const char* nobody : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, nobody) == 0)
            return std::string("SDL could not reach it and fell back to its ") + driver +
                   " driver, which no one sees";
    return "";
}

void reportShown(int fd, SDL_Window* window) {
    unsigned long id = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        id = static_cast<unsigned long>(info.info.x11.window);
    char line[48];
    const int n = std::snprintf(line, sizeof line, "shown %lu\n", id);
    // A reader that closed its end must not end the game with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    ssize_t wrote;
    do {
        wrote = ::write(fd, line, static_cast<size_t>(n));
    } while (wrote < 0 && errno == EINTR);
    if (wrote != n)
        eng::log("WINDOW: could not report the shown window on descriptor %d (%s)", fd,
                 wrote < 0 ? std::strerror(errno) : "short write");
    ::close(fd);
}
