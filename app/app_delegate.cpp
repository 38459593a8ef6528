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

// The best times start at 100 s so that the first finished Classic game counts as a best;
// the best scores start at 0. Written in this order, after "temp".
struct StoredDefault {
    const char* key;
    bool isFloat;
    float value;
};
constexpr StoredDefault kBestDefaults[] = {
    {keys::kClassicBest, true, 100.0f},
    {keys::kArcadeBest, false, 0},
    {keys::kTimeBest, false, 0},
    {keys::kAlertBest, false, 0},
    {keys::kClassicPictureBest, true, 100.0f},
};

void writeDefault(eng::SettingsStore& store, const StoredDefault& d) {
    if (d.isFloat)
        store.setFloat(d.key, d.value);
    else
        store.setInteger(d.key, static_cast<int>(d.value));
    store.flush();
}

void writeFirstLaunchDefaults(eng::SettingsStore& store) {
    store.setInteger(keys::kFirstLaunch, 1);
    store.flush();
    for (const StoredDefault& d : kBestDefaults) writeDefault(store, d);
}

// "temp" is flushed first, so a launch killed before the last default leaves a store that
// says the defaults are written when some are not; an absent best time reads 0, which no
// time can beat. The missing ones are put back; a store that has them all gets no write.
void restoreMissingDefaults(eng::SettingsStore& store) {
    for (const StoredDefault& d : kBestDefaults)
        if (!store.values().count(d.key)) writeDefault(store, d);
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

    eng::SettingsStore& store = eng::SettingsStore::instance();
    if (store.getInteger(keys::kFirstLaunch) != 1)
        writeFirstLaunchDefaults(store);
    else
        restoreMissingDefaults(store);

    director.runWithScene(nav::mainScreen());
    return true;
}

void AppDelegate::onBackground() { eng::Director::instance().stopAnimation(); }

void AppDelegate::onForeground() { eng::Director::instance().startAnimation(); }
