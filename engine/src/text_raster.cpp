// Text into pixels: every run of a layout drawn white on a transparent surface, over the
// black outline of its glyphs when the label has an edge.
#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "engine/log.h"
#include "text.h"
#include "text_layout.h"

namespace eng::text {
namespace {

// The surface in 32-bit ARGB, the layout the blend below reads (the one SDL_ttf's blended
// text comes in); the original is freed.
SDL_Surface* argb(SDL_Surface* s) {
    if (!s || s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return converted;
}

// src over dst where dst may be transparent (straight, not premultiplied, alpha), so a rim's
// soft border stays as dark as the rim instead of taking the empty surface's colour.
void blendOver(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    for (int sy = 0; sy < src->h; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst->h) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + sy * src->pitch);
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + dy * dst->pitch);
        for (int sx = 0; sx < src->w; ++sx) {
            const int dx = x + sx;
            const uint32_t sp = s[sx];
            const uint32_t sa = sp >> 24;
            if (dx < 0 || dx >= dst->w || sa == 0) continue;
            const uint32_t dp = d[dx];
            const uint32_t da = dp >> 24;
            const uint32_t keep = da * (255 - sa);  // dst's share, in 255ths squared
            const uint32_t outA = sa * 255 + keep;  // 255ths squared
            uint32_t out = (outA / 255) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (((sp >> shift) & 0xFF) * sa * 255 + ((dp >> shift) & 0xFF) * keep + outA / 2) / outA;
                out |= std::min(c, 255u) << shift;
            }
            d[dx] = out;
        }
    }
}

}  // namespace

SDL_Surface* renderWhite(const std::string& text, const std::string& fontFile, int pixelSize,
                         TextHAlign align, int edgePixels) {
    Layout layout;
    if (!layoutText(text, fontFile, std::max(1, pixelSize), layout) || layout.width <= 0 ||
        layout.height <= 0)
        return nullptr;
    const int rim = std::max(0, edgePixels);
    const int surfaceW = layout.width + 2 * rim, surfaceH = layout.height + 2 * rim;
    if (surfaceW > kMaxSurfaceSide || surfaceH > kMaxSurfaceSide ||
        static_cast<long long>(surfaceW) * surfaceH > kMaxSurfacePixels) {
        log("TEXT: a text of %dx%d pixels is too large to draw", surfaceW, surfaceH);
        return nullptr;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, surfaceW, surfaceH, 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    if (!target) return nullptr;
    SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Color black{0, 0, 0, 255};
    int top = rim;
    for (const Line& line : layout.lines) {
        int left = rim + (align == TextHAlign::Left     ? 0
                          : align == TextHAlign::Right ? layout.width - line.width
                                                       : (layout.width - line.width) / 2);
        for (const Run& run : line.runs) {
            if (run.utf8.empty()) continue;
            const int x = left + run.x, y = top + line.ascent - TTF_FontAscent(run.font);
            if (rim > 0) {
                // The face's own outline (a stroke of the glyph shapes), so the rim is as wide
                // for a fallback face as for the label's. The label's colour tints the picture
                // later: the rim stays black for every colour.
                TTF_SetFontOutline(run.font, rim);
                shapeAs(run.font, run);
                SDL_Surface* outline = argb(TTF_RenderUTF8_Blended(run.font, run.utf8.c_str(), black));
                TTF_SetFontOutline(run.font, 0);
                if (outline) {
                    blendOver(outline, target, x - rim, y - rim);
                    SDL_FreeSurface(outline);
                }
            }
            shapeAs(run.font, run);
            SDL_Surface* glyphs = argb(TTF_RenderUTF8_Blended(run.font, run.utf8.c_str(), white));
            if (!glyphs) continue;
            blendOver(glyphs, target, x, y);
            SDL_FreeSurface(glyphs);
        }
        top += line.height;
    }
    return target;
}

}  // namespace eng::text
