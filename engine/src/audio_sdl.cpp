// The sound card through SDL_mixer: music streamed from its file, effects decoded once per
// file and mixed on free channels, a short mixing buffer so taps are heard at once. The mix
// is in floating point, so a sum of loud notes keeps its shape until the soft limiter at the
// end bends it under full scale.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/log.h"
#include "engine/soft_limiter.h"

#ifdef QUAVERLY_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace eng {
namespace {

#ifdef QUAVERLY_HAVE_ALSA
// ALSA writes its own lines ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'"...)
// while SDL probes for a device; without a sound card that is a screenful before our one
// line says the same. SDL opens the same libasound, so this handler is the one it meets.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif

// Holds ALSA's own error lines back while SDL looks for a device.
class QuietDeviceProbe {
public:
    QuietDeviceProbe() {
#ifdef QUAVERLY_HAVE_ALSA
        snd_lib_error_set_handler(quietAlsa);
#endif
    }
    ~QuietDeviceProbe() {
#ifdef QUAVERLY_HAVE_ALSA
        snd_lib_error_set_handler(nullptr);
#endif
    }
    QuietDeviceProbe(const QuietDeviceProbe&) = delete;
    QuietDeviceProbe& operator=(const QuietDeviceProbe&) = delete;
};

constexpr int kRate = 48000;
constexpr int kBufferFrames = 512;
constexpr int kChannels = 32;

int openRate = 0;
int openBufferFrames = 0;

int mixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

// Runs on the mixer's thread on the whole sum (music and every channel), after the mix.
void limitTheMix(int, void* stream, int len, void* limiter) {
    static_cast<SoftLimiter*>(limiter)->process(static_cast<float*>(stream),
                                                static_cast<size_t>(len) / (2 * sizeof(float)), 2);
}

class SoundCardBackend final : public AudioBackend {
public:
    explicit SoundCardBackend(int rate) : gains_(kChannels, 1.0f), limiter_(rate) {
        Mix_AllocateChannels(kChannels);
        Mix_RegisterEffect(MIX_CHANNEL_POST, limitTheMix, nullptr, &limiter_);
    }

    ~SoundCardBackend() override {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_UnregisterAllEffects(MIX_CHANNEL_POST);
        for (auto& e : chunks_)
            if (e.second) Mix_FreeChunk(e.second);
        for (auto& e : music_)
            if (e.second) Mix_FreeMusic(e.second);
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        openRate = 0;
        openBufferFrames = 0;
    }

    void playMusic(const std::string& path, bool loop) override {
        Mix_HaltMusic();
        Mix_Music* m = musicFor(path);
        if (m && Mix_PlayMusic(m, loop ? -1 : 1) != 0) warnOnce(path, "cannot play");
    }
    void pauseMusic() override { Mix_PauseMusic(); }
    void resumeMusic() override { Mix_ResumeMusic(); }
    void stopMusic() override { Mix_HaltMusic(); }
    void setMusicVolume(float v) override { Mix_VolumeMusic(mixVolume(v)); }

    int playEffect(const std::string& path, bool loop, float pitch, float pan,
                   float gain) override {
        if (pitch != 1.0f && !pitchWarned_) {
            pitchWarned_ = true;
            log("AUDIO: pitch other than 1.0 is not supported; playing at 1.0");
        }
        Mix_Chunk* chunk = chunkFor(path);
        if (!chunk) return -1;
        const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (channel < 0) return -1;  // every channel busy: the tap goes unheard
        pan = std::clamp(pan, -1.0f, 1.0f);
        const auto left = static_cast<Uint8>(std::lround(255 * (pan > 0 ? 1 - pan : 1.0f)));
        const auto right = static_cast<Uint8>(std::lround(255 * (pan < 0 ? 1 + pan : 1.0f)));
        Mix_SetPanning(channel, left, right);
        if (channel < static_cast<int>(gains_.size())) gains_[static_cast<size_t>(channel)] = gain;
        Mix_Volume(channel, mixVolume(gain * effectsVolume_));
        return channel;
    }

    void setEffectsVolume(float v) override {
        effectsVolume_ = std::clamp(v, 0.0f, 1.0f);
        for (size_t c = 0; c < gains_.size(); ++c)
            Mix_Volume(static_cast<int>(c), mixVolume(gains_[c] * effectsVolume_));
    }

    void preloadEffect(const std::string& path) override { (void)chunkFor(path); }

private:
    void warnOnce(const std::string& path, const char* what) {
        if (warned_.insert(path).second)
            log("AUDIO: %s '%s': %s", what, path.c_str(), Mix_GetError());
    }

    Mix_Chunk* chunkFor(const std::string& path) {
        auto found = chunks_.find(path);
        if (found != chunks_.end()) return found->second;
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        if (!chunk) warnOnce(path, "cannot decode");
        chunks_.emplace(path, chunk);  // a broken file stays silent without retrying
        return chunk;
    }

    Mix_Music* musicFor(const std::string& path) {
        auto found = music_.find(path);
        if (found != music_.end()) return found->second;
        // Through a stream, so SDL_mixer knows the file by its first bytes: Mix_LoadMUS
        // would go by the name and take the game's Opus "Valentine.mp3" for an MP3.
        SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
        Mix_Music* m = file ? Mix_LoadMUS_RW(file, 1) : nullptr;
        if (!m) warnOnce(path, "cannot decode");
        music_.emplace(path, m);
        return m;
    }

    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<std::string, Mix_Music*> music_;
    std::set<std::string> warned_;
    std::vector<float> gains_;
    SoftLimiter limiter_;
    float effectsVolume_ = 1.0f;
    bool pitchWarned_ = false;
};

}  // namespace

std::unique_ptr<AudioBackend> createSoundCardAudioBackend() {
    QuietDeviceProbe quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("AUDIO: no sound device (%s); playing silently", SDL_GetError());
        return createSilentAudioBackend();
    }
    // The dummy and disk drivers are no sound card, but the mixer still runs on them (so
    // its buffer can be measured); nothing is heard.
    const char* driver = SDL_GetCurrentAudioDriver();
    const std::string name = driver ? driver : "";
    if (name == "dummy" || name == "disk")
        log("AUDIO: no sound device (driver %s); mixing into nothing", name.c_str());
    Mix_Init(MIX_INIT_OPUS | MIX_INIT_MP3);
    // No changes allowed: SDL converts to the device, and our buffer stays 512 frames. In
    // floating point, a sum past full scale is kept whole for the limiter rather than cut.
    if (Mix_OpenAudioDevice(kRate, AUDIO_F32SYS, 2, kBufferFrames, nullptr, 0) != 0) {
        log("AUDIO: no sound device (%s); playing silently", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return createSilentAudioBackend();
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    openRate = rate;
    openBufferFrames = kBufferFrames;
    return std::make_unique<SoundCardBackend>(rate);
}

int soundCardBufferFrames() { return openBufferFrames; }
int soundCardRate() { return openRate; }

}  // namespace eng
