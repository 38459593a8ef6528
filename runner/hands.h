// The player's hands, for every program and test that plays the running game in process
// (the demo, the bench's bot, the reliability harness, the screen tests): find a node by its
// name, tap its centre in view pixels, press keys, run frames, wait for a screen, and pick
// tiles off the running board as a player reads them. A tap is down and up at once, between
// frames, as the automation mode's tap is (the screen tests count frames around it); a
// caller may hold the finger down for frames, as a person's tap lasts.
#pragma once

#include <functional>
#include <string>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/types.h"
#include "game/mode_id.h"

class PianoBoard;

namespace hands {

/// Name of the running screen ("" when none).
std::string screen();
/// The running board, or nullptr when the running screen is not a mode screen.
PianoBoard* board();
/// The first node of that name in the running scene, depth first, that shows (it and every
/// ancestor visible); nullptr when none.
eng::Node* find(const std::string& name);
/// The centre of a node's content in view pixels (origin top-left).
eng::Vec2 viewCentre(const eng::Node& node);
/// Whether a view point lies inside the window.
bool insideWindow(eng::Vec2 view);

/// Runs n frames; returns how many ran (none while the game is in the background).
int frames(int n);
/// Runs frames until done holds, at most limit. False when it never did.
bool waitFor(const std::function<bool()>& done, int limit = 240);
/// Runs frames until the named screen runs, at most limit. False when it never came.
bool waitForScreen(const std::string& name, int limit = 240);

/// One touch event at a view point, now, between frames. Returns whether it was delivered.
bool touch(eng::TouchPhase phase, eng::Vec2 view);
/// Touch down at a view point, heldFrames frames with the finger down, then up. Returns
/// whether the down was delivered.
bool tapView(eng::Vec2 view, int heldFrames = 0);
/// Taps the named node's centre. False when no such node shows or the down was not
/// delivered.
bool tap(const std::string& name);
/// Presses and releases a key. Returns whether the press was delivered.
bool key(eng::KeyCode code);

/// How a caller walks the menus: frames to let each menu screen settle before its tap, how
/// long the finger rests, and frames after each tap.
struct Pace {
    int settleFrames = 0;
    int heldFrames = 0;
    int framesAfterTap = 0;
};
/// The name of the screen that runs a mode's board.
const char* screenOf(ModeId mode);
/// From the main screen or the mode selection into a mode, as a player goes: play, the
/// mode's button and, for Classic picture, its first picture once the pictures have flown
/// in; then frames until the mode's screen runs. False when a screen did not come (a locked
/// Alert opens the rate prompt instead), or when the game is on neither menu screen.
bool enterMode(ModeId mode, const Pace& pace = {});

/// The running board's lowest untapped black tile whose centre shows inside the window (the
/// first of the board's order on a tie); nullptr when none shows.
eng::Node* lowestBlackTile();
/// The running board's first tile inside the window that is neither black nor a finish
/// tile: tapping it loses. (In the picture mode such tiles are see-through, but they are
/// there.)
eng::Node* plainTile();

}  // namespace hands
