// A text laid out for drawing: one line per line feed, each line split into runs by the
// font that has its glyphs (the label's font first, then the fallbacks) and by script, each
// run shaped with its script and direction, runs put in visual order. Measuring and drawing
// share it, so a label's content size matches its picture.
#pragma once

#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font_cache.h"
#include "script_runs.h"

namespace eng::text {

struct Run {
    TTF_Font* font = nullptr;
    uint32_t script = scriptTag("Zyyy");
    int level = 0;  // odd: shaped right to left
    std::string utf8;
    int x = 0;
    int width = 0;
};

struct Line {
    std::vector<Run> runs;  // in visual order, left to right
    int width = 0;
    int height = 0;
    int ascent = 0;
};

struct Layout {
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

/// Sets font up to shape run: its script and its direction.
void shapeAs(TTF_Font* font, const Run& run);

// The fallback fonts at one pixel size, opened on first use.
struct Fallbacks {
    int px;
    size_t count() const { return FontCache::instance().fallbackCount(); }
    TTF_Font* at(size_t i) const { return FontCache::instance().fallbackAt(i, px); }
};

Line layoutLine(const std::string& textLine, TTF_Font* primary, const Fallbacks& fallbacks);

/// The lines of text. Spaces that stand beside a line feed are dropped: "Tap \n Fast" is
/// centred as "Tap" and "Fast", not as "Tap " and " Fast".
std::vector<std::string> splitLines(const std::string& text);

/// Every line of text at px; false when no font opens.
bool layoutText(const std::string& text, const std::string& fontFile, int px, Layout& out);

}  // namespace eng::text
