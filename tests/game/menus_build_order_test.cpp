// What each menu screen asks of the platform while it is built and in its first second, in
// order: the input switch, the music, the volumes and the host.
#include <functional>
#include <string>
#include <vector>

#include "menus/main_level_screen.h"
#include "menus/main_screen.h"
#include "menus/piano_bg_level_screen.h"
#include "tests/game/menus_fixture.h"

namespace {

using MenusBuildOrderTest = MenusTest;

TEST_F(MenusBuildOrderTest, ScreensAskThePlatformInOrder) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<std::unique_ptr<eng::Scene>()> build;
        std::vector<std::string> atBuild;
        std::vector<std::string> byOneSecond;  // further calls up to 1.05 s later
    };
    const Case cases[] = {
        {"main screen, sound on",
         [] { is_music_on = true; },
         MainScreen::createScene,
         {"input on", "music pause", "music_volume 0.5", "effects_volume 1", "music resume"},
         {"host moreGames", "input on"}},
        {"main screen, sound off",
         [] { is_music_on = false; },
         MainScreen::createScene,
         {"input on", "music pause", "effects_volume 0", "music_volume 0"},
         {"host moreGames", "input on"}},
        {"mode selection",
         [] {},
         Main_LevelScreen::createScene,
         {"host showFullAd", "input on", "music resume"},
         {}},
        {"pictures",
         [] {},
         Piano_BG_level_screen::createScene,
         {"input on", "music pause"},
         {"input on"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::Director::instance().reset();
        c.setUp();
        clearRecord();
        auto scene = c.build();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(platformCalls(), c.atBuild);
        eng::Director::instance().runWithScene(std::move(scene));
        clearRecord();
        advance(1.05);
        EXPECT_EQ(platformCalls(), c.byOneSecond);
    }
}

}  // namespace
