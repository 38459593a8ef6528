// Where the window puts the game and the notices' band, and the size it opens at.
#include "desktop/window_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WindowLayout, TheGameKeepsItsShapeBesideTheBand) {
    struct Case {
        int w, h;
        double shape;
        bool band;
        PixelRect game, noticeBand;
    };
    const double phone = 1080.0 / 2340;
    const Case cases[] = {
        {768, 1062, 0.75, true, {0, 0, 768, 1024}, {0, 1024, 768, 38}},   // the window as opened
        {768, 1024, 0.75, false, {0, 0, 768, 1024}, {0, 0, 0, 0}},        // --quiet-host
        {1280, 800, 0.75, true, {351, 0, 578, 771}, {0, 771, 1280, 29}},  // landscape: side bars
        {600, 2000, 0.75, true, {0, 568, 600, 800}, {0, 1936, 600, 64}},  // taller: bars above,
                                                                          // below
        {540, 1200, phone, true, {3, 0, 534, 1157}, {0, 1157, 540, 43}},  // a phone's shape
        {1, 1, 0.75, true, {0, 0, 1, 1}, {0, 1, 1, 0}},                   // as small as it gets
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const WindowLayout l = layoutWindow(c.w, c.h, c.shape, c.band);
        EXPECT_EQ(l.game.x, c.game.x);
        EXPECT_EQ(l.game.y, c.game.y);
        EXPECT_EQ(l.game.w, c.game.w);
        EXPECT_EQ(l.game.h, c.game.h);
        EXPECT_EQ(l.band.x, c.noticeBand.x);
        EXPECT_EQ(l.band.y, c.noticeBand.y);
        EXPECT_EQ(l.band.w, c.noticeBand.w);
        EXPECT_EQ(l.band.h, c.noticeBand.h);
    }
}

TEST(WindowLayout, AWindowTallerThanThreeByFourPlaysInItsOwnShape) {
    EXPECT_DOUBLE_EQ(gameShape(768, 1024), 0.75);
    EXPECT_DOUBLE_EQ(gameShape(1280, 800), 0.75);
    EXPECT_DOUBLE_EQ(gameShape(1024, 1024), 0.75);
    EXPECT_DOUBLE_EQ(gameShape(1080, 2340), 1080.0 / 2340);
    EXPECT_DOUBLE_EQ(gameShape(0, 100), 0.75);
}

TEST(WindowLayout, TheWindowOpensAroundTheGameAndFitsTheScreen) {
    struct Case {
        int askedW, askedH;
        bool band;
        int maxW, maxH;
        int w, h;
    };
    const Case cases[] = {
        {768, 1024, true, 0, 0, 768, 1062},  // the band is added below the game
        {768, 1024, false, 0, 0, 768, 1024},
        {768, 1024, true, 1920, 1140, 768, 1062},   // fits as it is
        {1080, 2340, true, 1920, 1140, 512, 1140},  // a phone's size, made smaller
        {4000, 1000, false, 1920, 1140, 1920, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.askedW) + "x" + std::to_string(c.askedH));
        int w = 0, h = 0;
        openingSize(c.askedW, c.askedH, c.band, c.maxW, c.maxH, w, h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        const WindowLayout l = layoutWindow(w, h, gameShape(c.askedW, c.askedH), c.band);
        EXPECT_LE(l.game.y + l.game.h, h - l.band.h);
    }
}

}  // namespace
