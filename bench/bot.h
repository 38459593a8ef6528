// The benchmarks' player: it launches the game the way the desktop runners do, finds buttons
// and tiles by their node names, and taps them in view pixels between frames. It never draws;
// a benchmark that wants pictures draws the running scene itself.
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/scene.h"

class PianoBoard;

namespace bench {

/// Launches the game headless (silent sound, a fresh store file in the temp folder, seeded
/// random source, English) and runs frames until the main screen is the running scene.
/// Returns false (with a line on stderr) when the launch fails.
bool launch(unsigned long long seed);
/// Stops the game and removes the store file.
void shutDown();

/// Name of the running screen's layer ("" when none).
std::string screen();
/// The running screen's layer.
eng::Node* screenLayer();
/// The running board, or nullptr when the running screen is not a mode screen.
PianoBoard* board();

/// The first shown node of that name in the running scene (nullptr when none).
eng::Node* find(const std::string& name);
/// The centre of a node's content in view pixels.
eng::Vec2 viewCentre(const eng::Node* node);

void frames(int n);
/// Runs frames until the named screen runs (at most limit). False when it never came.
bool waitForScreen(const std::string& name, int limit = 240);
/// Touch down and up at once, between frames, as the automation mode's tap does.
void tapView(eng::Vec2 view);
/// Taps the named node's centre. False (and a line on stderr) when it is not there.
bool tap(const std::string& name);
void backKey();

/// An untapped black tile of the running board whose centre shows inside the window, the
/// lowest first; nullptr when none shows.
eng::Node* lowestBlackTile();
/// A plain (white) tile inside the window: tapping it loses.
eng::Node* plainTile();
/// Taps the lowest black tile if one shows. Returns whether it tapped.
bool tapBlackTile();

/// From the main screen (or the mode selection) into a mode by its button's deco tile,
/// e.g. "deco_tile[3]" for Arcade. Returns false when the mode screen did not come.
bool enterMode(const char* decoTile, const char* screenName);
/// On the mode selection screen: opens the rate prompt of the locked Alert button and taps
/// its rate button, which unlocks Alert. False when the prompt did not come.
bool unlockAlert();
/// Launches, unlocks Alert when asked, enters the mode and starts its board with a tap on
/// its lowest black tile. False (already told on stderr) when any step failed.
bool startBoard(unsigned long long seed, const char* decoTile, const char* screenName);
/// Whether the running board's game goes on (no result popup yet, still on its screen).
bool boardRunning(const char* screenName);

}  // namespace bench
