// The pieces the window's overlays (the exit dialog, the pause card) are drawn with, in
// output pixels (origin bottom-left, y up).
#pragma once

#include <string>

#include "engine/node.h"
#include "engine/types.h"

namespace overlay {

constexpr const char* kFont = "fonts/Marker Felt.ttf";
/// The half-dark shade laid over the game.
constexpr const char* kShade = "black_bg.png";
constexpr const char* kPlain = "White_tile.png";

/// An image stretched over r and tinted: the plain tile makes a plain rectangle.
void addBox(eng::Node* parent, const eng::Rect& r, eng::Color3B colour, const char* image = kPlain);
/// text centred at (x, y), made smaller where it would be wider than room.
void addText(eng::Node* parent, const std::string& text, float pixels, float room, float x, float y,
             eng::Color3B colour);

}  // namespace overlay
