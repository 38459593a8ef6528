// The mode selection screen and its rate prompt, driven as a player: the six buttons, the
// Alert lock and how the prompt lifts it, and what the prompt keeps from the screen beneath.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "menus/main_level_screen.h"
#include "menus/main_screen.h"
#include "menus/piano_bg_level_screen.h"
#include "menus/rate_us_popup_screen.h"
#include "tests/game/menus_fixture.h"
#include "tests/game/screen_pixels.h"

namespace {

class LevelScreenTest : public MenusTest {
protected:
    /// Every rate prompt attached to the mode selection screen, oldest first.
    std::vector<Rate_Us_Popup_screen*> prompts() const {
        std::vector<Rate_Us_Popup_screen*> out;
        if (auto* level = screen<Main_LevelScreen>())
            for (eng::Node* child : level->getChildren())
                if (auto* p = dynamic_cast<Rate_Us_Popup_screen*>(child)) out.push_back(p);
        return out;
    }
    /// Opens a rate prompt by tapping the locked Alert button; nullptr if none appeared.
    Rate_Us_Popup_screen* openPrompt() {
        tap(screen<Main_LevelScreen>()->deco_tile[7]);
        frames(1);
        auto all = prompts();
        return all.empty() ? nullptr : all.back();
    }
    static const eng::Vec2 kPadlockPlace;
};

const eng::Vec2 LevelScreenTest::kPadlockPlace{580, 524};

TEST_F(LevelScreenTest, EveryVisitClearsThePictureFlagAndAsksForAnAdvert) {
    eng::AudioEngine::instance().playBackgroundMusic("Valentine.mp3", true);
    eng::AudioEngine::instance().pauseBackgroundMusic();
    is_Classic_bg_selected = true;
    ASSERT_NE(start<Main_LevelScreen>(), nullptr);
    EXPECT_FALSE(is_Classic_bg_selected);
    EXPECT_EQ(hostCount("showFullAd"), 1);
    EXPECT_TRUE(eng::isInputEnabled());
    EXPECT_FALSE(eng::AudioEngine::instance().isBackgroundMusicPaused());

    // Back through the main screen, then through the picture screen.
    tap(screen<Main_LevelScreen>()->back_button);
    frames(1);
    ASSERT_EQ(screenName(), "MainScreen");
    tap(screen<MainScreen>()->play_button);
    frames(1);
    ASSERT_EQ(screenName(), "Main_LevelScreen");
    EXPECT_EQ(hostCount("showFullAd"), 2);
    tap(screen<Main_LevelScreen>()->deco_tile[9]);
    frames(1);
    ASSERT_EQ(screenName(), "Piano_BG_level_screen");
    pressKey(eng::KeyCode::Back);
    frames(1);
    ASSERT_EQ(screenName(), "Main_LevelScreen");
    EXPECT_EQ(hostCount("showFullAd"), 3);
    EXPECT_FALSE(is_Classic_bg_selected);
}

TEST_F(LevelScreenTest, OneTouchUpStartsOneScreenWithOneTapSound) {
    struct Case {
        const char* name;
        int tile;  // 0: the back button
        bool alertUnlocked;
        const char* screen;
        bool pictureFlag;  // is_Classic_bg_selected once the next screen is built
    };
    const Case cases[] = {
        {"Classic, left tile", 1, false, "Piano_Classic", false},
        {"Classic, right tile", 2, false, "Piano_Classic", false},
        {"Arcade", 3, false, "Piano_Arcade", false},
        {"Time", 6, false, "Piano_Time", false},
        {"Alert unlocked", 7, true, "Piano_Alert", false},
        {"Classic Pic", 10, false, "Piano_BG_level_screen", true},
        {"Time Pic", 11, false, "Piano_BG_level_screen", false},
        {"back button over tile 1", 0, false, "MainScreen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::SettingsStore::instance().remove(keys::kAlertUnlock);
        if (c.alertUnlocked) eng::SettingsStore::instance().setInteger(keys::kAlertUnlock, 2);
        Main_LevelScreen* level = start<Main_LevelScreen>();
        ASSERT_NE(level, nullptr);
        clearRecord();

        tap(c.tile == 0 ? static_cast<eng::Node*>(level->back_button) : level->deco_tile[c.tile]);
        EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
        // Off for the tap, then on once by the build of the one next screen.
        EXPECT_EQ(inputSwitches(), (std::vector<bool>{false, true}));
        EXPECT_EQ(is_Classic_bg_selected, c.pictureFlag);
        frames(1);
        EXPECT_EQ(eventsOf("scene").size(), 1u);
        EXPECT_EQ(screenName(), c.screen);
    }
}

TEST_F(LevelScreenTest, EdgeSharedByTwoButtonsActsForTheEarlierOne) {
    Main_LevelScreen* level = start<Main_LevelScreen>();
    ASSERT_NE(level, nullptr);
    // Tile 2 (Classic) and tile 3 (Arcade) meet here; edges belong to both boxes.
    const eng::Vec2 edge{level->deco_tile[2]->getBoundingBox().maxX(), 856};
    ASSERT_TRUE(level->deco_tile[3]->getBoundingBox().containsPoint(edge));
    clearRecord();
    tapAt(edge);
    frames(1);
    EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
    EXPECT_EQ(screenName(), "Piano_Classic");
}

TEST_F(LevelScreenTest, TapOutsideEveryButtonDoesNothing) {
    Main_LevelScreen* level = start<Main_LevelScreen>();
    ASSERT_NE(level, nullptr);
    struct Case {
        const char* name;
        eng::Vec2 point;
    };
    const float rowGap = (level->deco_tile[5]->getBoundingBox().minY() +
                          level->deco_tile[9]->getBoundingBox().maxY()) /
                         2;
    const Case cases[] = {
        {"between the middle and bottom rows", {288, rowGap}},
        {"below the bottom row", {480, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 1; k <= 12; ++k)
            ASSERT_FALSE(level->deco_tile[k]->getBoundingBox().containsPoint(c.point)) << k;
        clearRecord();
        tapAt(c.point);
        frames(1);
        EXPECT_TRUE(eventsOf("effect").empty());
        EXPECT_TRUE(eventsOf("scene").empty());
        EXPECT_TRUE(prompts().empty());
        EXPECT_EQ(screenName(), "Main_LevelScreen");
    }
}

TEST_F(LevelScreenTest, LockedAlertOpensThePromptInsteadOfTheMode) {
    Main_LevelScreen* level = start<Main_LevelScreen>();
    ASSERT_NE(level, nullptr);
    frames(5);
    EXPECT_EQ(level->lock_sprite->getPosition(), kPadlockPlace);
    clearRecord();

    // The padlock sits over the Alert button's right tile; tapping it is tapping Alert.
    tap(level->lock_sprite);
    frames(1);
    EXPECT_EQ(screenName(), "Main_LevelScreen");
    ASSERT_EQ(prompts().size(), 1u);
    EXPECT_EQ(prompts()[0]->getLocalZOrder(), 500);
    EXPECT_EQ(prompts()[0]->getName(), "Rate_Us_Popup_screen");
    EXPECT_TRUE(eventsOf("effect").empty());
    for (bool on : inputSwitches()) EXPECT_TRUE(on);
    EXPECT_TRUE(eng::isInputEnabled());
    EXPECT_TRUE(eventsOf("scene").empty());
}

TEST_F(LevelScreenTest, RateButtonUnlocksAlertForGood) {
    ASSERT_NE(start<Main_LevelScreen>(), nullptr);
    Rate_Us_Popup_screen* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    clearRecord();

    tap(prompt->rate_button);
    // Click sound, rating page, then the unlock written and flushed, in that order.
    const std::vector<std::string> expected = {"effect clicksound.mp3", "host rateUs",
                                               "store set_int chack_lock_level", "store flush"};
    EXPECT_EQ(platformCalls(), expected);
    EXPECT_EQ(hostCount("rateUs"), 1);
    EXPECT_EQ(eng::SettingsStore::instance().getInteger("chack_lock_level"), 2);
    EXPECT_EQ(prompt->panel->getPosition(), eng::Vec2(2000, 2000));
    EXPECT_EQ(prompt->backdrop_menu->getPosition(), eng::Vec2(2000, 2000));

    Main_LevelScreen* level = screen<Main_LevelScreen>();
    EXPECT_EQ(level->lock_sprite->getPosition(), kPadlockPlace);
    frames(1);
    EXPECT_EQ(level->lock_sprite->getPosition(), eng::Vec2(2000, 2000));

    clearRecord();
    tap(level->deco_tile[7]);
    EXPECT_EQ(effectCount("Tap sound.mp3"), 1);
    frames(1);
    EXPECT_EQ(screenName(), "Piano_Alert");

    // The unlock was flushed: a store read afresh from its file still has it.
    eng::SettingsStore::instance().open(storePath_);
    EXPECT_EQ(eng::SettingsStore::instance().getInteger("chack_lock_level"), 2);
}

TEST_F(LevelScreenTest, CancelLeavesAlertLocked) {
    ASSERT_NE(start<Main_LevelScreen>(), nullptr);
    Rate_Us_Popup_screen* prompt = openPrompt();
    ASSERT_NE(prompt, nullptr);
    clearRecord();

    tap(prompt->cancel_button);
    EXPECT_EQ(effectCount("clicksound.mp3"), 1);
    EXPECT_TRUE(eventsOf("store").empty());
    EXPECT_TRUE(hostMethods().empty());
    EXPECT_EQ(prompt->cancel_button->getPosition(), eng::Vec2(2000, 2000));
    frames(3);
    EXPECT_EQ(screen<Main_LevelScreen>()->lock_sprite->getPosition(), kPadlockPlace);

    // The hidden prompt no longer takes touches: Alert opens a second one.
    ASSERT_NE(openPrompt(), nullptr);
    EXPECT_EQ(prompts().size(), 2u);
    EXPECT_EQ(effectCount("Tap sound.mp3"), 0);
    EXPECT_EQ(screenName(), "Main_LevelScreen");
}

TEST_F(LevelScreenTest, ShownPromptKeepsTapsFromTheScreenBeneath) {
    struct Case {
        const char* name;
        int tile;  // 0: the back button
    };
    const Case cases[] = {
        {"Classic beneath", 1},
        {"Alert beneath", 7},
        {"Time Pic beneath", 12},
        {"back button beneath", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Main_LevelScreen* level = start<Main_LevelScreen>();
        ASSERT_NE(level, nullptr);
        ASSERT_NE(openPrompt(), nullptr);
        clearRecord();

        tap(c.tile == 0 ? static_cast<eng::Node*>(level->back_button) : level->deco_tile[c.tile]);
        frames(1);
        EXPECT_TRUE(eventsOf("effect").empty());
        EXPECT_TRUE(inputSwitches().empty());
        EXPECT_TRUE(hostMethods().empty());
        EXPECT_EQ(prompts().size(), 1u);
        EXPECT_EQ(screenName(), "Main_LevelScreen");
    }
}

TEST_F(LevelScreenTest, BackKeyWithAPromptBuildsOneMainScreen) {
    // The prompt and the screen beneath both listen for keys; only one of them may answer.
    struct Case {
        const char* name;
        eng::ImageButton* Rate_Us_Popup_screen::*closeWith;
    };
    const Case cases[] = {{"prompt shown", nullptr},
                          {"prompt cancelled", &Rate_Us_Popup_screen::cancel_button},
                          {"prompt rated", &Rate_Us_Popup_screen::rate_button}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_NE(start<Main_LevelScreen>(), nullptr);
        Rate_Us_Popup_screen* prompt = openPrompt();
        ASSERT_NE(prompt, nullptr);
        if (c.closeWith) tap(prompt->*c.closeWith);
        clearRecord();
        pressKey(eng::KeyCode::Back);
        frames(1);
        EXPECT_EQ(screenName(), "MainScreen");
        EXPECT_TRUE(eventsOf("effect").empty());
        // Each main screen build pauses the music once.
        int pauses = 0;
        for (const MenusEvent& e : eventsOf("music")) pauses += e.text("op") == "pause";
        EXPECT_EQ(pauses, 1);
        for (const std::string& line : logs) EXPECT_EQ(line.find("NAVIGATION"), std::string::npos);
    }
}

}  // namespace

namespace {

// A button is two tiles, and the seam between them used to run through its caption
// ("Al|ert"): no pixel of the seam's colour shows inside a caption's box.
TEST_F(LevelScreenTest, NoSeamBetweenAButtonsTwoTilesRunsThroughItsCaption) {
    for (const auto& [w, h] : {std::pair{768, 1024}, std::pair{360, 640}, std::pair{1080, 2340}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        SetUp();
        Main_LevelScreen* level = start<Main_LevelScreen>();
        ASSERT_NE(level, nullptr);
        const Picture shot = Picture::ofRunningScene(w, h);
        ASSERT_TRUE(shot.valid());
        const eng::Label* captions[] = {level->classic_caption,     level->arcade_caption,
                                        level->time_caption,        level->alert_caption,
                                        level->classic_pic_caption, level->time_pic_caption};
        for (int b = 0; b < 6; ++b) {
            SCOPED_TRACE(captions[b]->getName());
            const PixelBox box = shot.boxOf(captions[b]);
            const PixelBox tile = shot.boxOf(level->deco_tile[2 * b + 1]);
            // The seam is the screen's ground showing between the tiles, as under the rows.
            const int seamX = tile.right;
            const Rgb seam = shot.at(shot.width() / 2, shot.height() - 2);
            int seen = 0;
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = std::max(box.left, seamX - 6); x <= std::min(box.right - 1, seamX + 6);
                     ++x) {
                    // By colour, not brightness: the letters' soft edges are greys too.
                    const Rgb p = shot.at(x, y);
                    seen +=
                        std::abs(p.r - seam.r) + std::abs(p.g - seam.g) + std::abs(p.b - seam.b) <
                        30;
                }
            EXPECT_EQ(seen, 0) << "seam colour " << seam.r << "," << seam.g << "," << seam.b;
            // Just above the letters, across the covered seam, the button is one flat colour:
            // what covers the seam leaves no frame of its own.
            const int y = box.top - 2;
            const Rgb own = shot.at((tile.left + tile.right) / 4 + tile.left / 2, y);
            int framed = 0;
            for (int x = seamX - 12; x <= seamX + 12; ++x) {
                const Rgb p = shot.at(x, y);
                framed +=
                    std::abs(p.r - own.r) + std::abs(p.g - own.g) + std::abs(p.b - own.b) > 24;
            }
            EXPECT_EQ(framed, 0) << "at row " << y;
        }
    }
}

}  // namespace
