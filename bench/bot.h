// The benchmarks' player: it launches the game the way the desktop runners do and walks the
// menus into a running board with the runner's hands (runner/hands.h). It never draws; a
// benchmark that wants pictures draws the running scene itself.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/scene.h"
#include "game/mode_id.h"

class PianoBoard;

namespace bench {

/// Launches the game headless (silent sound, a fresh store file in the temp folder, seeded
/// random source, English) and runs frames until the main screen is the running scene.
/// Returns false (with a line on stderr) when the launch fails.
bool launch(unsigned long long seed);
/// Stops the game and removes the store file.
void shutDown();

/// Runs frames until the named screen runs (at most limit). False when it never came.
bool waitForScreen(const std::string& name, int limit = 240);
/// Taps the named node's centre. False (and a line on stderr) when it is not there.
bool tap(const std::string& name);
/// Taps the lowest black tile if one shows. Returns whether it tapped.
bool tapBlackTile();

/// From the main screen (or the mode selection) into a mode (hands::enterMode), then the
/// board's second without input. Returns false when the mode screen did not come.
bool enterMode(ModeId mode);
/// On the mode selection screen: opens the rate prompt of the locked Alert button and taps
/// its rate button, which unlocks Alert. False when the prompt did not come.
bool unlockAlert();
/// Launches, unlocks Alert when asked, enters the mode and starts its board with a tap on
/// its lowest black tile. False (already told on stderr) when any step failed.
bool startBoard(unsigned long long seed, ModeId mode);
/// Whether the running board's game goes on (no result popup yet, still on its screen).
bool boardRunning(const char* screenName);

}  // namespace bench
