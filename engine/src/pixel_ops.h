// Routines that only touch pixels: the software back-end's scaling, tinting, blending and
// filling of 32-bit surfaces. They know nothing of scenes or caches.
#pragma once

#include <SDL.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/types.h"

namespace eng::pixel {

size_t bytesOf(const SDL_Surface* s);

/// SDL_IntersectRect() for the loops that ask it for every row of a frame, where its call
/// costs more than the answer: out is the overlap, when there is one.
inline bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
    const int x0 = a.x > b.x ? a.x : b.x, y0 = a.y > b.y ? a.y : b.y;
    const int ax = a.x + a.w, bx = b.x + b.w, ay = a.y + a.h, by = b.y + b.h;
    const int x1 = ax < bx ? ax : bx, y1 = ay < by ? ay : by;
    out = {x0, y0, x1 - x0, y1 - y0};
    return a.w > 0 && a.h > 0 && b.w > 0 && b.h > 0 && x1 > x0 && y1 > y0;
}

/// Multiplies every pixel of s (ARGB8888) by c, and its alpha by alpha when withAlpha
/// (otherwise alpha becomes 255).
void tintInPlace(SDL_Surface* s, Color3B c, uint8_t alpha, bool withAlpha);

/// Bilinear scaling of src (ARGB8888) to w x h, keeping only the window (x0, y0, cw, ch) of
/// the result. Colours are weighted by alpha so transparent pixels do not darken edges.
SDL_Surface* scaleWindow(const SDL_Surface* src, int w, int h, int x0, int y0, int cw, int ch);

/// One colour (XRGB) over a rectangle of dst at one opacity, each byte rounded exactly:
/// (s*a + d*(255-a)) / 255.
void blendSolid(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour, uint8_t alpha);

/// When the source pixels that the window (x0, y0, cw, ch) of src scaled to w x h samples are
/// all one colour, that colour as a 1x1 surface (else nullptr): a stretched plain backdrop
/// then costs its few source pixels rather than a frame's worth of scaling. withAlpha: the
/// alpha must match too and is kept (an image with see-through parts).
SDL_Surface* plainPart(const SDL_Surface* src, int w, int h, const SDL_Rect& window,
                       bool withAlpha);

/// The plain middle of a copy with see-through edges (a rectangle with a clear margin): the
/// largest rectangle about the centre whose pixels are all the centre's colour and alpha.
/// Blitting fills it and blends only the ring around it.
struct PlainMiddle {
    SDL_Rect rect{0, 0, 0, 0};
    uint32_t argb = 0;
    /// The ring's pixels that draw anything, in runs along its rows: opaque runs are
    /// stored, the others blended; clear pixels are in no run.
    struct Run {
        int x, y, length;
        bool opaque;
    };
    std::vector<Run> ring;
    /// The wholly clear rows at the top and bottom, columns at the left and right (a tile's
    /// margins).
    int clearTop = 0, clearBottom = 0, clearLeft = 0, clearRight = 0;
    /// Whether every pixel of part (of the copy) is in those clear margins.
    bool clearAt(const SDL_Rect& part, int w, int h) const;
};

/// Whether s has a plain middle worth filling (most of the copy), and if so which.
bool findPlainMiddle(const SDL_Surface* s, PlainMiddle& out);

/// Whether every pixel of part of s (ARGB8888) is wholly clear; false when part is not all
/// inside s.
bool clearIn(const SDL_Surface* s, const SDL_Rect& part);

/// The rows of s (from 1) whose bytes differ from the row above, in order: between two of
/// them every row is the same, so whatever is drawn from one of those rows is drawn from all.
std::vector<int> rowChanges(const SDL_Surface* s);

/// Whether every pixel of s has the same colour (alpha aside).
bool uniform(const SDL_Surface* s);

/// n pixels of src (ARGB8888, straight alpha) over dst (XRGB), each byte rounded as
/// blendSolid does. Pixels that are opaque are copied and those that are clear left alone,
/// four at a time where they agree (a button's disc is mostly one or the other).
void blendPixels(const uint32_t* src, uint32_t* dst, int n);

/// src over dst at (x, y) by each pixel's own alpha. SDL's surface blit rounds down and is
/// slower.
void blendSurface(const SDL_Surface* src, SDL_Surface* dst, int x, int y);

/// src (32-bit, no alpha) over dst at (x, y) at one opacity, rounded as blendSolid. SDL's
/// own surface-alpha blit is several times slower.
void blendUniform(const SDL_Surface* src, SDL_Surface* dst, int x, int y, uint8_t alpha);

/// Fills and opaque copies with plain stores. SDL's own (SDL_FillRect, SDL_BlitSurface)
/// stream their stores past the caches, so a quad blended over them next has to read its
/// destination back from memory: with many translucent quads, that read was half a frame.
void fillRect(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour);
/// n pixels from src to dst: memcpy for long rows, plain moves for the few pixels of a
/// tile's side or a thin line's row, where the call would cost more than the copy.
inline void copyPixels(const uint32_t* src, uint32_t* dst, int n) {
    if (n > 16) {
        std::memcpy(dst, src, static_cast<size_t>(n) * 4);
        return;
    }
    int k = 0;
#ifdef __SSE2__
    if (n >= 4) {
        for (; k + 4 <= n; k += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k)));
        if (k < n)  // the last four again, overlapping
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 4),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 4)));
        return;
    }
#endif
    for (; k < n; ++k) dst[k] = src[k];
}

void copyOpaque(const SDL_Surface* src, SDL_Surface* dst, int x, int y);

}  // namespace eng::pixel
