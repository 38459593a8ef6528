/*
 * Stateless building blocks for menu screens: a one-shot sound effect, an endless two-step scale
 * action, and a twelve-tile grid whose tile numbers the colour function turns back into row and
 * column.
 */
#include "menus/menu_helpers.h"

#include <string>

#include "engine/audio.h"

namespace menus {

void playTapSound() {
    eng::AudioEngine::instance().playEffect("Tap sound.mp3", false, 1.0f, 0.0f, 1.0f);
}

std::unique_ptr<eng::Action> pulse(float low, float lowTime, float high, float highTime) {
    return eng::act::repeatForever(
        eng::act::sequence(eng::act::scaleTo(lowTime, low), eng::act::scaleTo(highTime, high)));
}

void layTiles(eng::Layer& layer, eng::Sprite* (&tiles)[13], const float (&rowY)[3],
              eng::Color3B color) {
    // Column c sits at c*x1 + (c-1)*96 with x1 = 96: one tile width (192) apart.
    const float x1 = 96;
    for (int row = 0; row < 3; ++row) {
        for (int c = 1; c <= 4; ++c) {
            const int k = row * 4 + c;
            auto tile = eng::Sprite::create("White_Piano_tile.png");
            tile->setName("deco_tile[" + std::to_string(k) + "]");
            tile->setPosition(c * x1 + (c - 1) * 96, rowY[row]);
            tile->setColor(color);
            tiles[k] = layer.addChild(std::move(tile));
        }
    }
}

eng::Color3B checkerColor(int k) {
    // Undoes the row * 4 + c numbering of layTiles: k = 7 gives row 1, column 2, an odd sum, so
    // red; k = 6 gives 1 + 1, so black.
    const int row = (k - 1) / 4;
    const int col = (k - 1) % 4;
    return (row + col) % 2 == 0 ? eng::colors::kBlack : eng::colors::kRed;
}

}  // namespace menus
