// No tap waits for a decoder: every sound a board's taps can play is decoded when the board
// is built, before the first touch.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "game_fixture.h"

namespace {

// What reached the backend, in order: "preload FILE" and "play FILE" (bare file names).
struct DecodeWatch : eng::AudioBackend {
    // Not owned. The vector belongs to the fixture and must outlive the backend, which writes to
    // it on each effect call.
    std::vector<std::string>* calls;
    explicit DecodeWatch(std::vector<std::string>* c) : calls(c) {}
    static std::string bare(const std::string& path) {
        // "a/b/note1.mp3" becomes "note1.mp3". Without a slash find_last_of gives npos, npos + 1
        // wraps to 0, and the whole path is returned.
        return path.substr(path.find_last_of('/') + 1);
    }
    void playMusic(const std::string&, bool) override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void stopMusic() override {}
    void setMusicVolume(float) override {}
    int playEffect(const std::string& path, bool, float, float, float) override {
        calls->push_back("play " + bare(path));
        return 1;
    }
    void setEffectsVolume(float) override {}
    void preloadEffect(const std::string& path) override {
        calls->push_back("preload " + bare(path));
    }
};

class BoardSoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        calls.clear();
        // The watch must be in place before a board is built, or the preloads made during building
        // would go unrecorded.
        eng::AudioEngine::instance().setBackend(std::make_unique<DecodeWatch>(&calls));
    }
    void TearDown() override {
        // The backend goes first, while the vector it points to still exists.
        eng::AudioEngine::instance().setBackend(nullptr);
        GameTest::TearDown();
    }
    std::vector<std::string> calls;
};

TEST_F(BoardSoundTest, EveryModeDecodesItsSoundsBeforeTheFirstTap) {
    using Factory = std::unique_ptr<eng::Scene> (*)();
    const Factory modes[] = {&Piano_Classic::createScene, &Piano_Classic_BG::createScene,
                             &Piano_Arcade::createScene, &Piano_Alert::createScene,
                             &Piano_Time::createScene};
    for (Factory mode : modes) {
        SetUp();
        PianoBoard* b = start(mode);
        ASSERT_NE(b, nullptr);
        SCOPED_TRACE(runningScreen());
        // Entries before this index come from building the board, those from it onwards from the
        // taps.
        const size_t built = calls.size();
        std::set<std::string> preloaded;
        for (const std::string& c : calls) {
            // rfind with position 0 can only match at the start, so it serves as a prefix test.
            EXPECT_EQ(c.rfind("play ", 0), std::string::npos) << c;
            // 8 is the length of "preload " with its space; the file name follows.
            if (c.rfind("preload ", 0) == 0) preloaded.insert(c.substr(8));
        }
        for (int n = 1; n <= 21; ++n)
            EXPECT_TRUE(preloaded.count("note" + std::to_string(n) + ".mp3")) << n;
        EXPECT_TRUE(preloaded.count("gameover.mp3"));

        // A few black hits, then a wrong tap: each plays a sound decoded before.
        for (int k = 0; k < 5; ++k) {
            // The lowest black is looked up anew for each tap, because a hit changes which tile
            // that is.
            ASSERT_TRUE(tap(lowestBlack(b)));
            frames(1);
        }
        ASSERT_TRUE(tap(plainTileAt(b, lowestBlack(b)->getPositionY())));
        std::vector<std::string> played;
        for (size_t i = built; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].rfind("preload ", 0), std::string::npos)
                << "decoded inside a tap: " << calls[i];
            if (calls[i].rfind("play ", 0) == 0) played.push_back(calls[i].substr(5));
        }
        // Five hits and one wrong tap make six sounds. The exact count also shows that the loop
        // below has something to check.
        ASSERT_EQ(played.size(), 6u);
        EXPECT_EQ(played.back(), "gameover.mp3");
        for (const std::string& file : played) EXPECT_TRUE(preloaded.count(file)) << file;
        TearDown();
    }
}

}  // namespace
