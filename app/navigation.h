// Where the screens are built and how the game moves from one to the next. A screen reaches a
// screen of another folder only through here: game/ never includes menus/, and the menus
// name a mode only by its ModeId (game/mode_id.h). A new screen: declare its factory below,
// define it beside the screen's class, and leave for it with goTo. A new mode needs nothing
// here: a ModeId and a row of game/mode_rules.h.
#pragma once

#include <functional>
#include <memory>

#include "engine/scene.h"

enum class ModeId;  // game/mode_id.h (app/ does not include game/)

using SceneFactory = std::unique_ptr<eng::Scene> (*)();

namespace nav {

// --- the screen factories (null when the screen could not be built) ----------------------
/// The title screen: play, sound, rate, more apps (menus/main_screen.cpp).
std::unique_ptr<eng::Scene> mainScreen();
/// The mode selection, six two-tile buttons (menus/main_level_screen.cpp).
std::unique_ptr<eng::Scene> modeScreen();
/// The choice of the picture behind the Classic picture board (menus/piano_bg_level_screen.cpp).
std::unique_ptr<eng::Scene> pictureScreen();
/// A new board of the mode (game/mode_rules.cpp).
std::unique_ptr<eng::Scene> gameScreen(ModeId mode);

/// Builds the next screen, which replaces the running scene from the next frame on. A screen
/// that failed to build leaves the current one running, with input on again and one log line.
/// One screen per event: from the moment a screen is asked for until it runs, a further
/// goTo builds nothing (several handlers may answer one key or touch) and logs one line.
void goTo(const std::function<std::unique_ptr<eng::Scene>()>& build);

}  // namespace nav
