// The window's sound, timed and recorded through SDL's disk audio driver (which paces its
// mixing buffers in real time, as a sound card does):
//   quaverly_sound_bench tap N [ASSETS]     N taps: the moment the tap asks the engine for its
//                                           note, against the moment the note's first sample
//                                           at -40 dBFS leaves the mixer
//   quaverly_sound_bench floor N            the same for a plain SDL program: a 512-frame
//                                           callback that writes a tone from the next buffer
//   quaverly_sound_bench clip SECONDS [ASSETS]  a fast game: ten taps a second over the music,
//                                           recorded; the clipped samples counted
// Each prints one JSON line. Times are milliseconds on SDL's performance counter, which the
// mixer's thread and the tapping thread share.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/files.h"

namespace fs = std::filesystem;

namespace {

constexpr float kAudible = 0.01f;  // -40 dBFS
constexpr int kRate = 48000;
constexpr int kFrames = 512;

double nowMs() {
    return 1e3 * static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Set by the tapping thread just before the tap; the mixer's side fills in the sound.
struct Trial {
    std::atomic<bool> armed{false};
    std::atomic<double> heardAt{0};
};
Trial trial;

// The first audible sample of a buffer, or -1.
int firstAudible(const float* s, int frames) {
    for (int i = 0; i < frames; ++i)
        if (std::fabs(s[2 * i]) >= kAudible || std::fabs(s[2 * i + 1]) >= kAudible) return i;
    return -1;
}

// Sample i of a buffer leaves when the buffer does, i frames into it.
void noteHeard(const float* s, int frames) {
    if (!trial.armed) return;
    const int i = firstAudible(s, frames);
    if (i < 0) return;
    trial.heardAt = nowMs() + 1e3 * i / kRate;
    trial.armed = false;
}

std::vector<double> sorted(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void printLatencies(const char* what, const std::vector<double>& ms, const char* extra = "") {
    const std::vector<double> s = sorted(ms);
    auto at = [&](double q) {
        return s.empty() ? 0.0 : s[static_cast<size_t>(q * (s.size() - 1))];
    };
    std::printf(
        "{\"what\": \"%s\", \"n\": %zu, \"median_ms\": %.3f, \"p90_ms\": %.3f, "
        "\"min_ms\": %.3f, \"max_ms\": %.3f%s}\n",
        what, s.size(), at(0.5), at(0.9), at(0), at(1), extra);
}

// Waits a random part of a mixing buffer, so the taps fall anywhere in the mixer's cycle.
void randomPhase(std::mt19937& pick) { SDL_Delay(static_cast<Uint32>(pick() % 11)); }

bool waitHeard(double& heard) {
    for (int k = 0; k < 200 && trial.armed; ++k) SDL_Delay(1);
    heard = trial.heardAt;
    return !trial.armed;
}

std::string noteFile(int n) { return "note" + std::to_string(n) + ".mp3"; }

int runTaps(int n, const std::string& assets) {
    eng::FileUtils::instance().setAssetRoot(assets);
    auto& audio = eng::AudioEngine::instance();
    audio.setBackend(eng::createSoundCardAudioBackend());
    if (eng::soundCardBufferFrames() == 0) return 1;
    for (int k = 1; k <= 21; ++k) audio.preloadEffect(noteFile(k));
    // After the limiter (a post-channel effect), as the buffer leaves for the device.
    Mix_SetPostMix(
        [](void*, Uint8* stream, int len) {
            noteHeard(reinterpret_cast<float*>(stream), len / static_cast<int>(2 * sizeof(float)));
        },
        nullptr);
    std::mt19937 pick(11);
    std::vector<double> ms;
    for (int t = 0; t < n; ++t) {
        Mix_HaltChannel(-1);
        SDL_Delay(30);  // two silent buffers
        trial.armed = true;
        randomPhase(pick);
        const double tap = nowMs();
        audio.playEffect(noteFile(static_cast<int>(pick() % 21) + 1));
        double heard = 0;
        if (waitHeard(heard)) ms.push_back(heard - tap);
    }
    Mix_SetPostMix(nullptr, nullptr);
    audio.setBackend(nullptr);
    printLatencies("tap", ms);
    return ms.empty() ? 1 : 0;
}

std::atomic<bool> floorSound{false};

int runFloor(int n) {
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kFrames;
    want.callback = [](void*, Uint8* stream, int len) {
        auto* s = reinterpret_cast<float*>(stream);
        const int frames = len / static_cast<int>(2 * sizeof(float));
        const float v = floorSound ? 0.25f : 0.0f;
        for (int i = 0; i < 2 * frames; ++i) s[i] = (i / 2) % 48 < 24 ? v : -v;
        noteHeard(s, frames);
    };
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) return 1;
    SDL_PauseAudioDevice(dev, 0);
    std::mt19937 pick(11);
    std::vector<double> ms;
    for (int t = 0; t < n; ++t) {
        floorSound = false;
        SDL_Delay(30);
        trial.armed = true;
        randomPhase(pick);
        const double tap = nowMs();
        floorSound = true;
        double heard = 0;
        if (waitHeard(heard)) ms.push_back(heard - tap);
    }
    SDL_CloseAudioDevice(dev);
    printLatencies("floor", ms);
    return ms.empty() ? 1 : 0;
}

int runClip(double seconds, const std::string& assets) {
    eng::FileUtils::instance().setAssetRoot(assets);
    const char* file = std::getenv("SDL_DISKAUDIOFILE");
    if (!file) return 1;
    auto& audio = eng::AudioEngine::instance();
    audio.setBackend(eng::createSoundCardAudioBackend());
    if (eng::soundCardBufferFrames() == 0) return 1;
    for (int k = 1; k <= 21; ++k) audio.preloadEffect(noteFile(k));
    audio.playBackgroundMusic("Valentine.mp3", true);
    audio.setBackgroundMusicVolume(0.5f);
    std::mt19937 pick(7);
    const double start = nowMs();
    for (int t = 0; nowMs() - start < 1e3 * seconds; ++t) {
        audio.playEffect(noteFile(static_cast<int>(pick() % 21) + 1));
        const double next = start + 100.0 * (t + 1);
        while (nowMs() < next) SDL_Delay(1);
    }
    audio.setBackend(nullptr);
    std::FILE* f = std::fopen(file, "rb");
    if (!f) return 1;
    size_t clipped = 0, samples = 0;
    float peak = 0, v = 0;
    while (std::fread(&v, sizeof v, 1, f) == 1) {
        ++samples;
        clipped += std::fabs(v) >= 1.0f;
        peak = std::max(peak, std::fabs(v));
    }
    std::fclose(f);
    std::printf(
        "{\"what\": \"clip\", \"seconds\": %.1f, \"samples\": %zu, \"clipped\": %zu, "
        "\"peak_dbfs\": %.2f}\n",
        samples / 2.0 / kRate, samples, clipped, 20 * std::log10(std::max(peak, 1e-9f)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string assets = argc > 3 ? argv[3] : QUAVERLY_ASSET_DIR;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    if (!std::getenv("SDL_DISKAUDIOFILE")) ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    int rc = 2;
    if (mode == "tap" && argc > 2) rc = runTaps(std::atoi(argv[2]), assets);
    if (mode == "floor" && argc > 2) rc = runFloor(std::atoi(argv[2]));
    if (mode == "clip" && argc > 2) rc = runClip(std::atof(argv[2]), assets);
    if (rc == 2)
        std::fprintf(stderr, "usage: quaverly_sound_bench tap N | floor N | clip SECONDS\n");
    SDL_Quit();
    return rc;
}
