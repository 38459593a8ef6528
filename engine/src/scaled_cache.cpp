/*
 * Builds a ready-to-draw surface once for a given source, size, window, tint and opacity, and
 * serves it from a hash map on later frames. get() makes the plain copy; getOver() blends that
 * copy over one solid colour and stores the opaque result under a key of its own. Two side tables,
 * keyed by surface address, hold what was learnt about a copy's pixels, so drawing can fill a
 * plain middle instead of blending it. Making a copy evicts nothing: surfaces stay valid until
 * sweep() or trim() runs, and both go through drop(), which keeps map, tables and byte count in
 * step.
 */
#include "scaled_cache.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace eng::render {

using pixel::bytesOf;

// The map owns the surfaces, each under exactly one key; the side tables hold only their
// addresses, so nothing else is freed here.
ScaledCache::~ScaledCache() {
    for (auto& e : copies_) SDL_FreeSurface(e.second.value);
}

// Neither the pixels nor the opaque flag enter the key, so a source's id must stand for both:
// other pixels need another id.
PreparedKey ScaledCache::keyOf(const Source& src, int w, int h, const SDL_Rect& window,
                               uint8_t opacity) {
    // Widened before shifting, since a red of 128 or more moved up 24 bits does not fit a signed
    // int. Tint (255, 128, 0) at opacity 200 packs to 0xFF8000C8.
    const uint32_t rgba = static_cast<uint32_t>(src.tint.r) << 24 |
                          static_cast<uint32_t>(src.tint.g) << 16 |
                          static_cast<uint32_t>(src.tint.b) << 8 | opacity;
    return {src.id, w, h, window.x, window.y, window.w, window.h, rgba};
}

// The cache keeps ownership of what it returns; callers must not free it. A failure stores
// nothing, so the next call tries again.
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
    // plainPart() gets the first try; a null from it means the window has to be scaled in full.
    SDL_Surface* scaled = pixel::plainPart(pixels, w, h, window, !src.opaque);
    if (!scaled) scaled = pixel::scaleWindow(pixels, w, h, window.x, window.y, window.w, window.h);
    // Released before the result is checked, so a failed scaling still pairs with the pixels()
    // call above.
    if (src.image) render::doneWithPixels(*src.image);
    if (!scaled) return nullptr;
    SDL_Surface* result = scaled;
    if (src.opaque) {
        // Opaque images lose their alpha channel and carry the opacity as a surface
        // alpha, which SDL blends much faster than per-pixel alpha.
        pixel::tintInPlace(scaled, src.tint, 255, false);
        // A single-coloured result shrinks to one pixel, whatever its size: a 200x80 white panel
        // is kept as 1x1. The copy's own size then no longer tells the drawn size, which is why
        // draw() takes it from its target rectangle.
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
        // Searched for only after tinting, because the middle's colour and alpha are later drawn
        // as recorded and must already include tint and opacity.
        pixel::PlainMiddle middle;
        if (pixel::findPlainMiddle(scaled, middle)) middles_[scaled] = middle;
    }
    keep(key, result, frame);
    return result;
}

// Call only after a lookup has missed: emplace() would leave an existing entry in place, and the
// new surface would be counted but owned by nobody. bytes_ grows here by the same bytesOf() that
// drop() subtracts.
void ScaledCache::keep(const PreparedKey& key, SDL_Surface* copy, unsigned long long frame) {
    copies_.emplace(key, Used<SDL_Surface*>{copy, frame});
    if (copy->h > 1) rowChanges_[copy] = pixel::rowChanges(copy);
    bytes_ += bytesOf(copy);
    ++copiesMade_;
}

PreparedKey ScaledCache::keyOver(const Source& src, int w, int h, const SDL_Rect& window,
                                 uint8_t opacity, uint32_t colour) {
    PreparedKey key = keyOf(src, w, h, window, opacity);
    // The marker bit keeps under non-zero even for black: colour 0x000000 gives 0x01000000,
    // distinct from the 0 of a plain copy.
    key.under = kOverSolid | (colour & 0x00FFFFFFu);
    return key;
}

SDL_Surface* ScaledCache::getOver(const Source& src, int w, int h, const SDL_Rect& window,
                                  uint8_t opacity, uint32_t colour, unsigned long long frame) {
    const PreparedKey key = keyOver(src, w, h, window, opacity, colour);
    auto found = copies_.find(key);
    // A hit refreshes this copy alone. The see-through one it came from ages separately and may be
    // dropped first, as the pixels here are its own.
    if (found != copies_.end()) {
        found->second.used = frame;
        return found->second.value;
    }
    SDL_Surface* copy = get(src, w, h, window, opacity, frame);
    if (!copy) return nullptr;
    // Drawn with the very routines that would draw it over the colour in the frame, so the
    // bytes cannot round differently.
    SDL_Surface* over =
        SDL_CreateRGBSurfaceWithFormat(0, copy->w, copy->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!over) return nullptr;
    // For a one-pixel copy this is a 1x1 rectangle, and the single blended pixel stands for the
    // whole area when drawOver() fills it.
    const SDL_Rect all{0, 0, copy->w, copy->h};
    pixel::fillRect(over, all, colour & 0x00FFFFFFu);
    draw(copy, src.opaque, opacity, over, all);
    // Copied whole onto the frame: its unused byte as the frame's own fills leave it.
    for (int y = 0; y < over->h; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(over->pixels) + y * over->pitch);
        for (int x = 0; x < over->w; ++x) row[x] &= 0x00FFFFFFu;
    }
    if (const pixel::PlainMiddle* m = middleOf(copy)) {
        // The same middle, now opaque; fillAndCopyRing() copies the rest, clear pixels and all.
        const SDL_Rect& r = m->rect;
        // The ring list stays empty because fillAndCopyRing() works from the rectangle alone. The
        // colour is read at the rectangle's centre: x 10 and width 20 sample column 20.
        pixel::PlainMiddle plain{r, 0, {}};
        plain.argb = 0xFF000000u | (*reinterpret_cast<const uint32_t*>(
                                        static_cast<const uint8_t*>(over->pixels) +
                                        (r.y + r.h / 2) * over->pitch + (r.x + r.w / 2) * 4) &
                                    0x00FFFFFFu);
        middles_[over] = std::move(plain);
    }
    keep(key, over, frame);
    return over;
}

// Only the one-pixel case uses the width and height of to; the others draw the copy at its own
// size from to.x, to.y. A one-pixel copy with alpha 0 draws nothing.
void ScaledCache::draw(SDL_Surface* copy, const pixel::PlainMiddle* plainMiddle, bool opaqueSource,
                       uint8_t opacity, SDL_Surface* dst, const SDL_Rect& to) const {
    // A plain rectangle (a tinted square, a white backdrop) is kept as one pixel and filled.
    if (copy->w == 1 && copy->h == 1) {
        const uint32_t pixel = *static_cast<const uint32_t*>(copy->pixels);
        // An opaque image carries its opacity beside the pixel, a see-through one in it.
        const auto alpha = static_cast<uint8_t>(opaqueSource ? opacity : pixel >> 24);
        if (alpha == 255)
            pixel::fillRect(dst, to, pixel & 0x00FFFFFFu);
        else if (alpha > 0)
            pixel::blendSolid(dst, to, pixel & 0x00FFFFFFu, alpha);
    } else if (const pixel::PlainMiddle* middle = opaqueSource ? nullptr : plainMiddle) {
        drawAroundMiddle(copy, *middle, dst, to);
    } else if (opaqueSource && opacity < 255) {
        pixel::blendUniform(copy, dst, to.x, to.y, opacity);
    } else if (opaqueSource) {
        pixel::copyOpaque(copy, dst, to.x, to.y);
    } else {
        pixel::blendSurface(copy, dst, to.x, to.y);
    }
}

// No opacity is needed, as it was already blended into the pixels by getOver().
void ScaledCache::drawOver(SDL_Surface* copy, const pixel::PlainMiddle* middle, SDL_Surface* dst,
                           const SDL_Rect& to) const {
    if (copy->w == 1 && copy->h == 1)
        pixel::fillRect(dst, to, *static_cast<const uint32_t*>(copy->pixels) & 0x00FFFFFFu);
    else if (middle)
        fillAndCopyRing(copy, *middle, dst, to);
    else
        pixel::copyOpaque(copy, dst, to.x, to.y);
}

// An opaque copy with a plain middle: the middle filled, the ring's rows copied.
void ScaledCache::fillAndCopyRing(SDL_Surface* copy, const pixel::PlainMiddle& middle,
                                  SDL_Surface* dst, const SDL_Rect& to) const {
    const SDL_Rect& m = middle.rect;
    pixel::fillRect(dst, {to.x + m.x, to.y + m.y, m.w, m.h}, middle.argb & 0x00FFFFFFu);
    const SDL_Rect& clip = dst->clip_rect;
    const int top = std::max(clip.y, to.y), bottom = std::min(clip.y + clip.h, to.y + copy->h);
    const int left = std::max(clip.x, to.x), right = std::min(clip.x + clip.w, to.x + copy->w);
    // Also guarantees the ordered bounds that std::clamp requires below. An empty row range needs
    // no test, since the loop then does not run.
    if (left >= right) return;
    // The middle's columns in the frame, within the clip: the sides lie either side of them.
    const int midLeft = std::clamp(to.x + m.x, left, right);
    // With to.x 100, a middle at 8 of width 84 and the clip ending at 150, the middle spans 108 to
    // 150 and the right side copies nothing. A middle wholly outside the clip collapses to zero
    // width, and the sides cover the row.
    const int midRight = std::clamp(to.x + m.x + m.w, midLeft, right);
    for (int y = top; y < bottom; ++y) {
        const int cy = y - to.y;
        // Shifted back by to.x so that one frame column indexes both rows: with to.x 100, src +
        // 100 is the copy's column 0.
        const auto* src = reinterpret_cast<const uint32_t*>(
                              static_cast<const uint8_t*>(copy->pixels) + cy * copy->pitch) -
                          to.x;
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch);
        if (cy < m.y || cy >= m.y + m.h) {
            pixel::copyPixels(src + left, out + left, right - left);
            continue;
        }
        pixel::copyPixels(src + left, out + left, midLeft - left);
        pixel::copyPixels(src + midRight, out + midRight, right - midRight);
    }
}

// A copy with a plain middle: the middle filled (or blended at its one alpha), then the ring
// around it drawn run by run.
void ScaledCache::drawAroundMiddle(SDL_Surface* copy, const pixel::PlainMiddle& middle,
                                   SDL_Surface* dst, const SDL_Rect& to) const {
    const SDL_Rect& m = middle.rect;
    const uint32_t colour = middle.argb & 0x00FFFFFFu;
    const auto alpha = static_cast<uint8_t>(middle.argb >> 24);
    const SDL_Rect inside{to.x + m.x, to.y + m.y, m.w, m.h};
    if (alpha == 255)
        pixel::fillRect(dst, inside, colour);
    else
        pixel::blendSolid(dst, inside, colour, alpha);
    const SDL_Rect& clip = dst->clip_rect;
    // The runs go down the rows: only those of the rows inside the clip (often one row).
    auto first =
        std::lower_bound(middle.ring.begin(), middle.ring.end(), clip.y - to.y,
                         [](const pixel::PlainMiddle::Run& run, int row) { return run.y < row; });
    for (auto it = first; it != middle.ring.end(); ++it) {
        const pixel::PlainMiddle::Run& run = *it;
        const int y = to.y + run.y;
        if (y >= clip.y + clip.h) break;
        // With to.x 20, a run at 5 of length 10 and a clip from 28, this gives 28 to 35: seven
        // pixels, read from copy column 8.
        const int from = std::max(clip.x, to.x + run.x);
        const int end = std::min(clip.x + clip.w, to.x + run.x + run.length);
        if (from >= end) continue;
        const auto* src = reinterpret_cast<const uint32_t*>(
                              static_cast<const uint8_t*>(copy->pixels) + run.y * copy->pitch) +
                          (from - to.x);
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + y * dst->pitch) + from;
        if (run.opaque) {
            for (int i = 0; i < end - from; ++i) out[i] = src[i] & 0x00FFFFFFu;
        } else {
            pixel::blendPixels(src, out, end - from);
        }
    }
}

// Leaves the age untouched, so a caller that goes on to draw the copy must call markUsed() or it
// may be dropped as stale.
const SDL_Surface* ScaledCache::find(const PreparedKey& key) const {
    auto found = copies_.find(key);
    return found == copies_.end() ? nullptr : found->second.value;
}

void ScaledCache::markUsed(const PreparedKey& key, unsigned long long frame) {
    auto found = copies_.find(key);
    if (found != copies_.end()) found->second.used = frame;
}

// The pointer survives later insertions, as unordered_map does not move its elements, but ends
// with the copy.
const pixel::PlainMiddle* ScaledCache::middleOf(const SDL_Surface* copy) const {
    auto found = middles_.find(copy);
    return found == middles_.end() ? nullptr : &found->second;
}

// Null for copies one pixel high, for which keep() records nothing.
const std::vector<int>* ScaledCache::rowChangesOf(const SDL_Surface* copy) const {
    auto found = rowChanges_.find(copy);
    return found == rowChanges_.end() ? nullptr : &found->second;
}

// The size is read before the surface is freed, and both side entries go with it, so a new surface
// given the same address cannot inherit them. The address put in dropped_ is only an identity and
// must not be dereferenced.
ScaledCache::Map::iterator ScaledCache::drop(Map::iterator it) {
    bytes_ -= bytesOf(it->second.value);
    middles_.erase(it->second.value);
    rowChanges_.erase(it->second.value);
    SDL_FreeSurface(it->second.value);
    dropped_.push_back(it->second.value);
    return copies_.erase(it);
}

void ScaledCache::sweep(unsigned long long frame) {
    for (auto it = copies_.begin(); it != copies_.end();) {
        // Added rather than subtracted, so a frame number below used cannot wrap round to a huge
        // age.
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
    // Copies used in this frame are not listed, so the cache may stay over budget. With 9 MiB
    // held, a budget of 6 and old copies of 2, 1.5 and 0.5, the first two go and the last stays.
    std::vector<std::pair<size_t, PreparedKey>> bySize;
    for (const auto& e : copies_)
        if (e.second.used < frame) bySize.emplace_back(bytesOf(e.second.value), e.first);
    std::sort(bySize.begin(), bySize.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& old : bySize) {
        if (bytes_ <= budgetBytes_) break;
        drop(copies_.find(old.second));
    }
}

}  // namespace eng::render
