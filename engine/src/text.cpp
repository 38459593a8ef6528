// The text entry points: sizes and the visual runs of a line. The fonts live in
// font_cache, characters and bidi levels in script_runs, lines and runs in text_layout, the
// drawing in text_raster.
#include "text.h"

#include <algorithm>
#include <cmath>

#include "engine/utf8.h"
#include "text_layout.h"

namespace eng::text {
namespace {

int clampPixels(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

}  // namespace

int edgePixels(float edge, int pixelSize) {
    if (!(edge > 0)) return 0;
    return std::clamp(static_cast<int>(std::lround(edge * static_cast<float>(pixelSize))), 1, 64);
}

Size measurePixels(const std::string& text, const std::string& fontFile, int pixelSize,
                   int edgePixels) {
    Layout layout;
    pixelSize = std::max(1, pixelSize);
    const float rim = 2.0f * static_cast<float>(std::max(0, edgePixels));
    if (!layoutText(text, fontFile, pixelSize, layout)) {
        // No font at all: a rough box so layouts that depend on sizes still behave.
        size_t widest = 0;
        std::vector<std::string> lines = splitLines(text);
        for (const std::string& s : lines) widest = std::max(widest, utf8::decode(s).size());
        return {static_cast<float>(widest) * pixelSize * 0.5f + rim,
                static_cast<float>(lines.size()) * pixelSize * 1.2f + rim};
    }
    return {static_cast<float>(layout.width) + rim, static_cast<float>(layout.height) + rim};
}

std::vector<std::string> visualRuns(const std::string& line, const std::string& fontFile,
                                    int pixelSize) {
    std::vector<std::string> runs;
    FontCache& cache = FontCache::instance();
    TTF_Font* primary = cache.primary(fontFile, std::max(1, pixelSize));
    if (!primary) return runs;
    for (const Run& run : layoutLine(line, primary, Fallbacks{std::max(1, pixelSize)}).runs)
        runs.push_back(run.utf8);
    return runs;
}

void closeFonts() { FontCache::instance().closeAll(); }

}  // namespace eng::text

namespace eng {

Size measureText(const std::string& text, const std::string& fontFile, float fontSize, float edge) {
    const int px = text::clampPixels(fontSize);
    return text::measurePixels(text, fontFile, px, text::edgePixels(edge, px));
}

}  // namespace eng
