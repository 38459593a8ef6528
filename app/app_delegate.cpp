#include "app/app_delegate.h"

#include "app/navigation.h"
#include "app/shared_state.h"
#include "app/window_fit.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/scene.h"
#include "engine/settings.h"

namespace {

constexpr const char* kViewName = "Quaverly";
constexpr float kFrameInterval = 1.0f / 60;
// Between the tiles and under the board: plainly none of the tiles' colours (white, black,
// red, yellow, green, grey), light enough to part two black tiles, dark enough to part two
// white ones.
constexpr eng::Color3B kSlate{88, 98, 128};
// Sharper copies of the board pictures, for windows that show them larger than their files.
constexpr const char* kSharperImages = "hd";
constexpr const char* kMusic = "Valentine.mp3";
constexpr float kMusicVolume = 0.5f;

// The first-launch defaults, in the order they are written: the marker first, then the
// best times (from 100 s, so that the first finished Classic game counts as a best) and the
// best scores (from 0).
struct StoredDefault {
    const char* key;
    bool isFloat;
    float value;
};
constexpr StoredDefault kDefaults[] = {
    {keys::kFirstLaunch, false, 1}, {keys::kClassicBest, true, 100.0f},
    {keys::kArcadeBest, false, 0},  {keys::kTimeBest, false, 0},
    {keys::kAlertBest, false, 0},   {keys::kClassicPictureBest, true, 100.0f},
};

// A default goes only where the store has nothing under its key: a marker of another
// value or shape, or a launch killed halfway through the defaults, must not cost the
// player a best kept beside it. An empty store gets all six, in order, each flushed.
void writeMissingDefaults(eng::SettingsStore& store) {
    for (const StoredDefault& d : kDefaults) {
        if (store.has(d.key)) continue;
        if (d.isFloat)
            store.setFloat(d.key, d.value);
        else
            store.setInteger(d.key, static_cast<int>(d.value));
        store.flush();
    }
}

}  // namespace

void setUpDesignView(eng::View& view) {
    view.setDesignResolutionSize(fit::kDesignSize.width, fit::kDesignSize.height,
                                 eng::ResolutionPolicy::ExactFit);
    view.setClearColor(kSlate);
}

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

bool AppDelegate::onLaunch() {
    eng::Director& director = eng::Director::instance();
    if (!director.getView()) director.setView(eng::View::create(kViewName));
    director.setFrameInterval(kFrameInterval);
    setUpDesignView(*director.getView());
    eng::FileUtils::instance().setSharperImageFolder(kSharperImages);

    eng::AudioEngine& audio = eng::AudioEngine::instance();
    audio.playBackgroundMusic(kMusic, true);
    audio.setBackgroundMusicVolume(kMusicVolume);
    // The menus' button sounds, decoded before the first button can be tapped (the boards
    // decode their notes when they are built).
    audio.preloadEffect("Tap sound.mp3");
    audio.preloadEffect("clicksound.mp3");

    writeMissingDefaults(eng::SettingsStore::instance());

    director.runWithScene(nav::mainScreen());
    return true;
}

void AppDelegate::onBackground() { eng::Director::instance().stopAnimation(); }

void AppDelegate::onForeground() { eng::Director::instance().startAnimation(); }
