// Classic and Classic picture games played to the end: the clock, the finish rows, the best
// time and the popup that follows.
#include <cstdio>

#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "game_fixture.h"

namespace {

using Factory = std::unique_ptr<eng::Scene> (*)();

// Drives Classic and the picture mode through the same steps. Taps take no frames by themselves,
// so a test decides how much game time passes by the frames it steps between them.
class ClassicTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Bg_image_selected = 1;
    }
    // Gives access to elapsed. The picture game converts as well, which the win test relies on; a
    // board of another kind gives null.
    static Piano_Classic* classic(PianoBoard* b) { return dynamic_cast<Piano_Classic*>(b); }
    /// Taps the lowest black tile n times, with framesBetween frames after each tap.
    static void tapBlacks(PianoBoard* b, int n, int framesBetween = 0) {
        for (int i = 0; i < n; ++i) {
            // A failed ASSERT leaves this helper only, and the calling test carries on, so tests
            // check the resulting count or status themselves where it matters.
            ASSERT_TRUE(tap(lowestBlack(b)));
            frames(framesBetween);
        }
    }
    // Returns -1 for an absent key, which cannot be mistaken for a time. It reads the float field
    // without looking at the value's type.
    static float storedFloat(const std::string& key) {
        auto it = store().values().find(key);
        return it == store().values().end() ? -1.0f : it->second.f;
    }
};

// A win takes 100 hits: 5 black rows at the start plus the 95 that hits 1 to 95 put in at the top.
// From hit 96 on, the refill is a finish row.
TEST_F(ClassicTest, HundredBlackTapsWinAndThePopupShowsTheSameTime) {
    struct Case {
        const char* name;
        Factory factory;
        const char* key;
        // The other mode's key is preset to the same value, to show that a win writes its own key
        // and leaves that one alone.
        const char* otherKey;
        eng::Color3B finish;
    } cases[] = {
        {"classic", &Piano_Classic::createScene, "best_score", "Classic_BG_best_score",
         eng::colors::kGreen},
        {"picture", &Piano_Classic_BG::createScene, "Classic_BG_best_score", "best_score",
         eng::colors::kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        presetFloat(c.key, 100.0f);
        presetFloat(c.otherKey, 100.0f);
        PianoBoard* b = start(c.factory);
        Piano_Classic* game = classic(b);
        ASSERT_NE(game, nullptr);

        for (int hit = 1; hit <= 99; ++hit) {
            eng::Sprite* black = lowestBlack(b);
            ASSERT_NE(black, nullptr) << "hit " << hit;
            ASSERT_TRUE(tap(black));
            ASSERT_EQ(b->tapped_count, hit);
            // The row that wrapped is back in the top slot, refilled.
            auto top = rowAt(b, 1610);
            ASSERT_EQ(top.size(), 4u) << "hit " << hit;
            int blacks = 0, finish = 0;
            for (eng::Sprite* t : top) {
                blacks += isBlack(t);
                // A finish tile needs the tag, the mode's colour and full opacity together. Black
                // is told by opacity alone, so a tile can be counted as one or the other but not
                // both.
                finish +=
                    t->getTag() == 1000 && t->getColor() == c.finish && t->getOpacity() == 255;
            }
            if (hit <= 95) {
                EXPECT_EQ(blacks, 1) << "hit " << hit;
                EXPECT_EQ(finish, 0) << "hit " << hit;
            } else {
                EXPECT_EQ(blacks, 0) << "hit " << hit;
                EXPECT_EQ(finish, 4) << "hit " << hit;
            }
            // Lets the clock run: 99 hits with 2 frames each are 198 frames, about 3.3 s, well
            // below the stored 100.
            frames(2);
        }
        EXPECT_EQ(effects("gameover.mp3"), 0);

        const auto before = positions(b);
        // Read before the last tap, since no frame passes between here and the moment the time is
        // stored.
        const float time = game->elapsed;
        events.clear();
        ASSERT_TRUE(tap(lowestBlack(b)));
        EXPECT_EQ(b->tapped_count, 100);
        EXPECT_TRUE(positions(b) == before) << "the 100th hit does not step the board";
        EXPECT_EQ(text(b->status_label), tr("Level Complete"));
        EXPECT_EQ(hostCalls("showFullAd"), 1);
        EXPECT_FLOAT_EQ(storedFloat(c.key), time);
        EXPECT_FLOAT_EQ(storedFloat(c.otherKey), 100.0f);
        // The best time is written before the advert is requested, so it is already in the store
        // when the advert comes up.
        EXPECT_LT(firstEvent("store", "key", c.key), firstEvent("host", "method", "showFullAd"));

        // Exactly 60 frames, 1.0 s after the win. A popup that does not come gives 121.
        EXPECT_EQ(framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120), 60);
        EXPECT_EQ(game->elapsed, time) << "the clock stopped at the 100th hit";
        char shown[16];
        std::snprintf(shown, sizeof shown, "%.1f", static_cast<double>(time));
        EXPECT_EQ(text(b->popup()->score_value), shown);
        // The score keeps one decimal, while the best value and the submitted score drop the
        // fraction: 3.3 is shown as "3.3" and "3", and 3 is submitted.
        std::snprintf(shown, sizeof shown, "%d", static_cast<int>(time));
        EXPECT_EQ(text(b->popup()->best_value), shown);
        EXPECT_EQ(hostCalls("submitScore"), 1);
        EXPECT_EQ(lastHostArgs("submitScore"), std::vector<double>{double(static_cast<int>(time))});
    }
}

TEST_F(ClassicTest, EveryBlackHitPlaysOneOfTheTwentyOneNotes) {
    PianoBoard* b = start(&Piano_Classic::createScene);
    // Ninety hits stay short of the win and touch no white tile, so notes are the only effects
    // expected.
    tapBlacks(b, 90);
    int notes = 0;
    for (const GameEvent& e : events) {
        if (e.kind != "effect") continue;
        int n = 0;
        // sscanf returns 1 only if the name starts with "note" and a number follows, so any other
        // sound fails here.
        ASSERT_EQ(std::sscanf(e.text("file").c_str(), "note%d.mp3", &n), 1) << e.text("file");
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 21);
        ++notes;
    }
    EXPECT_EQ(notes, 90);
}

TEST_F(ClassicTest, ClockCountsTenthsFromTheFirstTouch) {
    PianoBoard* b = start(&Piano_Classic::createScene);
    frames(60);
    EXPECT_EQ(classic(b)->elapsed, 0) << "no clock before the first touch";
    tap(lowestBlack(b));
    EXPECT_TRUE(b->score_label->isVisible());
    EXPECT_FALSE(b->intro_label->isVisible());
    EXPECT_FALSE(b->start_label->isVisible());
    // A tenth is 6 frames: after 5 the label still reads "0", without a decimal, and the sixth
    // turns it to "0.1". Another 594 make 600 frames, 10.0 s.
    frames(5);
    EXPECT_EQ(text(b->score_label), "0");
    frames(1);
    EXPECT_EQ(text(b->score_label), "0.1");
    frames(6 * 99);
    EXPECT_EQ(text(b->score_label), "10.0");
}

TEST_F(ClassicTest, ANewTimeIsStoredWhenItIsBelowTheStoredTimeItself) {
    constexpr float kAbsent = -1;  // storedFloat's answer for a key that is not there
    struct Case {
        float stored;
        const char* time;
        bool written;
        const char* bestShown;  // the popup shows the whole part
    } cases[] = {
        {23.8f, "23.2", true, "23"},  // within the same whole second
        {23.4f, "23.4", false, "23"},    {23.2f, "23.3", false, "23"}, {23.4f, "22.9", true, "22"},
        {100.0f, "100.1", false, "100"},  // a fresh install keeps 100 s and slower games out
        {kAbsent, "5.0", false, ""},      // an absent key reads 0: nothing is below it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " then " + c.time);
        SetUp();
        if (c.stored != kAbsent) presetFloat("best_score", c.stored);
        PianoBoard* b = start(&Piano_Classic::createScene);
        // All 99 hits happen without a frame between them, so the clock is still at 0 and the wait
        // below can pick the finishing time freely.
        tapBlacks(b, 99);
        // The limit has to cover the slowest case: 100.1 s is 6006 frames.
        framesUntil([&] { return text(b->score_label) == c.time; }, 7000);
        // framesUntil gives up silently at its limit, so this confirms that the wanted time was
        // reached before the last tap.
        ASSERT_EQ(text(b->score_label), c.time);
        tap(lowestBlack(b));
        ASSERT_EQ(text(b->status_label), tr("Level Complete"));
        EXPECT_EQ(storeWrites("best_score"), c.written ? 1 : 0);
        // For the absent case both sides are -1, which shows that the key was not created either.
        EXPECT_FLOAT_EQ(storedFloat("best_score"), c.written ? classic(b)->elapsed : c.stored);
        ASSERT_LE(framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120), 120);
        EXPECT_EQ(storeWrites("best_score"), c.written ? 1 : 0)
            << "the popup's second look at the same time writes nothing more";
        EXPECT_EQ(text(b->popup()->best_value), c.bestShown);
    }
}

TEST_F(ClassicTest, WhiteTapBeforeThePopupKeepsOnePopupOnTime) {
    presetFloat("best_score", 100.0f);
    PianoBoard* b = start(&Piano_Classic::createScene);
    tapBlacks(b, 100);
    ASSERT_EQ(text(b->status_label), tr("Level Complete"));
    frames(10);
    // The 100th hit does not step the board, so the last black row is still at 290 and has white
    // tiles to touch.
    eng::Sprite* white = plainTileAt(b, 290);
    ASSERT_NE(white, nullptr);
    ASSERT_TRUE(tap(white));
    EXPECT_EQ(text(b->status_label), tr("Do Not Touch White Tile"));
    // One advert for the completion and one for the wrong tap.
    EXPECT_EQ(hostCalls("showFullAd"), 2);
    const float time = classic(b)->elapsed;
    // The popup keeps the completion's timing: 1.0 s after it, not 0.8 s after the tap.
    EXPECT_EQ(framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120), 50);
    frames(120);
    int popups = 0;
    // Counts by name among the board's children, because popup_layer can point to one popup only
    // and would hide a second.
    for (eng::Node* n : b->getChildren()) popups += n->getName() == "popup_layer";
    EXPECT_EQ(popups, 1);
    // The finished game is still submitted, once, although the wrong tap came before the popup.
    EXPECT_EQ(hostCalls("submitScore"), 1);
    EXPECT_EQ(classic(b)->elapsed, time) << "the clock stays stopped";
}

TEST_F(ClassicTest, AHundredthHitAfterALossNeitherCompletesNorStores) {
    struct Case {
        const char* name;
        Factory factory;
        const char* key;
        const char* lostMessage;
    } cases[] = {
        {"classic", &Piano_Classic::createScene, "best_score", "Do Not Touch White Tile"},
        {"picture", &Piano_Classic_BG::createScene, "Classic_BG_best_score", "Do Not Touch Image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        presetFloat(c.key, 100.0f);
        PianoBoard* b = start(c.factory);
        tapBlacks(b, 99);
        eng::Sprite* plain = plainTileAt(b, 290);
        ASSERT_NE(plain, nullptr);
        events.clear();
        ASSERT_TRUE(tap(plain));
        // The clock stops at the wrong tap; the popup check at the end expects this same value.
        const float lostAt = classic(b)->elapsed;
        // Input returns after 24 frames and the popup comes at 48, which leaves a gap in which the
        // 100th hit can land.
        ASSERT_EQ(framesUntil([] { return eng::isInputEnabled(); }, 60), 24);

        // The last black tile is still there and the input is back before the popup.
        const auto before = positions(b);
        ASSERT_TRUE(tap(lowestBlack(b)));
        EXPECT_EQ(b->tapped_count, 100);
        EXPECT_EQ(effectCount(), 2) << "the loss's sound, then the hit's note";
        // This is the opposite of a win, where the 100th hit leaves the board in place.
        EXPECT_FALSE(positions(b) == before) << "the board still steps";
        EXPECT_EQ(text(b->status_label), tr(c.lostMessage));
        EXPECT_EQ(storeWrites(c.key), 0);
        EXPECT_FLOAT_EQ(storedFloat(c.key), 100.0f);
        EXPECT_EQ(hostCalls("showFullAd"), 1) << "no completion advert";
        // The popup keeps the loss's timing: 0.8 s after the wrong tap.
        EXPECT_EQ(framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120), 24);
        EXPECT_EQ(classic(b)->elapsed, lostAt);
        EXPECT_EQ(text(b->popup()->best_value), "100");
        EXPECT_EQ(hostCalls("submitScore"), 0) << "a lost time trial has no time to post";
    }
}

TEST_F(ClassicTest, BlackTileLeftAfterTheWinStillCountsAndStepsTheBoard) {
    PianoBoard* b = start(&Piano_Classic::createScene);
    tapBlacks(b, 100);
    // Still the black tile of the 100th hit: that hit did not step the board, so its row stays at
    // 290 with finish rows above it.
    eng::Sprite* last = lowestBlack(b);
    ASSERT_NE(last, nullptr);
    tap(last);
    EXPECT_EQ(b->tapped_count, 101);
    EXPECT_EQ(lowestBlack(b), nullptr) << "the step put in a finish row";
    EXPECT_EQ(effects("gameover.mp3"), 0);
}

TEST_F(ClassicTest, FinishTilesAndTouchesOffTheTilesDoNothing) {
    struct Case {
        const char* name;
        Factory factory;
    } cases[] = {{"classic", &Piano_Classic::createScene},
                 {"picture", &Piano_Classic_BG::createScene},
                 {"time", &Piano_Time::createScene}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        PianoBoard* b = start(c.factory);
        // Hit 96 puts the first finish row at 1610, and hits 97 and 98 move it down by 330 each,
        // to 950. Its centre is then at view y 1024 - (0.85 * 950 + 76.8 - 90) = 229.7; one step
        // earlier it would lie above the screen.
        tapBlacks(b, 98);  // the first finish row is now at 950, on screen
        auto finishRow = rowAt(b, 950);
        ASSERT_EQ(finishRow.size(), 4u);
        ASSERT_EQ(finishRow[1]->getTag(), 1000);
        const auto before = positions(b);
        events.clear();
        // Taken as a baseline, so the check below concerns these two touches and not what the
        // build asked for.
        const int adverts = hostCalls("showFullAd");

        tap(finishRow[1]);
        tapAt({384, 1010});  // below row 1's box
        EXPECT_EQ(b->tapped_count, 98);
        EXPECT_TRUE(positions(b) == before);
        EXPECT_EQ(text(b->status_label), "");
        EXPECT_EQ(effectCount(), 0);
        EXPECT_EQ(hostCalls("showFullAd"), adverts);
        EXPECT_TRUE(eng::isInputEnabled());
    }
}

TEST_F(ClassicTest, PictureModeShowsOnlyBlackTilesOverThePicture) {
    // Replaces the 1 from SetUp and must come before start, which builds the picture.
    Bg_image_selected = 3;
    PianoBoard* b = start(&Piano_Classic_BG::createScene);
    auto* game = dynamic_cast<Piano_Classic_BG*>(b);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->background_picture, nullptr);
    EXPECT_EQ(game->background_picture->getImage(), "Piano_bg_3.png");
    EXPECT_EQ(class_id, 5);
    for (int k = 1; k <= 20; ++k) {
        SCOPED_TRACE(k);
        eng::Sprite* t = b->tile[k];
        // All tiles share one image; opacity and colour are what make a tile black or let the
        // picture show through.
        EXPECT_EQ(t->getImage(), "White_Piano_tile.png");
        if (!isBlack(t)) {
            // Fully transparent, yet the tile still takes touches: the tap further down lands on
            // one and ends the game.
            EXPECT_EQ(t->getOpacity(), 0);
            EXPECT_EQ(t->getColor(), eng::colors::kRed);
        }
    }
    // Under the tiles: drawn before any of them.
    auto children = b->getChildren();
    // Children are drawn in list order at equal depth, so being first puts the picture behind the
    // tiles.
    EXPECT_EQ(children.front(), game->background_picture);

    tap(plainTileAt(b, 290));  // the picture between the black tiles
    EXPECT_EQ(text(b->status_label), tr("Do Not Touch Image"));
    framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120);
    ASSERT_NE(b->popup()->video_button, nullptr);
    // Drawn as every other popup draws it: the button's own red and its camera, not a flat
    // black disc.
    EXPECT_EQ(b->popup()->video_button->getColor(), eng::colors::kWhite);
    EXPECT_EQ(b->popup()->video_button->getNormalImage(), "Video_Ad.png");
    // Gives the popup time to finish growing in before one of its buttons is tapped.
    frames(60);
    tap(b->popup()->replay_button);
    frames(1);
    auto* again = dynamic_cast<Piano_Classic_BG*>(runningBoard());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->popup()->popup_layer, nullptr);
    // The choice is held in shared state rather than in the board, so a replay builds the same
    // picture again.
    EXPECT_EQ(again->background_picture->getImage(), "Piano_bg_3.png");
}

}  // namespace
