// The board reads as a board in the game's own picture: two black tiles on neighbouring
// rows of one column show an edge between them, and the strip under the lowest row is
// plainly not a tile.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/piano_alert.h"
#include "game/piano_arcade.h"
#include "game/piano_classic.h"
#include "game/piano_classic_bg.h"
#include "game/piano_time.h"
#include "game_fixture.h"
#include "tests/game/screen_pixels.h"

namespace {

const struct {
    const char* name;
    std::unique_ptr<eng::Scene> (*factory)();
    bool whiteBackdrop;  // Alert plays over a white backdrop of its own
} kBoards[] = {{"classic", &Piano_Classic::createScene, false},
               {"time", &Piano_Time::createScene, false},
               {"arcade", &Piano_Arcade::createScene, false},
               {"alert", &Piano_Alert::createScene, true}};

const struct { int w, h; } kWindows[] = {{768, 1024}, {1080, 2340}};

class BoardLookTest : public GameTest {};

TEST_F(BoardLookTest, StackedBlackTilesShowAnEdgeAndNothingBelowLooksLikeATile) {
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    for (const auto& board : kBoards) {
        for (const auto& win : kWindows) {
            SCOPED_TRACE(std::string(board.name) + " " + std::to_string(win.w) + "x" +
                         std::to_string(win.h));
            SetUp();
            PianoBoard* b = start(board.factory);
            ASSERT_NE(b, nullptr);
            // Column 2 of rows 1 and 2 black, as a deal can make it.
            for (eng::Sprite* t : {b->tile[2], b->tile[6]}) {
                t->setColor(eng::colors::kBlack);
                t->setOpacity(254);
            }
            const Picture shot = Picture::ofRunningScene(win.w, win.h);
            ASSERT_TRUE(shot.valid());
            const PixelBox lower = shot.boxOf(b->tile[2]), upper = shot.boxOf(b->tile[6]);
            ASSERT_LE(upper.bottom, lower.top + 1) << "row 2 sits right above row 1";

            // Down the middle of the column, across the boundary: some pixel stands out
            // from black.
            const int x = (lower.left + lower.right) / 2;
            const int seam = (upper.bottom + lower.top) / 2;
            double edge = 1;
            for (int y = seam - 6; y <= seam + 6; ++y)
                edge = std::max(edge, contrast(shot.at(x, y), black));
            EXPECT_GE(edge, 3.0) << "no edge between the two black tiles";
            // Inside either tile, away from the seam, it is black.
            EXPECT_LT(contrast(shot.at(x, seam - 40), black), 1.1);
            EXPECT_LT(contrast(shot.at(x, seam + 40), black), 1.1);

            // Under the lowest row, where no tile is yet.
            if (!board.whiteBackdrop && lower.bottom < shot.height() - 4) {
                const Rgb below = shot.at(x, (lower.bottom + shot.height()) / 2);
                EXPECT_GE(contrast(below, black), 3.0) << "the strip below looks like a black tile";
                EXPECT_GE(contrast(below, white), 3.0) << "the strip below looks like a white tile";
            }
        }
    }
}

TEST_F(BoardLookTest, NoColumnLineRunsThroughTheScoreOrTheInstruction) {
    SDL_Surface* raw = IMG_Load((std::string(QUAVERLY_ASSET_DIR) + "/Black_line.png").c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* line = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    for (const auto& board : kBoards) {
        SCOPED_TRACE(board.name);
        SetUp();
        PianoBoard* b = start(board.factory);
        ASSERT_NE(b, nullptr);
        b->score_label->setString("88.8");
        for (eng::Label* label : {b->intro_label, b->score_label}) {
            for (int j = 1; j <= 3; ++j) {
                SCOPED_TRACE(label->getName() + " over line " + std::to_string(j));
                // The label's box in the line's own pixels (rows counted from the top).
                const eng::Size s = label->getContentSize();
                const eng::Vec2 low =
                    b->line[j]->convertToNodeSpace(label->convertToWorldSpace({0, 0}));
                const eng::Vec2 high =
                    b->line[j]->convertToNodeSpace(label->convertToWorldSpace({s.width, s.height}));
                if (high.x < 0 || low.x > line->w) continue;  // this line is beside the label
                const int top = std::max(0, line->h - static_cast<int>(std::ceil(high.y)));
                const int bottom = std::min(line->h, line->h - static_cast<int>(std::floor(low.y)));
                int drawn = 0;
                for (int y = top; y < bottom; ++y) {
                    const auto* row = reinterpret_cast<const uint32_t*>(
                        static_cast<const uint8_t*>(line->pixels) + y * line->pitch);
                    for (int x = 0; x < line->w; ++x) drawn += (row[x] >> 24) > 0;
                }
                EXPECT_EQ(drawn, 0);
            }
        }
    }
    SDL_FreeSurface(line);
}

// At a phone's 360x640 the instruction's letters are about 11 pixels high over white tiles:
// a rim alone clogs CJK strokes and runs the lines together. Most of the text's box must be
// dark under its white letters, in every script.
TEST_F(BoardLookTest, TheInstructionReadsOverWhiteTilesAtAPhonesSizeInEveryScript) {
    const Rgb white{255, 255, 255};
    for (const char* language : {"en", "ko", "ja", "ru", "ar", "hi", "zh"}) {
        for (const auto& board : kBoards) {
            SCOPED_TRACE(std::string(language) + " " + board.name);
            SetUp();
            eng::Device::setLanguageOverride(language);
            PianoBoard* b = start(board.factory);
            ASSERT_NE(b, nullptr);
            const Picture shot = Picture::ofRunningScene(360, 640);
            ASSERT_TRUE(shot.valid());
            const PixelBox box = shot.boxOf(b->intro_label);
            std::vector<double> light;
            int letters = 0;
            for (int y = box.top; y < box.bottom; ++y) {
                for (int x = box.left; x < box.right; ++x) {
                    const Rgb p = shot.at(x, y);
                    light.push_back(p.luminance());
                    letters += contrast(p, white) < 1.2;
                }
            }
            ASSERT_FALSE(light.empty());
            std::nth_element(light.begin(), light.begin() + light.size() / 2, light.end());
            const double median = light[light.size() / 2];
            EXPECT_GE((1.0 + 0.05) / (median + 0.05), 3.0)
                << "the ground under the letters is too light (median luminance " << median << ")";
            EXPECT_GT(letters, static_cast<int>(light.size() / 20)) << "no white letters drawn";
        }
    }
}

TEST_F(BoardLookTest, BoardPicturesHaveCopiesSharpEnoughForTheTallestWindows) {
    // The tallest phone windows the game is made for: the picture under the board must not
    // be stretched beyond the pixels of the copy it is drawn from.
    constexpr float kWindowW = 1440, kWindowH = 3120;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        SetUp();
        Bg_image_selected = n;
        PianoBoard* b = start(&Piano_Classic_BG::createScene);
        ASSERT_NE(b, nullptr);
        auto* picture = dynamic_cast<Piano_Classic_BG*>(b)->background_picture;
        const eng::Size points = picture->getContentSize();
        const eng::Vec2 low = picture->convertToWorldSpace({0, 0});
        const eng::Vec2 high = picture->convertToWorldSpace({points.width, points.height});
        const float shownW = (high.x - low.x) * kWindowW / 768,
                    shownH = (high.y - low.y) * kWindowH / 1024;

        const std::string name = "Piano_bg_" + std::to_string(n) + ".png";
        SDL_Surface* sharp = IMG_Load((std::string(QUAVERLY_ASSET_DIR) + "/hd/" + name).c_str());
        ASSERT_NE(sharp, nullptr) << "no sharper copy of " << name;
        EXPECT_GE(static_cast<float>(sharp->w), shownW);
        EXPECT_GE(static_cast<float>(sharp->h), shownH);
        // The same picture: the same shape as the plain file the layout measures.
        EXPECT_NEAR(static_cast<float>(sharp->w) / static_cast<float>(sharp->h),
                    points.width / points.height, 0.002f);
        SDL_FreeSurface(sharp);
    }
}

}  // namespace
