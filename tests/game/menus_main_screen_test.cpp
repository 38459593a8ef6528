// The title screen driven as a player: its button table, the sound switch, the delayed
// more-games request, the pause after a video tap and the back key.
#include <algorithm>
#include <string>
#include <vector>

#include "menus/main_level_screen.h"
#include "menus/main_screen.h"
#include "tests/game/menus_fixture.h"
#include "tests/game/screen_pixels.h"

namespace {

using MainScreenTest = MenusTest;

// Each row restarts the title screen, so input left off or a screen change in one row cannot leak
// into the next. Host calls, sounds and input switches are checked before any further frame runs,
// which pins them to the tap itself; only the press feedback and the screen swap are given frames.
TEST_F(MainScreenTest, EachButtonActsThroughTheHost) {
    struct Case {
        const char* name;
        // A pointer to member, because the buttons exist only once the row's own screen is built;
        // it is resolved against that screen with main->*c.button.
        eng::Sprite* MainScreen::*button;
        std::vector<std::string> host;
        bool tapSound;
        // Settings recorded during the tap, in order. Empty means the switch was not touched,
        // {false} that the tap left input off, and {false, true} that it went off and the next
        // screen's build turned it on again.
        std::vector<bool> inputSwitches;
        const char* screenAfter;
        // Press feedback: the button's scale `feedbackAt` seconds after the tap (0 = none).
        float feedbackAt;
        // Compared with the horizontal scale only, within 0.02; unused when feedbackAt is 0.
        float feedbackScale;
    };
    const Case cases[] = {
        {"leaderboard",
         &MainScreen::leaderboard_button,
         {"displayLeaderBored"},
         false,
         {},
         "MainScreen",
         0,
         0},
        {"video",
         &MainScreen::video_button,
         {"displayVideoAds"},
         true,
         {false},
         "MainScreen",
         0,
         0},
        {"rate", &MainScreen::rate_button, {"rateUs"}, true, {}, "MainScreen", 0.3f, 0.5f},
        {"share", &MainScreen::share_button, {"shareApp"}, true, {}, "MainScreen", 0.2f, 0.9f},
        {"more", &MainScreen::more_button, {"moreGames"}, true, {}, "MainScreen", 0.3f, 0.5f},
        // The mode selection screen is built at once and asks for its advert.
        {"play",
         &MainScreen::play_button,
         {"showFullAd"},
         true,
         {false, true},
         "Main_LevelScreen",
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainScreen* main = start<MainScreen>();
        ASSERT_NE(main, nullptr);
        // Building the screen records an input switch of its own, which would otherwise head the
        // row's list.
        clearRecord();

        eng::Sprite* button = main->*c.button;
        EXPECT_TRUE(tap(button));
        EXPECT_EQ(hostMethods(), c.host);
        EXPECT_EQ(effectCount("Tap sound.mp3"), c.tapSound ? 1 : 0);
        EXPECT_EQ(inputSwitches(), c.inputSwitches);
        if (c.feedbackAt > 0) {
            // Whole frames at 60 a second: 0.3 s is 18 frames and 0.2 s is 12, so the scale is
            // sampled at one exact moment of the press animation.
            advance(c.feedbackAt);
            EXPECT_NEAR(button->getScaleX(), c.feedbackScale, 0.02);
        } else {
            // A new scene becomes the running one only on the next frame, so the screen name
            // cannot be read straight after the tap.
            frames(1);
        }
        EXPECT_EQ(screenName(), c.screenAfter);
    }
}

// Claiming is checked twice: by calling the layer's handler directly, and by a full tap through
// the normal delivery path.
TEST_F(MainScreenTest, TouchOutsideEveryButtonIsClaimedAndDoesNothing) {
    MainScreen* main = start<MainScreen>();
    ASSERT_NE(main, nullptr);
    const eng::Vec2 p{600, 700};
    const eng::Node* buttons[] = {main->leaderboard_button, main->video_button, main->rate_button,
                                  main->share_button,       main->more_button,  main->play_button,
                                  main->sound_item};
    // Guards the chosen point: if the layout moved a button over it, the test stops here instead
    // of reporting a misleading host call.
    for (const eng::Node* n : buttons) ASSERT_FALSE(worldBox(n).containsPoint(p)) << n->getName();
    clearRecord();

    // A touch made by hand needs both forms of the point: the design position and the matching
    // view pixels, whose y runs down.
    eng::Touch touch;
    touch.location = p;
    touch.view = viewOf(p);
    EXPECT_TRUE(main->onTouchBegan(touch));
    EXPECT_TRUE(tapAt(p));
    frames(1);
    EXPECT_TRUE(hostMethods().empty());
    EXPECT_TRUE(eventsOf("effect").empty());
    EXPECT_TRUE(inputSwitches().empty());
    EXPECT_EQ(screenName(), "MainScreen");
}

TEST_F(MainScreenTest, PointInTwoButtonsActsForTheEarlierOne) {
    MainScreen* main = start<MainScreen>();
    ASSERT_NE(main, nullptr);
    // The large play button reaches over the share button's corner.
    const eng::Rect share = worldBox(main->share_button);
    const eng::Rect play = worldBox(main->play_button);
    // The overlap starts at the larger minimum and ends at the smaller maximum on each axis. Spans
    // 100 to 300 and 250 to 600, for example, give a start of 250 and a width of 300 - 250 = 50.
    // Boxes that miss each other give a size of zero or less, which the two asserts below reject.
    const eng::Rect both(std::max(share.minX(), play.minX()), std::max(share.minY(), play.minY()),
                         std::min(share.maxX(), play.maxX()) - std::max(share.minX(), play.minX()),
                         std::min(share.maxY(), play.maxY()) - std::max(share.minY(), play.minY()));
    ASSERT_GT(both.size.width, 0);
    ASSERT_GT(both.size.height, 0);
    clearRecord();

    tapAt(centre(both));
    frames(1);
    // The whole list is compared, so a tap that also reached the play button would show up as an
    // extra showFullAd.
    EXPECT_EQ(hostMethods(), std::vector<std::string>{"shareApp"});
    EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
    EXPECT_EQ(screenName(), "MainScreen");
}

TEST_F(MainScreenTest, BuildSetsVolumesFromTheSoundSwitch) {
    struct Case {
        const char* name;
        bool musicOn;
        bool paused;
        float musicVolume;
        float effectsVolume;
        const char* image;
    };
    const Case cases[] = {
        {"sound on", true, false, 0.5f, 1.0f, "Main_screen_sound-on.png"},
        {"sound off", false, true, 0.0f, 0.0f, "Main_screen_sound-off.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Music has to be playing beforehand for the paused state to mean anything: the build
        // pauses it, and resumes it only when the sound is on.
        eng::AudioEngine::instance().playBackgroundMusic("Valentine.mp3", true);
        // Must be set before start(), since the build reads it to choose the volumes and the
        // image.
        is_music_on = c.musicOn;
        MainScreen* main = start<MainScreen>();
        ASSERT_NE(main, nullptr);
        const auto& audio = eng::AudioEngine::instance();
        EXPECT_EQ(audio.isBackgroundMusicPaused(), c.paused);
        EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), c.musicVolume);
        EXPECT_FLOAT_EQ(audio.getEffectsVolume(), c.effectsVolume);
        EXPECT_EQ(main->sound_item->getNormalImage(), c.image);
        // The pressed image equals the normal one, so holding the switch does not show the
        // opposite state.
        EXPECT_EQ(main->sound_item->getSelectedImage(), c.image);
    }
}

TEST_F(MainScreenTest, SoundSwitchIsDrawnInItsMenusOrange) {
    struct Case {
        const char* name;
        bool musicOn;
        int w, h;
    };
    const Case cases[] = {{"on, 768x1024", true, 768, 1024},
                          {"off, 768x1024", false, 768, 1024},
                          {"on, 1080x2340", true, 1080, 2340}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        is_music_on = c.musicOn;
        MainScreen* main = start<MainScreen>();
        ASSERT_NE(main, nullptr);
        Picture shot = Picture::ofRunningScene(c.w, c.h);
        ASSERT_TRUE(shot.valid());
        const PixelBox box = shot.boxOf(main->sound_item);
        // Keeps the shares below meaningful, and rules out dividing by an empty area.
        ASSERT_GT(box.width() * box.height(), 100);
        int orange = 0, white = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const Rgb p = shot.at(x, y);
                // The menu's own 255, 127, 0 falls within these limits, while white fails on both
                // green and blue.
                orange += p.r >= 200 && p.g >= 90 && p.g <= 160 && p.b <= 60;
                white += p.r >= 230 && p.g >= 230 && p.b >= 230;
            }
        // Shares of the box, not pixel counts, let the same limits serve both picture sizes.
        const double area = box.width() * box.height();
        EXPECT_GT(orange / area, 0.4) << "the disc takes the menu's orange";
        EXPECT_LT(white / area, 0.02);
        // The tree still reports each node's own colour.
        EXPECT_EQ(main->sound_menu->getColor(), (eng::Color3B{255, 127, 0}));
        // The item itself stays white, so the orange on screen has to come from the menu above it.
        EXPECT_EQ(main->sound_item->getColor(), eng::colors::kWhite);
    }
}

TEST_F(MainScreenTest, SoundSwitchSetsVolumesButLeavesPausedMusicPaused) {
    auto& audio = eng::AudioEngine::instance();
    audio.playBackgroundMusic("Valentine.mp3", true);
    // Starting muted means the build pauses the music and never resumes it, which is the state the
    // switch must leave alone.
    is_music_on = false;
    MainScreen* main = start<MainScreen>();
    ASSERT_NE(main, nullptr);
    // Drops the build's own music pause, so that the later checks for no music events cover the
    // switch alone.
    clearRecord();

    tap(main->sound_item);
    EXPECT_TRUE(is_music_on);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 1.0f);
    // Turning the sound on is confirmed by a tap sound; turning it off, further down, is silent.
    EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
    EXPECT_TRUE(audio.isBackgroundMusicPaused());
    EXPECT_TRUE(eventsOf("music").empty());
    EXPECT_EQ(main->sound_item->getNormalImage(), "Main_screen_sound-on.png");

    clearRecord();
    tap(main->sound_item);
    EXPECT_FALSE(is_music_on);
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);
    EXPECT_EQ(effectCount("Tap sound.mp3"), 0);
    EXPECT_TRUE(eventsOf("music").empty());
    EXPECT_EQ(main->sound_item->getNormalImage(), "Main_screen_sound-off.png");

    // Muted, a later button still plays its tap sound, at effects volume 0.
    tap(main->rate_button);
    // Counted since the last clearRecord(): switching off added none, so the one sound is the rate
    // button's.
    EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
    EXPECT_FLOAT_EQ(audio.getEffectsVolume(), 0.0f);

    // The mode selection screen is what resumes the music, at the volume the switch left.
    tap(main->play_button);
    frames(1);
    EXPECT_EQ(screenName(), "Main_LevelScreen");
    EXPECT_FALSE(audio.isBackgroundMusicPaused());
    EXPECT_FLOAT_EQ(audio.getBackgroundMusicVolume(), 0.0f);
}

TEST_F(MainScreenTest, MoreGamesOneSecondAfterEveryVisit) {
    ASSERT_NE(start<MainScreen>(), nullptr);
    // 54 frames, plus the one run by start(), make 55 of the 60 in a second; the next 9 bring it
    // to 64, just past the mark.
    advance(0.9);
    EXPECT_EQ(hostCount("moreGames"), 0);
    advance(0.15);
    EXPECT_EQ(hostCount("moreGames"), 1);
    // Another two seconds show that the request is made once per visit and does not repeat.
    advance(2.0);
    EXPECT_EQ(hostCount("moreGames"), 1);

    // Second visit, by the play button and the mode selection screen's back key.
    tap(screen<MainScreen>()->play_button);
    frames(1);
    ASSERT_EQ(screenName(), "Main_LevelScreen");
    pressKey(eng::KeyCode::Back);
    frames(1);
    ASSERT_EQ(screenName(), "MainScreen");
    advance(0.9);
    // The record is not cleared in this test, so this 1 is still the first visit's request.
    EXPECT_EQ(hostCount("moreGames"), 1);
    advance(0.15);
    EXPECT_EQ(hostCount("moreGames"), 2);

    // A visit left before its second is up asks for nothing.
    tap(screen<MainScreen>()->play_button);
    frames(1);
    pressKey(eng::KeyCode::Back);
    frames(1);
    // Leaves about half a second in. The two seconds that follow run well past the moment the
    // request would have come, and the count stays at 2.
    advance(0.5);
    tap(screen<MainScreen>()->play_button);
    advance(2.0);
    EXPECT_EQ(screenName(), "Main_LevelScreen");
    EXPECT_EQ(hostCount("moreGames"), 2);
}

TEST_F(MainScreenTest, VideoTapIgnoresInputForEightTenthsOfASecond) {
    MainScreen* main = start<MainScreen>();
    ASSERT_NE(main, nullptr);
    tap(main->video_button);
    EXPECT_FALSE(eng::isInputEnabled());
    // 45 frames, short of the 48 that make 0.8 s; the 6 further on bring the total to 51.
    advance(0.75);
    EXPECT_FALSE(tapAt(centre(worldBox(main->rate_button))));
    EXPECT_FALSE(pressKey(eng::KeyCode::Back));
    EXPECT_EQ(hostCount("rateUs"), 0);
    EXPECT_EQ(hostCount("extiDialog"), 0);
    advance(0.1);
    EXPECT_TRUE(eng::isInputEnabled());
    EXPECT_TRUE(tapAt(centre(worldBox(main->rate_button))));
    // One, not two: the tap made while input was off was dropped, not held back and delivered
    // later.
    EXPECT_EQ(hostCount("rateUs"), 1);
}

TEST_F(MainScreenTest, BackKeyAsksForTheExitDialog) {
    struct Case {
        const char* name;
        eng::KeyCode key;
        std::vector<std::string> host;
    };
    const Case cases[] = {
        {"back", eng::KeyCode::Back, {"extiDialog"}},
        {"menu", static_cast<eng::KeyCode>(15), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(start<MainScreen>(), nullptr);
        clearRecord();
        pressKey(c.key);
        // Only two frames run in each visit, so the delayed moreGames request cannot slip into the
        // list compared next.
        frames(1);
        EXPECT_EQ(hostMethods(), c.host);
        EXPECT_EQ(screenName(), "MainScreen");
    }
}

}  // namespace
