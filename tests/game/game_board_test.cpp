// What every mode's board and result popup share, checked once per mode.
#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "game_fixture.h"
#include "menus/main_level_screen.h"
#include "menus/piano_bg_level_screen.h"

namespace {

using Factory = std::unique_ptr<eng::Scene> (*)();

// One row of expectations per mode. Tests walk the table and pass the row's factory to start(), so
// a new mode joins the shared checks by adding a row here.
struct Mode {
    const char* screen;
    Factory factory;
    // Rows on the board, four tiles each: 5 rows fill tile[1] to tile[20], 7 rows fill tile[1] to
    // tile[28].
    int rows;
    // The single argument expected in the getClassName host call. It differs from classIdAfter for
    // Classic, which reports 1 while class_id stays 0.
    int modeNumber;
    int classIdAfter;  // Classic leaves class_id alone
    const char* introKey;
    const char* scoreLabel;
    // Row 1 sits at y = 290, so 0.85 * 290 + 76.8 = 323.3. With no drop that gives 1024 - 323.3 =
    // 700.7 (Arcade and Alert); the other modes' 790.7 means a drop of 90.
    float row1ViewY;  // where the player sees row 1's centre: 1024 - (0.85 y + 76.8 - drop)
    const char* levelScreen;
    Factory levelFactory;
};

// FirstTouchOnAPlainTileEndsTheGameAtOnce picks rows by index (0 Classic, 1 picture, 2 Arcade, 3
// Alert, 4 Time), so reordering this table changes what that test checks.
const Mode kModes[] = {
    {"Piano_Classic", &Piano_Classic::createScene, 5, 1, 0,
     "Tap On The Black Tiles \n As Fast As You Can", "0", 790.7f, "Main_LevelScreen",
     &Main_LevelScreen::createScene},
    {"Piano_Classic_BG", &Piano_Classic_BG::createScene, 5, 5, 5,
     "Tap On The Black Tiles \n As Fast As You Can", "0", 790.7f, "Piano_BG_level_screen",
     &Piano_BG_level_screen::createScene},
    {"Piano_Arcade", &Piano_Arcade::createScene, 7, 2, 2,
     "Don't let any black \n tile left untapped", "0", 700.7f, "Main_LevelScreen",
     &Main_LevelScreen::createScene},
    {"Piano_Alert", &Piano_Alert::createScene, 7, 4, 4, "Don't let any black \n tile left untapped",
     "0", 700.7f, "Main_LevelScreen", &Main_LevelScreen::createScene},
    {"Piano_Time", &Piano_Time::createScene, 5, 3, 3,
     "How many black tiles can \n you tap in 10 seconds", "10.0", 790.7f, "Main_LevelScreen",
     &Main_LevelScreen::createScene},
};

// gtest calls SetUp once before a test body. Tests that loop call it again at the top of each
// pass, so that counts and stored values from one mode do not leak into the next.
class BoardTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The picture mode chooses its background file by this shared number, so it has to be set
        // before a board is built.
        Bg_image_selected = 2;
    }
    /// Ends a game at once with a first touch on a plain tile of row 1 and waits until the
    /// popup has grown in.
    PianoBoard* lostGameWithPopup(const Mode& m) {
        PianoBoard* b = start(m.factory);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return nothing and cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(tap(plainTileAt(b, 290)));
        // Reaching the 120-frame limit is not reported here, so a caller that reads popup_layer
        // checks it for null first.
        framesUntil([b] { return b->popup()->popup_layer != nullptr; }, 120);
        frames(120);  // pop-in done, input back on
        return b;
    }
};

TEST_F(BoardTest, BuildsTheBoardOfEachMode) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.screen);
        SetUp();
        PianoBoard* b = start(m.factory);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(runningScreen(), m.screen);
        EXPECT_TRUE(eng::isInputEnabled());
        // lastHostArgs gives an empty vector when the method was not called, so this comparison
        // fails for a call that did not happen as well as for a wrong number.
        EXPECT_EQ(lastHostArgs("getClassName"), std::vector<double>{double(m.modeNumber)});
        EXPECT_EQ(class_id, m.classIdAfter);
        EXPECT_GE(firstEvent("music", "op", "pause"), 0);

        const float columns[4] = {96, 288, 480, 672};
        for (int row = 1; row <= m.rows; ++row) {
            int blacks = 0;
            for (int c = 0; c < 4; ++c) {
                // Tiles are numbered from 1, row by row from the bottom: row 2, column index 3 is
                // 4 * 1 + 3 + 1 = tile[8], at x = 672, y = 620.
                eng::Sprite* t = b->tile[4 * (row - 1) + c + 1];
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->getName(), "tile[" + std::to_string(4 * (row - 1) + c + 1) + "]");
                EXPECT_EQ(t->getPosition(), eng::Vec2(columns[c], 290.0f + 330.0f * (row - 1)));
                blacks += isBlack(t);
            }
            EXPECT_EQ(blacks, 1) << "row " << row;
        }
        // Slot 0 stays null because numbering starts at 1. Code that walks the whole array has to
        // skip null slots, as the fixture's helpers do.
        EXPECT_EQ(b->tile[0], nullptr);
        // Slots past the mode's last row stay null too; with 5 rows that starts at tile[21].
        for (int k = 4 * m.rows + 1; k <= PianoBoard::kMaxTiles; ++k)
            EXPECT_EQ(b->tile[k], nullptr);
        for (int j = 1; j <= 3; ++j) {
            ASSERT_NE(b->line[j], nullptr);
            EXPECT_EQ(b->line[j]->getPositionY(), 600);
            EXPECT_EQ(b->line[j]->getLocalZOrder(), 5);
        }

        // The start label rides on row 1's black tile.
        ASSERT_NE(b->start_label, nullptr);
        EXPECT_EQ(text(b->start_label), "Start");
        // The cast is unchecked, so this line relies on the label's parent being a tile sprite.
        EXPECT_TRUE(isBlack(static_cast<eng::Sprite*>(b->start_label->getParent())));
        EXPECT_EQ(b->start_label->getParent()->getPositionY(), 290);
        EXPECT_EQ(text(b->intro_label), tr(m.introKey));
        EXPECT_TRUE(b->intro_label->isVisible());
        EXPECT_EQ(text(b->score_label), m.scoreLabel);
        EXPECT_FALSE(b->score_label->isVisible());
        // The label is built with zero width and is at scale 1 after a loss, so its message is
        // invisible until a game ends.
        EXPECT_EQ(b->status_label->getScaleX(), 0);
        EXPECT_NEAR(viewCentre(b->tile[1]).y, m.row1ViewY, 0.05f);
    }
}

// Spanish shrinks the label in Classic and Arcade, Russian in Time. The remaining cases swap the
// languages to show that the other one leaves the scale at 1.
TEST_F(BoardTest, StartLabelIsSmallerOnlyInTheModesLanguage) {
    struct Case {
        const char* language;
        Factory factory;
        float scale;
    } cases[] = {
        {"es", &Piano_Classic::createScene, 0.7f}, {"ru", &Piano_Classic::createScene, 1.0f},
        {"es", &Piano_Arcade::createScene, 0.7f},  {"ru", &Piano_Time::createScene, 0.7f},
        {"es", &Piano_Time::createScene, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        // The override comes after SetUp and before start, because the scale is checked right
        // after the build with no frame in which a later language change could take effect.
        eng::Device::setLanguageOverride(c.language);
        PianoBoard* b = start(c.factory);
        EXPECT_FLOAT_EQ(b->start_label->getScaleX(), c.scale);
    }
}

TEST_F(BoardTest, FirstTouchOnAPlainTileEndsTheGameAtOnce) {
    struct Case {
        const Mode& mode;
        const char* message;
        eng::Color3B tappedColor;
        // Frames are sixtieths of a second: 24 is 0.4 s, 48 is 0.8 s and 60 is 1.0 s.
        int inputPauseFrames;
        int popupFrames;
        const char* score;
        const char* bestKey;
        float storedBest;  // < 0: absent
        // An absent key shows as an empty text in Arcade and Alert but as "0" in Time; a stored
        // 100.0 shows as "100".
        const char* best;
        bool startLabelStays;
        bool posts;  // a lost time trial has no time for the leaderboard; a count stands
    } cases[] = {
        {kModes[0], "Do Not Touch White Tile", eng::colors::kYellow, 24, 48, "0.0", "best_score",
         100.0f, "100", false, false},
        {kModes[1], "Do Not Touch Image", eng::colors::kYellow, 24, 48, "0.0",
         "Classic_BG_best_score", 100.0f, "100", false, false},
        {kModes[2], "Do Not Touch White Tile", eng::colors::kYellow, 60, 48, "0",
         "Arcade_best_score", -1, "", true, true},
        {kModes[3], "Do Not Touch White Tile", eng::colors::kRed, 60, 48, "0", "Alert_best_score",
         -1, "", true, true},
        {kModes[4], "Do Not Touch White Tile", eng::colors::kYellow, 24, 60, "0", "Time_best_score",
         -1, "0", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.screen);
        SetUp();
        // The preset must be in the store before the game starts. A negative storedBest leaves the
        // key absent instead of storing the number.
        if (c.storedBest >= 0) presetFloat(c.bestKey, c.storedBest);
        PianoBoard* b = start(c.mode.factory);
        frames(60);  // past the build's own input switch-on, which would end the pause early
        const auto before = positions(b);
        eng::Sprite* plain = plainTileAt(b, 290);
        ASSERT_NE(plain, nullptr);
        // Drops the sounds and store events of the build, so the counts below belong to the tap.
        events.clear();

        ASSERT_TRUE(tap(plain));
        EXPECT_TRUE(b->started);
        EXPECT_EQ(text(b->status_label), tr(c.message));
        EXPECT_EQ(plain->getColor(), c.tappedColor);
        EXPECT_EQ(effects("gameover.mp3"), 1);
        EXPECT_EQ(hostCalls("showFullAd"), 1);
        EXPECT_FALSE(eng::isInputEnabled());
        EXPECT_FALSE(tap(lowestBlack(b))) << "input is off after a wrong tap";

        // Both moments are recorded in one run, since they overlap. Counting starts at 1, so a
        // value still 0 after the loop means the event did not happen and fails the comparison.
        int inputBack = 0, popupAt = 0;
        for (int f = 1; f <= 120; ++f) {
            frames(1);
            if (!inputBack && eng::isInputEnabled()) inputBack = f;
            if (!popupAt && b->popup()->popup_layer) popupAt = f;
        }
        EXPECT_EQ(inputBack, c.inputPauseFrames);
        EXPECT_EQ(popupAt, c.popupFrames);
        ASSERT_NE(b->popup()->popup_layer, nullptr);
        EXPECT_FLOAT_EQ(b->popup()->popup_layer->getScaleX(), 1.0f) << "grown in";
        EXPECT_FLOAT_EQ(b->status_label->getScaleX(), 1.0f);
        EXPECT_EQ(text(b->popup()->score_value), c.score);
        EXPECT_EQ(text(b->popup()->best_value), c.best);
        EXPECT_EQ(hostCalls("submitScore"), c.posts ? 1 : 0);
        if (c.posts) {
            EXPECT_EQ(lastHostArgs("submitScore"), std::vector<double>{0});
        }
        // Host methods are matched by exact spelling, so this is a different method from
        // submitScore above.
        EXPECT_EQ(hostCalls("Submit_Score"), 0);
        // A loss shows a score of 0.0 in the time modes. Storing it would leave a best time that
        // no later game could get below.
        EXPECT_EQ(storeWrites(c.bestKey), 0);
        EXPECT_EQ(b->start_label->isVisible(), c.startLabelStays);
        EXPECT_TRUE(positions(b) == before) << "the board never moved";
    }
}

// Italian narrows the score caption and Russian the best caption, while English leaves both at
// full size.
TEST_F(BoardTest, PopupShowsItsItemsWithTheirCaptions) {
    struct Case {
        const char* language;
        float scoreCaption;
        float bestCaption;
    } cases[] = {{"en", 1, 1}, {"it", 0.7f, 1}, {"ru", 1, 0.7f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetUp();
        eng::Device::setLanguageOverride(c.language);
        PianoBoard* b = lostGameWithPopup(kModes[0]);
        ASSERT_NE(b->popup()->popup_layer, nullptr);
        EXPECT_EQ(b->popup()->popup_layer->getParent(), b);
        // 990 puts the popup above the board's divider lines, which are at 5.
        EXPECT_EQ(b->popup()->popup_layer->getLocalZOrder(), 990);
        EXPECT_FLOAT_EQ(b->popup()->score_caption->getScaleX(), c.scoreCaption);
        EXPECT_FLOAT_EQ(b->popup()->best_caption->getScaleY(), c.bestCaption);
        EXPECT_EQ(text(b->popup()->score_caption), tr("YOUR SCORE"));
        EXPECT_EQ(text(b->popup()->best_caption), tr("BEST SCORE"));
        EXPECT_EQ(text(b->popup()->video_caption), tr("Video Ads"));
        EXPECT_EQ(b->popup()->video_caption->getParent(), b->popup()->video_button);
        const eng::ImageButton* buttons[] = {
            b->popup()->backdrop_button, b->popup()->level_button,   b->popup()->replay_button,
            b->popup()->facebook_button, b->popup()->twitter_button, b->popup()->video_button};
        for (const eng::ImageButton* button : buttons) {
            ASSERT_NE(button, nullptr);
            // A button is not a direct child of the popup: it sits in a menu named after it, and
            // that menu hangs on popup_layer.
            EXPECT_EQ(button->getParent()->getName(), button->getName() + "_menu");
            EXPECT_EQ(button->getParent()->getParent(), b->popup()->popup_layer);
        }
    }
}

TEST_F(BoardTest, ShareAndVideoButtonsClickThenAskTheHost) {
    struct Case {
        const char* button;
        // A pointer to member lets one table name the buttons before any popup exists; it is
        // applied to each mode's own popup in the loop.
        eng::ImageButton* ResultPopup::*member;
        const char* hostMethod;
    } cases[] = {{"facebook", &ResultPopup::facebook_button, "shareFb"},
                 {"twitter", &ResultPopup::twitter_button, "shareTwitter"},
                 {"video", &ResultPopup::video_button, "displayVideoAds"}};
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.screen);
        SetUp();
        PianoBoard* b = lostGameWithPopup(m);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.button);
            // Clearing for every button removes the loss's gameover sound and the previous
            // button's click, so the counts of 1 and 0 below hold for this tap alone.
            events.clear();
            ASSERT_TRUE(tap(b->popup()->*c.member));
            EXPECT_EQ(effects("Tap sound.mp3"), 1);
            int click = firstEvent("effect", "file", "Tap sound.mp3");
            int call = firstEvent("host", "method", c.hostMethod);
            ASSERT_GE(call, 0);
            // firstEvent returns -1 for no match, which would pass this test for the click; the
            // effect count of 1 above rules that out.
            EXPECT_LT(click, call);
            EXPECT_EQ(effects("gameover.mp3"), 0) << "the board below saw nothing";
        }
    }
}

TEST_F(BoardTest, BackdropAdvertComesOnTheTenthTapThenEveryNinth) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.screen);
        SetUp();
        lostGameWithPopup(m);
        // The wrong tap that ended the game already asked for one advert, so the count starts from
        // here.
        const int before = hostCalls("showFullAd");
        const eng::Vec2 corner{40, 40};  // on the backdrop, away from every button
        // Returns the total since before, not the adverts of this batch. The calls add up to 9,
        // 10, 18 and 19 taps, with adverts due at the 10th and the 19th.
        auto tapsThenAdverts = [&](int taps) {
            for (int i = 0; i < taps; ++i) tapAt(corner);
            return hostCalls("showFullAd") - before;
        };
        EXPECT_EQ(tapsThenAdverts(9), 0);
        EXPECT_EQ(tapsThenAdverts(1), 1);
        EXPECT_EQ(tapsThenAdverts(8), 1);
        EXPECT_EQ(tapsThenAdverts(1), 2);
        EXPECT_EQ(effects("Tap sound.mp3"), 0) << "the backdrop makes no sound";
        // The one gameover sound is the loss itself; events are not cleared in this test.
        EXPECT_EQ(effects("gameover.mp3"), 1) << "the board below saw nothing";
    }
}

TEST_F(BoardTest, LevelAndReplayClickThenLeave) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.screen);
        SetUp();
        PianoBoard* b = lostGameWithPopup(m);
        events.clear();
        ASSERT_TRUE(tap(b->popup()->replay_button));
        EXPECT_EQ(effects("Tap sound.mp3"), 1);
        // The scene change takes effect in the next frame, so the running screen is read after it.
        frames(1);
        EXPECT_EQ(runningScreen(), m.screen);
        ASSERT_NE(runningBoard(), nullptr);
        EXPECT_EQ(runningBoard()->popup()->popup_layer, nullptr) << "a fresh game";
        // A scene event that was not recorded gives -1 and fails here, because the click's index
        // is at least 0.
        EXPECT_LT(firstEvent("effect", "file", "Tap sound.mp3"),
                  firstEvent("scene", "screen", m.screen));

        // Starts a second lost game without SetUp. The old board pointer belongs to the replaced
        // scene, so b is assigned again.
        b = lostGameWithPopup(m);
        events.clear();
        ASSERT_TRUE(tap(b->popup()->level_button));
        EXPECT_EQ(effects("Tap sound.mp3"), 1);
        frames(1);
        EXPECT_EQ(runningScreen(), m.levelScreen);
    }
}

TEST_F(BoardTest, BackKeyLeavesDuringPlayWithoutStoringOrSubmitting) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE(m.screen);
        SetUp();
        PianoBoard* b = start(m.factory);
        ASSERT_TRUE(tap(lowestBlack(b)));
        frames(30);
        // What the screen we go back to asks for by itself when it is built.
        int before = hostCalls("showFullAd");
        (void)m.levelFactory();
        // The scene built above is discarded at once; it serves only to count the adverts its own
        // construction asks for, so they can be told apart from one asked for by the back key.
        const int screenAdverts = hostCalls("showFullAd") - before;
        // The picture mode asks for one advert of its own on leaving. The std::string makes this
        // compare text rather than pointers.
        const bool advertFirst = std::string(m.screen) == "Piano_Classic_BG";

        events.clear();
        // Taken again because the trial build above may have raised the count.
        before = hostCalls("showFullAd");
        pressBack();
        frames(1);
        EXPECT_EQ(runningScreen(), m.levelScreen);
        EXPECT_EQ(hostCalls("showFullAd") - before, screenAdverts + (advertFirst ? 1 : 0));
        EXPECT_EQ(hostCalls("submitScore"), 0);
        // Counts a store event on any key containing "best", which covers the separate best-score
        // keys of all modes in one check.
        int stores = 0;
        for (const GameEvent& e : events)
            stores += e.kind == "store" && e.text("key").find("best") != std::string::npos;
        EXPECT_EQ(stores, 0);
    }
}

}  // namespace
