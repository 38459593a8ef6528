// The picture selection screen driven as a player: the fly-in, picture taps towards the
// Classic picture mode or the host's game links, the wiggle, and the ways back.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menus/main_level_screen.h"
#include "menus/piano_bg_level_screen.h"
#include "tests/game/menus_fixture.h"

namespace {

// Drives the picture selection screen through its public nodes and checks the results in shared
// state, recorded events and host calls. The flag is_Classic_bg_selected is set before the screen
// is built and decides whether a tap leads into the Classic picture mode or to a game link. Tests
// that tap settled pictures first wait out the fly-in and clear the record, so that only their own
// actions are counted. A screen change is checked after one more frame.
class PictureScreenTest : public MenusTest {
protected:
    /// The picture screen with the Classic pictures (flag set) or the game-link ones,
    /// after its fly-in has ended.
    Piano_BG_level_screen* startSettled(bool classic) {
        is_Classic_bg_selected = classic;
        Piano_BG_level_screen* s = start<Piano_BG_level_screen>();
        // The last picture starts after 1.5 seconds and glides for one, so 2.6 seconds leaves all
        // four at rest.
        advance(2.6);
        clearRecord();
        return s;
    }
};

// Builds the scene by hand, because the waiting positions must be read before any frame has run.
TEST_F(PictureScreenTest, PicturesFlyInOneAfterAnother) {
    is_Classic_bg_selected = true;
    auto scene = Piano_BG_level_screen::createScene();
    ASSERT_NE(scene, nullptr);
    auto* pics = dynamic_cast<Piano_BG_level_screen*>(scene->getChildren().front());
    ASSERT_NE(pics, nullptr);
    // Before the first frame every picture waits far outside the screen.
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(pics->picture[n]->getPosition(), eng::Vec2(1212, 132132));
    // Moving the scene hands over ownership without relocating its nodes, so pics stays usable
    // afterwards.
    eng::Director::instance().runWithScene(std::move(scene));
    frames(1);

    struct Check {
        double at;  // seconds since the build
        int n;
        eng::Vec2 pos;
    };
    // Each picture is still at its start point just before its delay ends and at its end
    // point just after its one-second glide.
    const Check checks[] = {
        {0.45, 2, {1200, 800}}, {0.95, 3, {-500, 300}}, {1.05, 1, {180, 800}},
        {1.45, 4, {1200, 300}}, {1.55, 2, {590, 800}},  {2.05, 3, {180, 320}},
        {2.55, 4, {590, 320}},
    };
    // The frame already run counts as a sixtieth of a second on the clock.
    double now = 1.0 / 60;
    // The back ease first pulls picture 1 backwards, beyond its start point.
    advance(0.1);
    now += 0.1;
    EXPECT_LT(pics->picture[1]->getPositionX(), -500);
    for (const Check& c : checks) {
        SCOPED_TRACE("picture " + std::to_string(c.n) + " at " + std::to_string(c.at));
        // Advances only by the difference from the last check; the first row moves about 0.33
        // seconds, from 0.117 to 0.45.
        advance(c.at - now);
        now = c.at;
        EXPECT_NEAR(pics->picture[c.n]->getPositionX(), c.pos.x, 0.01);
        EXPECT_NEAR(pics->picture[c.n]->getPositionY(), c.pos.y, 0.01);
    }
}

TEST_F(PictureScreenTest, ClassicPictureStartsTheClassicPictureMode) {
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE("picture " + std::to_string(n));
        // Each round needs a new screen, because the tap before it left for the game mode.
        Piano_BG_level_screen* pics = startSettled(true);
        ASSERT_NE(pics, nullptr);
        EXPECT_EQ(pics->picture[n]->getImage(), "Piano_bg_" + std::to_string(n) + ".png");

        tap(pics->picture[n]);
        EXPECT_EQ(Bg_image_selected, n);
        // The mode is built at once; the tap itself adds no sound and no input pause.
        EXPECT_EQ(effectCount("Tap sound.mp3"), 0);
        // Passes on an empty list too; what it rules out is a switch to off.
        for (bool on : inputSwitches()) EXPECT_TRUE(on);
        // Other host calls are tolerated here, just none that opens a link.
        for (const std::string& m : hostMethods()) EXPECT_EQ(m.find("_link"), std::string::npos);
        frames(1);
        EXPECT_EQ(screenName(), "Piano_Classic_BG");
        eng::Node* background = findNode("background_picture");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(static_cast<eng::Sprite*>(background)->getImage(),
                  "Piano_bg_" + std::to_string(n) + ".png");
    }
}

TEST_F(PictureScreenTest, GamePictureOpensItsLinkWigglesAndStays) {
    for (int n = 1; n <= 4; ++n) {
        const std::string link = "game" + std::to_string(n) + "_link";
        SCOPED_TRACE(link);
        Piano_BG_level_screen* pics = startSettled(false);
        ASSERT_NE(pics, nullptr);
        EXPECT_EQ(pics->picture[n]->getImage(), "Game_" + std::to_string(n) + ".png");

        tap(pics->picture[n]);
        // Comparing the whole list also fails on an extra host call, not only on a missing one.
        EXPECT_EQ(hostMethods(), std::vector<std::string>{link});
        EXPECT_EQ(Bg_image_selected, n);
        // The tilt is sampled at its 5 degree peak, then again 0.5 seconds after the tap, when the
        // picture must be upright.
        advance(0.2);
        EXPECT_NEAR(pics->picture[n]->getRotation(), 5, 0.01);
        advance(0.3);
        EXPECT_NEAR(pics->picture[n]->getRotation(), 0, 0.01);
        EXPECT_EQ(screenName(), "Piano_BG_level_screen");

        tap(pics->picture[n]);
        // The record was not cleared between the taps, so the count of 2 includes the first one.
        EXPECT_EQ(hostCount(link), 2);
        EXPECT_TRUE(eventsOf("effect").empty());
        EXPECT_TRUE(inputSwitches().empty());
    }
}

TEST_F(PictureScreenTest, MissesAreClaimedAndDoNothing) {
    struct Case {
        const char* name;
        double at;  // seconds since the build
        eng::Vec2 point;
    };
    const Case cases[] = {
        {"where picture 4 lands, before it flies in", 0.1, {590, 320}},
        {"where picture 2 lands, before its delay ends", 0.3, {590, 800}},
        {"between the settled pictures", 2.6, {384, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        is_Classic_bg_selected = false;
        Piano_BG_level_screen* pics = start<Piano_BG_level_screen>();
        ASSERT_NE(pics, nullptr);
        advance(c.at);
        // Zero matches no picture, so a wrongly accepted tap would show up as 1 to 4.
        Bg_image_selected = 0;
        clearRecord();

        eng::Touch touch;
        touch.location = c.point;
        touch.view = viewOf(c.point);
        // Called directly to see the return value, which the full tap below does not reveal: the
        // touch is claimed even where nothing is hit.
        EXPECT_TRUE(pics->onTouchBegan(touch));
        tapAt(c.point);
        frames(1);
        EXPECT_TRUE(hostMethods().empty());
        EXPECT_EQ(Bg_image_selected, 0);
        EXPECT_TRUE(eventsOf("effect").empty());
        EXPECT_EQ(screenName(), "Piano_BG_level_screen");
    }
}

TEST_F(PictureScreenTest, ClassicPicturesShowWholeInsideTheScreenAndApart) {
    Piano_BG_level_screen* pics = startSettled(true);
    ASSERT_NE(pics, nullptr);
    // Where each picture starts to show: its first row with any pixel that is not clear.
    float shownTop[5] = {};
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string file =
            std::string(QUAVERLY_ASSET_DIR) + "/Piano_bg_" + std::to_string(n) + ".png";
        SDL_Surface* raw = IMG_Load(file.c_str());
        ASSERT_NE(raw, nullptr);
        // Gives every file the same 32-bit layout with alpha in the top byte, which the shift by
        // 24 below relies on.
        SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
        // The image height stands for "nothing found yet" and also ends the outer loop once a row
        // is found.
        int first = img->h;
        for (int y = 0; y < img->h && first == img->h; ++y) {
            // Rows are stepped by pitch in bytes, since a row may be padded beyond its pixels.
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(img->pixels) + y * img->pitch);
            for (int x = 0; x < img->w; ++x)
                if (row[x] >> 24) {
                    first = y;
                    break;
                }
        }
        const eng::Rect box = worldBox(pics->picture[n]);
        // Image rows count downwards while world y grows upwards. With a box top of 1000, a box
        // height of 400 and an 800-row image first visible at row 100, the picture shows from 1000
        // - 100 * 400 / 800 = 950.
        shownTop[n] =
            box.maxY() - static_cast<float>(first) * box.size.height / static_cast<float>(img->h);
        SDL_FreeSurface(img);
        EXPECT_LE(shownTop[n], 1024) << "cut off at the top";
        EXPECT_GE(box.minY(), 0) << "cut off at the bottom";
    }
    // The lower pictures show only below the upper ones.
    EXPECT_LE(shownTop[3], worldBox(pics->picture[1]).minY() + 0.5f);
    // Half a unit of slack absorbs rounding in the scaled boxes.
    EXPECT_LE(shownTop[4], worldBox(pics->picture[2]).minY() + 0.5f);
}

TEST_F(PictureScreenTest, OverlapActsForTheLowerNumber) {
    Piano_BG_level_screen* pics = startSettled(true);
    ASSERT_NE(pics, nullptr);
    const eng::Rect top = worldBox(pics->picture[1]);
    const eng::Rect bottom = worldBox(pics->picture[3]);
    // The shared area runs from the larger minimum to the smaller maximum on each axis; the
    // assertions below stop the test if the boxes do not overlap.
    const float minX = std::max(top.minX(), bottom.minX());
    const float maxX = std::min(top.maxX(), bottom.maxX());
    const float minY = std::max(top.minY(), bottom.minY());
    const float maxY = std::min(top.maxY(), bottom.maxY());
    ASSERT_LT(minX, maxX);
    ASSERT_LT(minY, maxY);
    // Clear of the back button, which is tested before every picture.
    const eng::Vec2 p{(minX + maxX) / 2, (minY + maxY) / 2};
    ASSERT_FALSE(worldBox(pics->back_button).containsPoint(p));

    tapAt(p);
    EXPECT_EQ(Bg_image_selected, 1);
    frames(1);
    EXPECT_EQ(screenName(), "Piano_Classic_BG");
}

TEST_F(PictureScreenTest, BackButtonSoundsBackKeyDoesNot) {
    struct Case {
        const char* name;
        bool key;
        int tapSounds;
        std::vector<bool> inputSwitches;
    };
    // The button switches input off and then on again, while the key only switches it on; the
    // order is compared as well.
    const Case cases[] = {
        {"back button", false, 1, {false, true}},
        {"back key", true, 0, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Piano_BG_level_screen* pics = startSettled(true);
        ASSERT_NE(pics, nullptr);
        if (c.key)
            pressKey(eng::KeyCode::Back);
        else
            tap(pics->back_button);
        EXPECT_EQ(effectCount("Tap sound.mp3"), c.tapSounds);
        EXPECT_EQ(inputSwitches(), c.inputSwitches);
        frames(1);
        EXPECT_EQ(screenName(), "Main_LevelScreen");
        EXPECT_EQ(Bg_image_selected, 0);
    }
}

TEST_F(PictureScreenTest, TimePicAfterClassicPicStillLeadsToGameLinks) {
    Main_LevelScreen* level = start<Main_LevelScreen>();
    ASSERT_NE(level, nullptr);
    tap(level->deco_tile[9]);
    frames(1);
    Piano_BG_level_screen* pics = screen<Piano_BG_level_screen>();
    ASSERT_NE(pics, nullptr);
    EXPECT_EQ(pics->picture[1]->getImage(), "Piano_bg_1.png");

    tap(pics->back_button);
    frames(1);
    // Fetched again because going back built a new level screen, and the old pointer belongs to
    // the one that was left.
    level = screen<Main_LevelScreen>();
    ASSERT_NE(level, nullptr);
    tap(level->deco_tile[12]);
    frames(1);
    pics = screen<Piano_BG_level_screen>();
    ASSERT_NE(pics, nullptr);
    // The first visit left the flag set for Classic pictures, so this fails if tile 12 does not
    // clear it.
    EXPECT_EQ(pics->picture[1]->getImage(), "Game_1.png");
    advance(2.6);
    clearRecord();

    tap(pics->picture[1]);
    frames(1);
    EXPECT_EQ(hostMethods(), std::vector<std::string>{"game1_link"});
    EXPECT_EQ(screenName(), "Piano_BG_level_screen");
}

}  // namespace
