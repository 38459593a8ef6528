// Moving between screens: each factory builds the screen it names, and a screen that cannot
// be built leaves the player where they were, with input back on.
#include "app/navigation.h"

#include <memory>
#include <string>

#include "engine/input.h"
#include "game/mode_id.h"
#include "menus/main_screen.h"
#include "tests/game/menus_fixture.h"

namespace {

class NavigationTest : public MenusTest {};

std::unique_ptr<eng::Scene> classic() { return nav::gameScreen(ModeId::Classic); }
std::unique_ptr<eng::Scene> classicPicture() { return nav::gameScreen(ModeId::ClassicPicture); }
std::unique_ptr<eng::Scene> arcade() { return nav::gameScreen(ModeId::Arcade); }
std::unique_ptr<eng::Scene> alert() { return nav::gameScreen(ModeId::Alert); }
std::unique_ptr<eng::Scene> timed() { return nav::gameScreen(ModeId::Time); }

TEST_F(NavigationTest, EachFactoryBuildsTheScreenItNames) {
    // A mode row that kept the row it was copied from would start the other mode's board.
    const struct {
        SceneFactory make;
        const char* screen;
    } cases[] = {
        {&nav::mainScreen, "MainScreen"},
        {&nav::modeScreen, "Main_LevelScreen"},
        {&nav::pictureScreen, "Piano_BG_level_screen"},
        {&classic, "Piano_Classic"},
        {&classicPicture, "Piano_Classic_BG"},
        {&arcade, "Piano_Arcade"},
        {&alert, "Piano_Alert"},
        {&timed, "Piano_Time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        SetUp();
        start<MainScreen>();
        nav::goTo(c.make);
        frames(1);
        EXPECT_EQ(screenName(), c.screen);
    }
}

TEST_F(NavigationTest, AScreenThatCannotBeBuiltKeepsTheCurrentOneWithInputOn) {
    start<MainScreen>();
    eng::setInputEnabled(false);  // as a screen does before it leaves
    nav::goTo([] { return std::unique_ptr<eng::Scene>(); });
    frames(1);
    EXPECT_EQ(screenName(), "MainScreen");
    EXPECT_TRUE(eng::isInputEnabled());
    bool logged = false;
    for (const std::string& line : logs)
        logged = logged || line.find("next screen could not be built") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(NavigationTest, ASecondScreenAskedForBeforeTheFirstRunsIsNeverBuilt) {
    start<MainScreen>();
    int builds = 0;
    nav::goTo([&] {
        ++builds;
        return nav::modeScreen();
    });
    eng::setInputEnabled(false);  // as the second caller does before it leaves
    nav::goTo([&] {
        ++builds;
        return nav::mainScreen();
    });
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(eng::isInputEnabled()) << "the screen that will run switched it on";
    frames(1);
    EXPECT_EQ(screenName(), "Main_LevelScreen");
    int refusals = 0;
    for (const std::string& line : logs)
        refusals += line.find("a second screen") != std::string::npos;
    EXPECT_EQ(refusals, 1);

    // Once the first screen runs, the next event may leave again.
    nav::goTo(&nav::mainScreen);
    frames(1);
    EXPECT_EQ(screenName(), "MainScreen");
}

}  // namespace
