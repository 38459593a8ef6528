// The face the game sets its texts in; the engine falls back per script where it has no
// glyph. The programs around the game (the window's notices) name their own.
#pragma once

constexpr const char* kGameFont = "fonts/Marker Felt.ttf";
