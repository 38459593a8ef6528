/*
 * Returns scaled, tinted copies of sources by key and makes one on a miss, so repeated draws of
 * the same source at the same size share a surface. get() stamps a copy with the frame; sweep()
 * and trim() read those stamps to choose what to free, both through drop(), which keeps the byte
 * total and the plain middles in step with the map. The cache owns the surfaces, so a returned
 * pointer is good only until its copy is dropped or the cache destroyed.
 */
#include "scaled_cache.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng::render {

using pixel::bytesOf;

ScaledCache::~ScaledCache() {
    for (auto& e : copies_) SDL_FreeSurface(e.second.value);
}

PreparedKey ScaledCache::keyOf(const Source& src, int w, int h, const SDL_Rect& window,
                               uint8_t opacity) {
    // Tint (255, 128, 0) at opacity 64 packs to 0xFF800040, so each step of a fade is a copy of
    // its own.
    const uint32_t rgba = static_cast<uint32_t>(src.tint.r) << 24 |
                          static_cast<uint32_t>(src.tint.g) << 16 |
                          static_cast<uint32_t>(src.tint.b) << 8 | opacity;
    // The opaque flag is not in the key, so an id must always come with the same flag and pixels.
    return {src.id, w, h, window.x, window.y, window.w, window.h, rgba};
}

SDL_Surface* ScaledCache::get(const Source& src, int w, int h, const SDL_Rect& window,
                              uint8_t opacity, unsigned long long frame) {
    const PreparedKey key = keyOf(src, w, h, window, opacity);
    auto found = copies_.find(key);
    if (found != copies_.end()) {
        found->second.used = frame;
        return found->second.value;
    }
    SDL_Surface* pixels = src.image ? render::pixels(*src.image) : src.surface;
    if (!pixels) return nullptr;
    SDL_Surface* scaled = pixel::plainPart(pixels, w, h, window, !src.opaque);
    if (!scaled) scaled = pixel::scaleWindow(pixels, w, h, window.x, window.y, window.w, window.h);
    // Stands before the null check so that the pixels are also released when scaling failed.
    if (src.image) render::doneWithPixels(*src.image);
    if (!scaled) return nullptr;
    SDL_Surface* result = scaled;
    if (src.opaque) {
        // Opaque images lose their alpha channel and carry the opacity as a surface
        // alpha, which SDL blends much faster than per-pixel alpha.
        pixel::tintInPlace(scaled, src.tint, 255, false);
        // One pixel replaces a uniform copy, so the result can be smaller than the window asked
        // for.
        if ((scaled->w > 1 || scaled->h > 1) && pixel::uniform(scaled)) {
            SDL_Rect one{0, 0, 1, 1};
            SDL_Surface* onePixel =
                SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
            if (onePixel) SDL_BlitSurface(scaled, &one, onePixel, nullptr);
            SDL_FreeSurface(scaled);
            scaled = onePixel;
            if (!scaled) return nullptr;
        }
        result = SDL_ConvertSurfaceFormat(scaled, SDL_PIXELFORMAT_RGB888, 0);
        SDL_FreeSurface(scaled);
        if (!result) return nullptr;
        SDL_SetSurfaceAlphaMod(result, opacity);
        SDL_SetSurfaceBlendMode(result, opacity == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    } else {
        pixel::tintInPlace(scaled, src.tint, opacity, true);
        SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
        pixel::PlainMiddle middle;
        if (pixel::findPlainMiddle(scaled, middle)) middles_[scaled] = middle;
    }
    copies_.emplace(key, Used<SDL_Surface*>{result, frame});
    bytes_ += bytesOf(result);
    ++copiesMade_;
    return result;
}

const SDL_Surface* ScaledCache::find(const PreparedKey& key) const {
    auto found = copies_.find(key);
    return found == copies_.end() ? nullptr : found->second.value;
}

// A copy reached through find() keeps its old stamp until this is called, and trim() may free it.
void ScaledCache::markUsed(const PreparedKey& key, unsigned long long frame) {
    auto found = copies_.find(key);
    if (found != copies_.end()) found->second.used = frame;
}

const pixel::PlainMiddle* ScaledCache::middleOf(const SDL_Surface* copy) const {
    auto found = middles_.find(copy);
    return found == middles_.end() ? nullptr : &found->second;
}

ScaledCache::Map::iterator ScaledCache::drop(Map::iterator it) {
    // The size and the middle's key both come from the surface, so it is freed last.
    bytes_ -= bytesOf(it->second.value);
    middles_.erase(it->second.value);
    SDL_FreeSurface(it->second.value);
    return copies_.erase(it);
}

void ScaledCache::sweep(unsigned long long frame) {
    for (auto it = copies_.begin(); it != copies_.end();) {
        // Adding on the left avoids the unsigned wrap that frame - kKeepFrames would give in early
        // frames.
        if (it->second.used + kKeepFrames < frame)
            it = drop(it);
        else
            ++it;
    }
}

// Largest first: a pulsing button's many sizes come round again in a cycle that oldest-first
// would always have just thrown away, and this way the small buttons' sizes stay while the
// one large button is scaled anew.
void ScaledCache::trim(unsigned long long frame) {
    std::vector<std::pair<size_t, PreparedKey>> bySize;
    // Copies stamped with this frame are spared, even if they alone exceed the budget.
    for (const auto& e : copies_)
        if (e.second.used < frame) bySize.emplace_back(bytesOf(e.second.value), e.first);
    std::sort(bySize.begin(), bySize.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& old : bySize) {
        // With 9 MiB held, a budget of 6 and unused copies of 2, 2 and 1, both twos go and the
        // last stays.
        if (bytes_ <= budgetBytes_) break;
        drop(copies_.find(old.second));
    }
}

}  // namespace eng::render
