// Text layout and drawing over SDL_ttf: one line per line feed, each line split into runs by
// the font that has its glyphs (the label's font first, then the Noto fallbacks) and by
// script, each run shaped with its script and direction, runs put in visual order.
// Measuring and drawing share one layout, so a label's content size matches its picture.
#pragma once

#include <string>
#include <vector>

#include "engine/label.h"

struct SDL_Surface;

namespace eng::text {

/// Width in pixels of the rim of a label's edge (Label::setEdge) at pixelSize: at least one
/// pixel when there is an edge at all, 0 when there is none.
int edgePixels(float edge, int pixelSize);

/// Size in pixels of text laid out at pixelSize (the width of the widest line; the height
/// of all lines, each as tall as the tallest line skip of the fonts it uses), with a rim of
/// edgePixels on every side. Spaces beside a line feed take no room: they are not drawn.
Size measurePixels(const std::string& text, const std::string& fontFile, int pixelSize,
                   int edgePixels = 0);

/// The largest text surface drawn (64 MB): beyond it a text is not drawn (one log line).
constexpr int kMaxSurfaceSide = 16384;
constexpr long long kMaxSurfacePixels = 4096LL * 4096LL;

/// Text drawn in white, with a black rim of edgePixels around every glyph, on a transparent
/// 32-bit ARGB surface of measurePixels' size, each line aligned by align. The caller frees
/// it. nullptr for empty text, when no font opens or when the surface would be larger than
/// the limits above.
SDL_Surface* renderWhite(const std::string& text, const std::string& fontFile, int pixelSize,
                         TextHAlign align, int edgePixels = 0);

/// The runs of one line in visual order, left to right, as UTF-8 (what the line is drawn as).
std::vector<std::string> visualRuns(const std::string& line, const std::string& fontFile,
                                    int pixelSize);

/// Closes every cached font (tests and shutdown); the next call opens them again.
void closeFonts();

}  // namespace eng::text
