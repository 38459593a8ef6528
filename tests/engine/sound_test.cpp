// What the player hears, checked on the samples themselves: every sound file of the game as
// SDL_mixer decodes it (the desktop's own decoder), the limiter at the end of the mix, and a
// recording of a fast game through SDL's disk driver.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio.h"
#include "engine/soft_limiter.h"
#include "engine_test_util.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 48000;
// What is heard: the first sample at -40 dBFS starts the sound.
const float kAudible = std::pow(10.0f, -40.0f / 20);
// Room left under full scale by every file, so that a few at once stay clear of the limiter.
const float kMostPeak = std::pow(10.0f, -10.0f / 20);

double dB(double v) { return 20 * std::log10(std::max(v, 1e-9)); }

fs::path assetDir() { return fs::path(QUAVERLY_ASSET_DIR); }

std::string noteName(int n) { return "note" + std::to_string(n) + ".mp3"; }

// Every sound file the game's code names.
std::vector<std::string> soundFiles() {
    std::vector<std::string> files = {"gameover.mp3", "Tap sound.mp3", "clicksound.mp3",
                                      "Valentine.mp3"};
    for (int n = 1; n <= 21; ++n) files.push_back(noteName(n));
    return files;
}

// One file decoded by SDL_mixer at the device format the game opens (48 kHz stereo float),
// folded to the louder channel per frame.
struct Decoded {
    std::vector<float> frames;
    size_t firstAudible() const {
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i] >= kAudible) return i;
        return frames.size();
    }
    float peak() const {
        return frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    }
};

// Decoded by the open mixer, which converts to its own format (48 kHz stereo float).
Decoded decode(const std::string& name) {
    Decoded d;
    Mix_Chunk* chunk = Mix_LoadWAV((assetDir() / name).string().c_str());
    EXPECT_TRUE(chunk) << name << ": " << Mix_GetError();
    if (!chunk) return d;
    const auto* s = reinterpret_cast<const float*>(chunk->abuf);
    const size_t frames = chunk->alen / (2 * sizeof(float));
    d.frames.resize(frames);
    for (size_t i = 0; i < frames; ++i)
        d.frames[i] = std::max(std::fabs(s[2 * i]), std::fabs(s[2 * i + 1]));
    Mix_FreeChunk(chunk);
    return d;
}

// The note that peaks highest: struck ten times at once, the worst ten notes at once can do.
int highestPeakingNote() {
    int best = 1;
    float peak = 0;
    for (int n = 1; n <= 21; ++n) {
        const float p = decode(noteName(n)).peak();
        if (p > peak) peak = p, best = n;
    }
    return best;
}

class DecodedSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        Mix_Init(MIX_INIT_OPUS | MIX_INIT_MP3);
        ASSERT_EQ(Mix_OpenAudioDevice(kRate, AUDIO_F32SYS, 2, 512, nullptr, 0), 0)
            << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ::unsetenv("SDL_AUDIODRIVER");
    }
};

TEST_F(DecodedSounds, EveryFileStartsAtOnceWithRoomUnderFullScale) {
    for (const std::string& name : soundFiles()) {
        const Decoded d = decode(name);
        ASSERT_GT(d.frames.size(), static_cast<size_t>(kRate / 20)) << name;
        EXPECT_LT(d.firstAudible(), static_cast<size_t>(kRate / 1000))
            << name << " is first heard " << 1e3 * d.firstAudible() / kRate << " ms in";
        EXPECT_LE(d.peak(), kMostPeak) << name << " peaks at " << dB(d.peak()) << " dBFS";
    }
}

TEST_F(DecodedSounds, TheNotesStrikeEquallyLoud) {
    // A note's loudness is that of its strike: the RMS of its first 0.1 s.
    double quietest = 0, loudest = -200;
    std::string quiet, loud;
    for (int n = 1; n <= 21; ++n) {
        const Decoded d = decode(noteName(n));
        const size_t strike = std::min(d.frames.size(), static_cast<size_t>(kRate / 10));
        ASSERT_GT(strike, 0u);
        double sum = 0;
        for (size_t i = 0; i < strike; ++i) sum += double(d.frames[i]) * d.frames[i];
        const double level = dB(std::sqrt(sum / strike));
        if (quiet.empty() || level < quietest) quietest = level, quiet = noteName(n);
        if (loud.empty() || level > loudest) loudest = level, loud = noteName(n);
    }
    EXPECT_LE(loudest - quietest, 3.0)
        << loud << " is " << loudest - quietest << " dB louder than " << quiet;
}

TEST(SoftLimiter, PassesQuietSoundUntouchedAndBendsLoudSoundSmoothly) {
    eng::SoftLimiter limiter(kRate);
    std::vector<float> quiet;
    for (int i = 0; i < kRate / 10; ++i) {
        const float v = 0.45f * std::sin(i * 0.05f);
        quiet.push_back(v);
        quiet.push_back(-v);
    }
    std::vector<float> passed = quiet;
    limiter.process(passed.data(), passed.size() / 2, 2);
    EXPECT_EQ(passed, quiet);

    // The curve: itself to the knee, rising and under the ceiling past it.
    const struct {
        float in;
        float least, most;
    } cases[] = {{0.25f, 0.25f, 0.25f},
                 {0.5f, 0.5f, 0.5f},
                 {0.75f, 0.7f, 0.75f},
                 {2.0f, 0.95f, 0.98f},
                 {50.0f, 0.97f, 0.98f}};
    float last = 0;
    for (const auto& c : cases) {
        const float out = limiter.curve(c.in);
        EXPECT_GE(out, c.least) << c.in;
        EXPECT_LE(out, c.most) << c.in;
        EXPECT_GT(out, last) << c.in;
        last = out;
    }
}

// A fast game through the real backend into SDL's disk driver: ten notes at once, then a
// tap every 0.1 s over the music, recorded as the device would have played it.
TEST(SoundCardRecording, AFastGameHasNoClippedSample) {
    if (!fs::exists(assetDir() / "note1.mp3")) GTEST_SKIP() << "no notes in " << assetDir();
    enginetest::TempDir dir;
    const std::string wave = dir.file("mix.raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", wave.c_str(), 1);
    auto card = eng::createSoundCardAudioBackend();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_EQ(eng::soundCardRate(), kRate);

    auto note = [](int n) { return (assetDir() / noteName(n)).string(); };
    card->setMusicVolume(0.5f);
    card->playMusic((assetDir() / "Valentine.mp3").string(), true);
    // Decoded first, as the boards do, so the ten strikes start in one mixing buffer, their
    // peaks on top of each other: well past full scale before the limiter.
    const int loudest = highestPeakingNote();
    for (int n = 1; n <= 21; ++n) card->preloadEffect(note(n));
    for (int k = 0; k < 10; ++k) EXPECT_GE(card->playEffect(note(loudest), false, 1, 0, 1), 0);
    std::mt19937 pick(7);
    constexpr int kTaps = 30;
    for (int t = 0; t < kTaps; ++t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        card->playEffect(note(static_cast<int>(pick() % 21) + 1), false, 1, 0, 1);
    }
    // Until the last tap's strike is written (the disk driver writes in real time).
    const auto wanted = static_cast<uintmax_t>((kTaps / 10.0 + 0.5) * kRate * 2 * sizeof(float));
    std::error_code ec;
    for (int i = 0; i < 600 && fs::file_size(wave, ec) < wanted; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    card.reset();

    // The device's own format: 32-bit float, stereo.
    std::vector<float> samples(fs::file_size(wave) / sizeof(float));
    std::ifstream in(wave, std::ios::binary);
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(float)));
    ASSERT_GE(samples.size() * sizeof(float), wanted);
    size_t clipped = 0;
    float peak = 0;
    for (float v : samples) {
        clipped += std::fabs(v) >= 1.0f;
        peak = std::max(peak, std::fabs(v));
    }
    EXPECT_EQ(clipped, 0u) << "peak " << peak;
    EXPECT_GT(peak, 0.9f) << "the ten strikes at once should reach the limiter";
}

}  // namespace
