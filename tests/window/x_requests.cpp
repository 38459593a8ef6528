// Requests the X server refuses, for the window tests. Xlib's header is kept to this file:
// its macros (None, Status, Bool...) would clash with the game's names and with GoogleTest.
#include "x_requests.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool destroyAWindowThatIsNotThere(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    // No client is given ids this high: the server answers BadWindow.
    XDestroyWindow(display, static_cast<Window>(0x1fffffff));
    XSync(display, False);
    return true;
}
