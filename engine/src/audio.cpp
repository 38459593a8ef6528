// The audio engine front: records every request, resolves asset names, and hands the
// rest to the backend.
#include "engine/audio.h"

#include <algorithm>
#include <set>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/trace.h"

namespace eng {

namespace {

// Accepts every request and plays nothing. Effect ids count up from 1, so a caller never mistakes
// silence for the -1 that means failure.
class SilentBackend : public AudioBackend {
public:
    void playMusic(const std::string&, bool) override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void stopMusic() override {}
    void setMusicVolume(float) override {}
    int playEffect(const std::string&, bool, float, float, float) override { return next_++; }
    void setEffectsVolume(float) override {}

private:
    int next_ = 1;
};

// Gives an empty path when the file is not found, which each caller must check before going to the
// backend.
std::string resolve(const std::string& file) {
    std::string path = FileUtils::instance().fullPathFor(file);
    // Once per file and asset folder: a missing note would otherwise log on every tap.
    static std::set<std::string> warned;
    // A found file never enters the set, since the emptiness test comes first. The key joins root
    // and name, so a name missing under two asset roots is logged once for each.
    if (path.empty() && warned.insert(FileUtils::instance().assetRoot() + '\n' + file).second)
        log("AUDIO: cannot find '%s'", file.c_str());
    return path;
}

}  // namespace

std::unique_ptr<AudioBackend> createSilentAudioBackend() {
    return std::make_unique<SilentBackend>();
}

AudioEngine& AudioEngine::instance() {
    static AudioEngine a;
    return a;
}

AudioEngine::AudioEngine() : backend_(createSilentAudioBackend()) {}

void AudioEngine::setBackend(std::unique_ptr<AudioBackend> b) {
    // The outgoing backend is silenced before it is replaced, and null selects the silent one, so
    // backend_ is never null afterwards. The new backend is then given the stored volumes; music
    // that was playing is not started again on it.
    if (backend_) backend_->stopMusic();
    backend_ = b ? std::move(b) : createSilentAudioBackend();
    backend_->setMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
}

void AudioEngine::playBackgroundMusic(const std::string& file, bool loop) {
    // Recorded before the name is resolved, so a request for a missing file still shows in the
    // trace.
    trace("music", {{"op", std::string("play")}, {"file", file}, {"loop", loop}});
    music_ = file;
    paused_ = false;
    // A streaming backend gets the name as asked for, without a lookup among the local files,
    // where the track may not exist.
    if (backend_->streamsMusic()) {
        backend_->playMusic(file, loop);
        return;
    }
    const std::string path = resolve(file);
    if (path.empty()) {
        // Without this stop the previous track would go on playing while music_ already names the
        // new one.
        backend_->stopMusic();
        return;
    }
    backend_->playMusic(path, loop);
}

void AudioEngine::pauseBackgroundMusic() {
    trace("music", {{"op", std::string("pause")}});
    paused_ = true;
    backend_->pauseMusic();
}

void AudioEngine::resumeBackgroundMusic() {
    trace("music", {{"op", std::string("resume")}});
    paused_ = false;
    backend_->resumeMusic();
}

void AudioEngine::stopBackgroundMusic() {
    trace("music", {{"op", std::string("stop")}});
    music_.clear();
    paused_ = false;
    backend_->stopMusic();
}

void AudioEngine::setBackgroundMusicVolume(float v) {
    trace("music_volume", {{"value", static_cast<double>(v)}});
    // The trace keeps the value asked for and the backend gets the clamped one: 1.5 is traced as
    // 1.5 but stored and played as 1.0.
    musicVolume_ = std::clamp(v, 0.0f, 1.0f);
    backend_->setMusicVolume(musicVolume_);
}

int AudioEngine::playEffect(const std::string& file, bool loop, float pitch, float pan,
                            float gain) {
    trace("effect", {{"file", file},
                     {"loop", loop},
                     {"pitch", static_cast<double>(pitch)},
                     {"pan", static_cast<double>(pan)},
                     {"gain", static_cast<double>(gain)}});
    const std::string path = resolve(file);
    if (path.empty()) return -1;
    return backend_->playEffect(path, loop, pitch, pan, gain);
}

void AudioEngine::preloadEffect(const std::string& file) {
    const std::string path = resolve(file);
    if (path.empty()) return;
    // The path is already resolved here, so a deferred preload keeps the asset root in force at
    // the time of the call.
    if (deferring_)
        deferred_.push_back(path);
    else
        backend_->preloadEffect(path);
}

void AudioEngine::deferPreloads() { deferring_ = true; }

void AudioEngine::preloadDeferred() {
    deferring_ = false;
    std::vector<std::string> paths;
    // The queue is emptied and deferring switched off before the loop, so a preload requested
    // while it runs goes straight to the backend and cannot disturb the list being walked.
    paths.swap(deferred_);
    for (const std::string& path : paths) backend_->preloadEffect(path);
}

void AudioEngine::setEffectsVolume(float v) {
    trace("effects_volume", {{"value", static_cast<double>(v)}});
    effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
    backend_->setEffectsVolume(effectsVolume_);
}

// Returns the state to its defaults but keeps the installed backend. Preloads still waiting are
// dropped without being loaded.
void AudioEngine::reset() {
    backend_->stopMusic();
    music_.clear();
    paused_ = false;
    musicVolume_ = 1.0f;
    effectsVolume_ = 1.0f;
    deferring_ = false;
    deferred_.clear();
    backend_->setMusicVolume(1.0f);
    backend_->setEffectsVolume(1.0f);
}

}  // namespace eng
