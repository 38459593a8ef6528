// The software back-end's scaled copies: each source scaled to a size, tinted and faded
// once, and kept while it is drawn, within a budget of bytes.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "pixel_ops.h"
#include "render_scene.h"

namespace eng::render {

struct Source {
    const Image* image = nullptr;    // an image file's pixels, or
    SDL_Surface* surface = nullptr;  // a surface of our own (ARGB8888)
    uint64_t id = 0;
    bool opaque = false;
    Color3B tint;
};

// A copy of source scaled to w x h and tinted; only the window at (x, y) of size cw x ch of
// it is kept (the whole copy unless it would be larger than the frame).
// under: 0 for the copy itself, or kOverSolid | the XRGB colour it was blended over.
struct PreparedKey {
    uint64_t source;
    int w, h;
    int x, y, cw, ch;
    uint32_t rgba;
    uint32_t under = 0;
    bool operator==(const PreparedKey& o) const {
        return source == o.source && w == o.w && h == o.h && x == o.x && y == o.y && cw == o.cw &&
               ch == o.ch && rgba == o.rgba && under == o.under;
    }
};

constexpr uint32_t kOverSolid = 0x01000000u;

struct PreparedKeyHash {
    size_t operator()(const PreparedKey& k) const {
        uint64_t x = k.source * 0x9E3779B97F4A7C15ull;
        x ^=
            (static_cast<uint64_t>(static_cast<uint32_t>(k.w)) << 32 | static_cast<uint32_t>(k.h)) +
            0x7F4A7C15ull + (x << 6) + (x >> 2);
        x ^=
            (static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32 | static_cast<uint32_t>(k.y)) +
            (x << 6) + (x >> 2);
        x ^= (static_cast<uint64_t>(static_cast<uint32_t>(k.cw)) << 32 |
              static_cast<uint32_t>(k.ch)) +
             (x << 6) + (x >> 2);
        x ^= k.rgba + 0x9E3779B9ull + (x << 6) + (x >> 2);
        x ^= k.under + (x << 6) + (x >> 2);
        return static_cast<size_t>(x);
    }
};

// Scaled copies kept beyond the budget are dropped, those not on screen and the largest
// first, as soon as the frame that went over is done (a screen change leaves the old
// screen's copies behind). What a screen's copies take grows with the frame's pixels: a
// screen of gliding quads keeps 1 to 2 MiB of them at 768x1024 and 7 to 10 MiB at
// 1440x3120, and a budget below that makes every frame scale again what the last one let go.
// So the budget is two frames' worth of pixels, and never under the 6 MiB that serves small
// windows.
constexpr size_t kMinPreparedBudgetBytes = 6u << 20;
constexpr size_t kPreparedBudgetFrames = 2;
// A window may show a screen whose buttons pulse for as long as it stays up: one pulse
// of a large button passes through some eighty sizes, which are worth keeping rather than
// scaling one afresh every frame. Eight frames' worth of copies holds them.
constexpr size_t kWindowBudgetFrames = 8;

class ScaledCache {
public:
    ScaledCache() = default;
    ScaledCache(const ScaledCache&) = delete;
    ScaledCache& operator=(const ScaledCache&) = delete;
    ~ScaledCache();

    static PreparedKey keyOf(const Source& src, int w, int h, const SDL_Rect& window,
                             uint8_t opacity);

    /// The window of src scaled to w x h, tinted and at opacity, made on first use and
    /// counted as used in frame; nullptr when the source's pixels cannot be had.
    SDL_Surface* get(const Source& src, int w, int h, const SDL_Rect& window, uint8_t opacity,
                     unsigned long long frame);
    /// The same copy already drawn over a plain colour (XRGB): opaque, so that a quad known
    /// to lie on that colour alone costs one write a pixel, its plain middle a fill. Its
    /// pixels are the very bytes drawing the copy over that colour gives.
    SDL_Surface* getOver(const Source& src, int w, int h, const SDL_Rect& window, uint8_t opacity,
                         uint32_t colour, unsigned long long frame);
    static PreparedKey keyOver(const Source& src, int w, int h, const SDL_Rect& window,
                               uint8_t opacity, uint32_t colour);

    /// Draws copy (made by get() for a source of that opacity) at to in dst, clipped to
    /// dst's clip rectangle, blending as its pixels and opacity ask.
    void draw(SDL_Surface* copy, bool opaqueSource, uint8_t opacity, SDL_Surface* dst,
              const SDL_Rect& to) const {
        draw(copy, middleOf(copy), opaqueSource, opacity, dst, to);
    }
    /// The same, given the copy's middleOf().
    void draw(SDL_Surface* copy, const pixel::PlainMiddle* middle, bool opaqueSource,
              uint8_t opacity, SDL_Surface* dst, const SDL_Rect& to) const;
    /// Draws a copy made by getOver() at to in dst: plain stores only.
    void drawOver(SDL_Surface* copy, SDL_Surface* dst, const SDL_Rect& to) const {
        drawOver(copy, middleOf(copy), dst, to);
    }
    void drawOver(SDL_Surface* copy, const pixel::PlainMiddle* middle, SDL_Surface* dst,
                  const SDL_Rect& to) const;

    /// The copy of key if it was made before, without counting it as used.
    const SDL_Surface* find(const PreparedKey& key) const;
    void markUsed(const PreparedKey& key, unsigned long long frame);
    /// The plain middle of a copy with see-through edges, when it has one.
    const pixel::PlainMiddle* middleOf(const SDL_Surface* copy) const;

    /// pixel::rowChanges() of copy (the rows that differ from the row above; between them
    /// the rows are alike), nullptr when not known; it lasts as long as the copy.
    const std::vector<int>* rowChangesOf(const SDL_Surface* copy) const;

    /// Drops the copies not used for kKeepFrames frames.
    void sweep(unsigned long long frame);
    /// While over budget, drops copies not used in frame: what is not on screen goes, the
    /// largest copies first.
    void trim(unsigned long long frame);

    void setBudget(size_t bytes) { budgetBytes_ = bytes; }
    bool overBudget() const { return bytes_ > budgetBytes_; }
    size_t bytes() const { return bytes_; }
    size_t budget() const { return budgetBytes_; }
    unsigned long long copiesMade() const { return copiesMade_; }
    /// Hands over (into out, emptied first) the copies let go since the last call: until
    /// then, a copy's address names the same pixels.
    void takeDropped(std::vector<const SDL_Surface*>& out) {
        out.clear();
        out.swap(dropped_);
    }

private:
    using Map = std::unordered_map<PreparedKey, Used<SDL_Surface*>, PreparedKeyHash>;
    Map::iterator drop(Map::iterator it);
    void keep(const PreparedKey& key, SDL_Surface* copy, unsigned long long frame);
    void fillAndCopyRing(SDL_Surface* copy, const pixel::PlainMiddle& middle, SDL_Surface* dst,
                         const SDL_Rect& to) const;
    void drawAroundMiddle(SDL_Surface* copy, const pixel::PlainMiddle& middle, SDL_Surface* dst,
                          const SDL_Rect& to) const;

    Map copies_;
    /// The plain middles of the copies that have one (see-through edges only).
    std::unordered_map<const SDL_Surface*, pixel::PlainMiddle> middles_;
    /// The rows where each copy changes (pixel::rowChanges), for copies taller than a pixel.
    std::unordered_map<const SDL_Surface*, std::vector<int>> rowChanges_;
    size_t bytes_ = 0;
    size_t budgetBytes_ = kMinPreparedBudgetBytes;
    unsigned long long copiesMade_ = 0;
    std::vector<const SDL_Surface*> dropped_;
};

}  // namespace eng::render
