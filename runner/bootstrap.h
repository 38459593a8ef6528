// The start-up every desktop runner shares (window, headless, demo): from the command-line
// options it prepares the engine as a phone's platform would (asset folder, settings store,
// device language, random source, window view, host activity, sound output), then creates
// the application and launches it.
//
// The window view is the platform's: it is given to the director before the launch, named
// "Quaverly" and sized to --window, so the application's launch finds a view and keeps it,
// as it does on a device whose view exists before the game starts.
#pragma once

#include <string>

#include "engine/application.h"
#include "runner/options.h"

enum class AudioOutput {
    Silent,     ///< headless and demo runs: calls are recorded, nothing is heard
    SoundCard,  ///< the window: SDL_mixer on the default device (silent if none opens)
};

struct Startup {
    std::string assetRoot;            ///< absolute asset folder in use
    std::string storePath;            ///< settings-store file in use
    eng::Application* app = nullptr;  ///< the process's application (never deleted)
    bool launched = false;            ///< what onLaunch returned
};

/// --assets, else the build's asset folder (QUAVERLY_ASSET_DIR) when it exists, else
/// <folder of the executable>/assets. Absolute.
std::string resolveAssetRoot(const Options& opts);

/// --store, else $XDG_DATA_HOME/quaverly/settings.json (an absolute XDG_DATA_HOME only),
/// else $HOME/.local/share/quaverly/settings.json, else ./quaverly-settings.json.
std::string resolveStorePath(const Options& opts);

/// Prepares the engine from opts and launches the game. On return the first scene is
/// pending: it becomes the running scene with the first Director::stepFrame(), which is
/// the caller's (each runner drives its own frames). A trace sink installed before the
/// call sees the launch's own events (store writes, music, host calls).
Startup startGame(const Options& opts, AudioOutput audio);

/// Tears down what startGame set up that would otherwise outlive main: the scenes (their
/// destructors run now, not during static destruction), the settings store's lock and the
/// sound output.
void stopGame();
