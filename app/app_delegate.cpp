#include "app/app_delegate.h"

#include "app/shared_state.h"
#include "engine/audio.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "menus/main_screen.h"

namespace {

constexpr const char* kViewName = "Quaverly";
constexpr float kFrameInterval = 1.0f / 60;
// Every screen places its nodes in this portrait design area, stretched over the window.
constexpr float kDesignWidth = 768;
constexpr float kDesignHeight = 1024;
constexpr const char* kMusic = "Valentine.mp3";
constexpr float kMusicVolume = 0.5f;

// The best times start at 100 s so that the first finished Classic game counts as a best;
// the best scores start at 0. Written in this order, "temp" first.
void writeFirstLaunchDefaults(eng::SettingsStore& store) {
    store.setInteger(keys::kFirstLaunch, 1);
    store.flush();
    store.setFloat(keys::kClassicBest, 100.0f);
    store.flush();
    store.setInteger(keys::kArcadeBest, 0);
    store.flush();
    store.setInteger(keys::kTimeBest, 0);
    store.flush();
    store.setInteger(keys::kAlertBest, 0);
    store.flush();
    store.setFloat(keys::kClassicPictureBest, 100.0f);
    store.flush();
}

}  // namespace

AppDelegate::AppDelegate() = default;
AppDelegate::~AppDelegate() = default;

eng::SurfaceAttributes AppDelegate::surfaceAttributes() {
    eng::SurfaceAttributes a;
    a.red = 8;
    a.green = 8;
    a.blue = 8;
    a.alpha = 8;
    a.depth = 24;
    a.stencil = 8;
    return a;
}

bool AppDelegate::onLaunch() {
    eng::Director& director = eng::Director::instance();
    if (!director.getView()) director.setView(eng::View::create(kViewName));
    director.setDisplayStats(false);
    director.setFrameInterval(kFrameInterval);
    director.getView()->setDesignResolutionSize(kDesignWidth, kDesignHeight,
                                                eng::ResolutionPolicy::ExactFit);

    eng::AudioEngine& audio = eng::AudioEngine::instance();
    audio.playBackgroundMusic(kMusic, true);
    audio.setBackgroundMusicVolume(kMusicVolume);

    eng::SettingsStore& store = eng::SettingsStore::instance();
    if (store.getInteger(keys::kFirstLaunch) != 1) writeFirstLaunchDefaults(store);

    director.runWithScene(MainScreen::createScene());
    return true;
}

void AppDelegate::onBackground() { eng::Director::instance().stopAnimation(); }

void AppDelegate::onForeground() { eng::Director::instance().startAnimation(); }
