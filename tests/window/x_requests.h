#pragma once

#include <SDL.h>

/// Asks the X server of window's display to destroy a window that does not exist and waits
/// for its answer, an error. False when the window is not on X.
bool destroyAWindowThatIsNotThere(SDL_Window* window);
