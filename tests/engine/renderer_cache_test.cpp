// The software renderer's scaled copies: a gliding board keeps what it draws at every window
// size, so its frames stop costing new copies once the board has glided a full row.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"

namespace {

// A board as the gliding modes build it: the stretched backdrop, 28 tiles of the game's own
// image (one black per row, one red decoy, some tapped grey) in a layer squeezed to 0.85,
// three column lines and two labels that do not change.
struct Board {
    std::unique_ptr<eng::Scene> scene;
    std::vector<eng::Sprite*> tiles;

    Board() : scene(eng::Scene::create()) {
        auto* layer = scene->addChild(std::make_unique<eng::Layer>());
        auto* backdrop = layer->addChild(eng::Sprite::create("White_tile.png"));
        backdrop->setScale(10, 10);
        backdrop->setPosition(512, 384);
        for (float x : {194.37694f, 383.08145f, 576.72937f})
            layer->addChild(eng::Sprite::create("Black_line.png"), 5)->setPosition(x, 600);
        for (int k = 0; k < 28; ++k) {
            auto* tile = layer->addChild(eng::Sprite::create("White_tile.png"));
            const int row = k / 4, column = k % 4;
            if (column == (row * 3) % 4) {
                tile->setColor(row % 3 ? eng::colors::kBlack : eng::Color3B{128, 128, 128});
                tile->setOpacity(254);
            } else if (column == 0 && row % 2) {
                tile->setColor(eng::colors::kRed);
            }
            tiles.push_back(tile);
        }
        for (int i = 0; i < 2; ++i)
            layer
                ->addChild(eng::Label::create(i ? "Best 12" : "Start", "fonts/Marker Felt.ttf", 40),
                           10)
                ->setPosition(384, 950 - 50.0f * i);
        layer->setScaleY(0.85f);
    }

    // 330 points a row, 22.2 frames a row at 60 frames a second.
    void glide(int frame) {
        const float offset = static_cast<float>(frame % 22) * 330 / 22.2f;
        for (int k = 0; k < 28; ++k)
            tiles[static_cast<size_t>(k)]->setPosition(96 + 192.0f * (k % 4),
                                                       290 + 330.0f * (k / 4) - offset);
    }
};

class RendererCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        eng::Director::instance().reset();
        eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    }
    void TearDown() override { eng::Director::instance().reset(); }
};

TEST_F(RendererCacheTest, AGlidingBoardMakesNoNewCopiesAfterItsFirstRowAtEverySize) {
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{768, 1024}, {540, 720}, {1080, 2340}, {1440, 3120}, {2048, 2732}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h));
        Board board;
        auto renderer = eng::Renderer::createSoftware(size.w, size.h);
        for (int f = 0; f < 22; ++f) {
            board.glide(f);
            renderer->draw(board.scene.get());
        }
        const auto warm = renderer->cacheStats();
        EXPECT_GT(warm.made, 0u);
        for (int f = 22; f < 5 * 22; ++f) {
            board.glide(f);
            renderer->draw(board.scene.get());
        }
        const auto later = renderer->cacheStats();
        EXPECT_EQ(later.made, warm.made) << "copies made again, with " << later.bytes
                                         << " bytes kept against a budget of " << later.budget;
        EXPECT_LE(later.bytes, later.budget);
    }
}

}  // namespace
