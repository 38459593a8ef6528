/*
 * Brings the game up and down for every desktop runner. startGame settles the asset folder and the
 * store path, prepares the engine's shared instances (files, settings, leaderboard, device, random
 * source, host, sound), then creates the application, gives the director a view and launches. The
 * launch relies on all of that being ready, so new set-up belongs before onLaunch. stopGame undoes
 * the parts that must not wait for the process to end.
 */
#include "runner/bootstrap.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/app_delegate.h"
#include "app/app_entry.h"
#include "engine/audio.h"
#include "engine/device.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings.h"
#include "host/builtin_host.h"
#include "host/local_leaderboard.h"

namespace fs = std::filesystem;

namespace {

bool isDirectory(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    // Normalising works on the text alone: "/a/b/../c" becomes "/a/c" without looking at the disk.
    // On an error the path comes back as given.
    return ec ? path : p.lexically_normal().string();
}

// Unset and empty look alike to the callers, so both fall through to the next choice.
std::string envOrEmpty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

}  // namespace

std::string resolveAssetRoot(const Options& opts) {
    // Taken even if the folder does not exist, so a mistyped option is logged by startGame rather
    // than silently replaced by another folder.
    if (!opts.assetsDir.empty()) return absolute(opts.assetsDir);
#ifdef QUAVERLY_ASSET_DIR
    // The source tree's folder serves a build run in place; an installed copy that has
    // lost it falls through to the folder beside the binary.
    if (isDirectory(QUAVERLY_ASSET_DIR)) return absolute(QUAVERLY_ASSET_DIR);
#endif
    std::string exeDir = eng::executableDir();
    return absolute((exeDir.empty() ? std::string(".") : exeDir) + "/assets");
}

std::string resolveStorePath(const Options& opts) {
    if (!opts.storePath.empty()) return opts.storePath;
    // A relative XDG_DATA_HOME is invalid by the XDG rules and is ignored.
    std::string xdg = envOrEmpty("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/quaverly/settings.json";
    std::string home = envOrEmpty("HOME");
    if (!home.empty()) return home + "/.local/share/quaverly/settings.json";
    return "quaverly-settings.json";
}

Startup startGame(const Options& opts, AudioOutput audio) {
    Startup s;

    s.assetRoot = resolveAssetRoot(opts);
    if (!isDirectory(s.assetRoot))
        eng::log("BOOT: asset folder '%s' not found; assets will be missing", s.assetRoot.c_str());
    eng::FileUtils::instance().setAssetRoot(s.assetRoot);
    // Read back so that Startup reports the root as FileUtils holds it.
    s.assetRoot = eng::FileUtils::instance().assetRoot();

    s.storePath = resolveStorePath(opts);
    eng::SettingsStore::instance().open(s.storePath);
    LocalLeaderboard::instance().open(LocalLeaderboard::pathBeside(s.storePath));

    eng::Device::setLanguageOverride(opts.language);
    // Without a seed option the random source is left as it is; seeding before the launch lets the
    // launch's own draws repeat too.
    if (opts.seed) eng::seedRandom(*opts.seed);

    installBuiltinHost(opts.hostLacks);

    eng::AudioEngine::instance().setBackend(audio == AudioOutput::SoundCard
                                                ? eng::createSoundCardAudioBackend()
                                                : eng::createSilentAudioBackend());

    AppDelegate& app = createApplication();
    s.app = &app;

    eng::Director& director = eng::Director::instance();
    if (!director.getView()) {
        auto view = eng::View::create("Quaverly");
        view->setFrameSize(
            eng::Size(static_cast<float>(opts.windowWidth), static_cast<float>(opts.windowHeight)));
        // The director owns the view from here on; the local pointer is empty after the move.
        director.setView(std::move(view));
    } else {
        director.getView()->setFrameSize(
            eng::Size(static_cast<float>(opts.windowWidth), static_cast<float>(opts.windowHeight)));
    }

    s.launched = app.onLaunch();
    // A failed launch is logged and reported in the result, not thrown, so the caller decides
    // whether to go on.
    if (!s.launched) eng::log("BOOT: the application's launch failed");
    return s;
}

void stopGame() {
    // First, so that scene destructors still find the store open and the sound backend in place.
    eng::Director::instance().reset();
    // The store's lock goes with the game, so another game may have the store next.
    eng::SettingsStore::instance().close();
    // Dropping the sound card's backend closes the device before SDL shuts down.
    eng::AudioEngine::instance().setBackend(eng::createSilentAudioBackend());
}
