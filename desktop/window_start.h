// Opening the window: whether the display the environment names can show one, and the line
// a caller waiting for the game (a test, a launcher) reads once its window shows a picture.
#pragma once

#include <SDL.h>

#include <string>

/// The exit status when the environment names a display but no window can open there.
/// `./run play` plays the demo then, as it does without a display.
constexpr int kNoWindowStatus = 3;

/// Whether the environment names a display (X or Wayland), or asks SDL for a video driver.
bool displayNamed();

/// The displays the environment names, for messages: "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0",
/// both joined by " and ", or "no display".
std::string displayDescription();

/// After SDL's video start-up: "" when the driver shows windows to someone, or why not. A
/// driver the player asked for (SDL_VIDEODRIVER) is the player's choice; SDL's own fallback
/// to a driver that shows nothing (offscreen, dummy) means the display could not be reached.
std::string invisibleDriverReason();

/// Writes "shown ID\n" to fd (ID: the X window, 0 elsewhere) and closes it. A reader that
/// has gone away is logged, not fatal.
void reportShown(int fd, SDL_Window* window);

/// Xlib's own answer to a protocol error the server sends back (a request on a window that
/// has just gone, say) is to print it and end the process with status 1, whatever the game
/// was doing, its own shutdown included. On X this makes it one "WINDOW:" log line instead,
/// and the game goes on. Call before video start-up: SDL's video keeps the handler it finds
/// then and puts it back as it stops, so one set later would be gone for the errors that
/// arrive while SDL closes its connections. Other drivers never call it.
void logXErrors();
/// Whether the handler logXErrors puts in is the one in place now.
bool xErrorsAreLogged();
