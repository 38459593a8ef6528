/*
 * Follows sound requests through the audio engine to both ends: the sound card and the trace. The
 * fixture puts two tiny files in a scratch asset folder and swaps the card for a recorder that
 * writes its calls into a vector. The backend then gets resolved paths, while the trace keeps the
 * names as asked. The engine is one shared instance, so each test has to put its backend in and
 * take it out again.
 */
#include "engine/audio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/files.h"
#include "engine_test_util.h"

using enginetest::EngineTest;
using enginetest::TempDir;

namespace {

// Writes down what reaches the sound card.
struct RecordingBackend : eng::AudioBackend {
    // Not owned. The vector must outlive the recorder, because the engine sends a backend one last
    // stop when it is replaced.
    std::vector<std::string>* calls;
    explicit RecordingBackend(std::vector<std::string>* c) : calls(c) {}
    void playMusic(const std::string& path, bool loop) override {
        calls->push_back("music " + path + (loop ? " loop" : ""));
    }
    void pauseMusic() override { calls->push_back("pause"); }
    void resumeMusic() override { calls->push_back("resume"); }
    void stopMusic() override { calls->push_back("stop"); }
    void setMusicVolume(float) override {}
    int playEffect(const std::string& path, bool, float, float, float) override {
        calls->push_back("effect " + path);
        // An id unlike the -1 of a failure, so a test can see that the engine hands back the
        // backend's own answer.
        return 3;
    }
    void setEffectsVolume(float) override {}
    void preloadEffect(const std::string& path) override { calls->push_back("preload " + path); }
};

class AudioTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::ofstream(assets.file("Valentine.mp3")) << "mp3";
        std::ofstream(assets.file("Tap sound.mp3")) << "mp3";
        eng::FileUtils::instance().setAssetRoot(assets.path());
        // Comes after the base set-up, which resets the audio engine. The lists are cleared last,
        // so they begin with the test's own requests.
        eng::AudioEngine::instance().setBackend(std::make_unique<RecordingBackend>(&calls));
        calls.clear();
        events.clear();
    }
    void TearDown() override {
        // The engine outlives the fixture and the base tear-down does not reset it, so the
        // recorder has to go here, while calls still exists.
        eng::AudioEngine::instance().setBackend(nullptr);
        eng::FileUtils::instance().setAssetRoot("");
        EngineTest::TearDown();
    }
    TempDir assets;
    std::vector<std::string> calls;
};

TEST_F(AudioTest, RequestsAreRecordedAndResolvedForTheBackend) {
    auto& a = eng::AudioEngine::instance();
    a.playBackgroundMusic("Valentine.mp3", true);
    a.setBackgroundMusicVolume(0.5f);
    a.pauseBackgroundMusic();
    EXPECT_TRUE(a.isBackgroundMusicPaused());
    a.resumeBackgroundMusic();
    EXPECT_EQ(a.playEffect("Tap sound.mp3", false, 1.0f, 0.0f, 1.0f), 3);
    a.setEffectsVolume(0);
    EXPECT_EQ(a.currentMusic(), "Valentine.mp3");
    EXPECT_FLOAT_EQ(a.getBackgroundMusicVolume(), 0.5f);

    EXPECT_EQ(calls,
              (std::vector<std::string>{"music " + assets.file("Valentine.mp3") + " loop", "pause",
                                        "resume", "effect " + assets.file("Tap sound.mp3")}));
    // One event for each of the six requests, in order: play, music volume, pause, resume, effect,
    // effects volume. The three queries add none.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, "music");
    EXPECT_EQ(std::get<std::string>(*events[0].field("op")), "play");
    EXPECT_EQ(std::get<std::string>(*events[0].field("file")), "Valentine.mp3");
    EXPECT_EQ(std::get<bool>(*events[0].field("loop")), true);
    EXPECT_EQ(events[1].kind, "music_volume");
    EXPECT_DOUBLE_EQ(std::get<double>(*events[1].field("value")), 0.5);
    EXPECT_EQ(std::get<std::string>(*events[2].field("op")), "pause");
    EXPECT_EQ(events[2].field("file"), nullptr);
    EXPECT_EQ(events[4].kind, "effect");
    EXPECT_EQ(std::get<std::string>(*events[4].field("file")), "Tap sound.mp3");
    EXPECT_DOUBLE_EQ(std::get<double>(*events[4].field("pitch")), 1.0);
    EXPECT_DOUBLE_EQ(std::get<double>(*events[4].field("pan")), 0.0);
    EXPECT_DOUBLE_EQ(std::get<double>(*events[4].field("gain")), 1.0);
    EXPECT_EQ(events[5].kind, "effects_volume");
}

TEST_F(AudioTest, AMissingSoundIsLoggedAndNotPlayed) {
    auto& a = eng::AudioEngine::instance();
    EXPECT_EQ(a.playEffect("note22.mp3"), -1);
    a.playBackgroundMusic("../Valentine.mp3", false);
    EXPECT_EQ(logs, (std::vector<std::string>{"AUDIO: cannot find 'note22.mp3'",
                                              "AUDIO: cannot find '../Valentine.mp3'"}));
    // rfind from position 0 can match only at the start, so npos means the call is not an effect.
    for (const auto& c : calls) EXPECT_EQ(c.rfind("effect", 0), std::string::npos) << c;
    EXPECT_EQ(eventsOf("effect").size(), 1u);  // the request itself is still recorded
}

TEST_F(AudioTest, APreloadReachesTheBackendResolvedAndIsNotRecorded) {
    auto& a = eng::AudioEngine::instance();
    a.preloadEffect("Tap sound.mp3");
    a.preloadEffect("note22.mp3");
    // Asked for twice but logged once: the same missing name is not reported again.
    a.preloadEffect("note22.mp3");
    EXPECT_EQ(calls, std::vector<std::string>{"preload " + assets.file("Tap sound.mp3")});
    EXPECT_EQ(logs, std::vector<std::string>{"AUDIO: cannot find 'note22.mp3'"});
    for (const auto& e : events) EXPECT_EQ(e.kind, "log");  // nothing heard, nothing recorded
}

// The window's launch: its preloads wait for the first picture, then reach a backend set
// meanwhile in the order asked, once; a sound played before then still plays.
TEST_F(AudioTest, DeferredPreloadsReachTheBackendOnlyWhenLetGoInTheirOrder) {
    auto& a = eng::AudioEngine::instance();
    std::ofstream(assets.file("clicksound.mp3")) << "mp3";
    a.deferPreloads();
    a.preloadEffect("Tap sound.mp3");
    a.preloadEffect("clicksound.mp3");
    std::vector<std::string> later;
    a.setBackend(std::make_unique<RecordingBackend>(&later));
    EXPECT_EQ(a.playEffect("Tap sound.mp3"), 3);
    EXPECT_EQ(calls, std::vector<std::string>{"stop"}) << "no preload reached the first backend";
    EXPECT_EQ(later, std::vector<std::string>{"effect " + assets.file("Tap sound.mp3")});

    a.preloadDeferred();
    const std::vector<std::string> preloads = {"preload " + assets.file("Tap sound.mp3"),
                                               "preload " + assets.file("clicksound.mp3")};
    // The first entry is the effect played while the preloads waited, so the comparison starts
    // after it.
    EXPECT_EQ(std::vector<std::string>(later.begin() + 1, later.end()), preloads);
    // Nothing is left waiting, so this sends nothing. The four entries are the effect, the two
    // held preloads and the direct one, which goes through although that file was preloaded
    // before.
    a.preloadDeferred();
    a.preloadEffect("clicksound.mp3");
    EXPECT_EQ(later.size(), 4u) << "let go once; a preload after that is at once";
    EXPECT_EQ(later.back(), "preload " + assets.file("clicksound.mp3"));
    // The replaced recorder writes its stop into later, a local that is gone by the time TearDown
    // runs. Swapping here lets that write land while later exists, and the new recorder writes to
    // calls, which lasts as long as the fixture.
    a.setBackend(std::make_unique<RecordingBackend>(&calls));  // later goes before it
}

}  // namespace
