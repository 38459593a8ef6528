// Moving between screens: each factory builds the screen it names, and a screen that cannot
// be built leaves the player where they were, with input back on.
#include <memory>
#include <string>

#include "app/navigation.h"
#include "engine/input.h"
#include "game/mode_rules.h"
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
        nav::goTo(c.make());
        frames(1);
        EXPECT_EQ(screenName(), c.screen);
    }
}

TEST_F(NavigationTest, AScreenThatCannotBeBuiltKeepsTheCurrentOneWithInputOn) {
    start<MainScreen>();
    eng::setInputEnabled(false);  // as a screen does before it leaves
    nav::goTo(nullptr);
    frames(1);
    EXPECT_EQ(screenName(), "MainScreen");
    EXPECT_TRUE(eng::isInputEnabled());
    bool logged = false;
    for (const std::string& line : logs)
        logged = logged || line.find("next screen could not be built") != std::string::npos;
    EXPECT_TRUE(logged);
}

}  // namespace
