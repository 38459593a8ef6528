// One headless frame of an Arcade-like board with the software renderer: the stretched
// backdrop, 28 tiles (one black per row, one red decoy) gliding down, three column lines
// and four labels, in the board's squeezed layer, drawn into a 768x1024 frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "engine/sprite.h"


namespace {

struct Board {
    std::unique_ptr<eng::Scene> scene;
    std::vector<eng::Sprite*> tiles;
};

Board makeBoard() {
    eng::Director::instance().reset();
    eng::FileUtils::instance().setAssetRoot(QUAVERLY_ASSET_DIR);
    Board b;
    b.scene = eng::Scene::create();
    auto* layer = b.scene->addChild(std::make_unique<eng::Layer>());
    auto* backdrop = layer->addChild(eng::Sprite::create("White_tile.png"));
    backdrop->setScale(10, 10);
    backdrop->setPosition(512, 384);
    for (float x : {194.37694f, 383.08145f, 576.72937f}) {
        auto* line = layer->addChild(eng::Sprite::create("Black_line.png"), 5);
        line->setPosition(x, 600);
    }
    for (int k = 0; k < 28; ++k) {
        auto* tile = layer->addChild(eng::Sprite::create("White_tile.png"));
        const int row = k / 4, column = k % 4;
        if (column == (row * 3) % 4) {
            tile->setColor(eng::colors::kBlack);
            tile->setOpacity(254);
        } else if (column == 0 && row % 2) {
            tile->setColor(eng::colors::kRed);
        }
        b.tiles.push_back(tile);
    }
    const char* texts[] = {"0", "Start", "Don't let any black \n tile left untapped", "Best 12"};
    for (int i = 0; i < 4; ++i) {
        auto* label = layer->addChild(eng::Label::create(texts[i], "fonts/Marker Felt.ttf", 40), 10);
        label->setPosition(384, 950 - 50.0f * i);
    }
    layer->setScaleY(0.85f);
    return b;
}

// The board glides 330 points per 0.37 s: 22.2 frames per row at 60 frames a second.
void place(Board& b, int frame) {
    const float offset = static_cast<float>(frame % 22) * 330 / 22.2f;
    for (int k = 0; k < 28; ++k)
        b.tiles[static_cast<size_t>(k)]->setPosition(96 + 192.0f * (k % 4), 290 + 330.0f * (k / 4) - offset);
}

void BM_DrawArcadeBoard(benchmark::State& state) {
    Board board = makeBoard();
    auto renderer = eng::Renderer::createSoftware(768, 1024);
    // One full glide cycle first, so the cached copies exist as in a running game.
    for (int f = 0; f < 22; ++f) {
        place(board, f);
        renderer->draw(board.scene.get());
    }
    int frame = 0;
    for (auto _ : state) {
        place(board, frame++);
        renderer->draw(board.scene.get());
        benchmark::ClobberMemory();
    }
    board.scene.reset();
    eng::Director::instance().reset();
}
BENCHMARK(BM_DrawArcadeBoard)->Unit(benchmark::kMillisecond);

}  // namespace
