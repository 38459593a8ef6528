// Small pieces the four menu screens share: the tap sound, the pulse and the tile
// checkerboard. Nothing here keeps state.
#pragma once

#include <memory>

#include "engine/action.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "engine/types.h"

namespace menus {

/// "Tap sound.mp3" once at pitch 1.0, pan 0, gain 1.0.
void playTapSound();

/// Repeat forever: scale to `low` over lowTime seconds, then to `high` over highTime.
std::unique_ptr<eng::Action> pulse(float low, float lowTime, float high, float highTime);

/// Twelve "White_Piano_tile.png" sprites, three rows of four at the given y (top row first),
/// columns at x = 96, 288, 480, 672, added to layer at z 0 and named deco_tile[1]..[12].
/// Each starts tinted `color`.
void layTiles(eng::Layer& layer, eng::Sprite* (&tiles)[13], const float (&rowY)[3],
              eng::Color3B color);

/// The checkerboard colour of tile k (1..12): black where row and column share parity
/// (tile 1 black), red elsewhere.
eng::Color3B checkerColor(int k);

}  // namespace menus
