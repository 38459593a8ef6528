// The software back-end: an off-screen 32-bit surface, or a window's surface. Upright quads
// (nearly everything the game draws) are blits of copies scaled and tinted once per size and
// colour; rotated or skewed ones go through SDL's software renderer as textured triangles.
// It remembers what it drew and redraws only where the next frame differs.

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/scene.h"
#include "render_scene.h"
#include "text.h"

namespace eng {
namespace {

using render::DrawItem;
using render::DrawKind;
using render::kKeepFrames;
using render::kSweepEvery;
using render::Used;

struct Source {
    const render::Image* image = nullptr;  // an image file's pixels, or
    SDL_Surface* surface = nullptr;        // a surface of our own (ARGB8888)
    uint64_t id = 0;
    bool opaque = false;
    Color3B tint;
};

// A copy of source scaled to w x h and tinted; only the window at (x, y) of size cw x ch of
// it is kept (the whole copy unless it would be larger than the frame).
struct PreparedKey {
    uint64_t source;
    int w, h;
    int x, y, cw, ch;
    uint32_t rgba;
    bool operator==(const PreparedKey& o) const {
        return source == o.source && w == o.w && h == o.h && x == o.x && y == o.y && cw == o.cw &&
               ch == o.ch && rgba == o.rgba;
    }
};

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
        return static_cast<size_t>(x);
    }
};

// Scaled copies kept beyond the budget are dropped, those not on screen and the largest
// first, as soon as the frame that went over is done (a screen change leaves the old
// screen's copies behind). What a screen's copies take grows with the frame's pixels: a
// gliding board keeps 1 to 2 MiB of them at 768x1024 and 7 to 10 MiB at 1440x3120, and a
// budget below that makes every frame scale again what the last one let go. So the budget is
// two frames' worth of pixels, and never under the 6 MiB that serves small windows.
constexpr size_t kMinPreparedBudgetBytes = 6u << 20;
constexpr size_t kPreparedBudgetFrames = 2;
// A window may show a screen whose buttons pulse for as long as the player likes: one pulse
// of a large button passes through some eighty sizes, which are worth keeping rather than
// scaling one afresh every frame. Eight frames' worth of copies holds them.
constexpr size_t kWindowBudgetFrames = 8;

size_t bytesOf(const SDL_Surface* s) {
    return static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h);
}

void tintInPlace(SDL_Surface* s, Color3B c, uint8_t alpha, bool withAlpha) {
    if (c == colors::kWhite && alpha == 255) return;
    uint8_t r[256], g[256], b[256], a[256];
    for (int v = 0; v < 256; ++v) {
        r[v] = static_cast<uint8_t>((v * c.r + 127) / 255);
        g[v] = static_cast<uint8_t>((v * c.g + 127) / 255);
        b[v] = static_cast<uint8_t>((v * c.b + 127) / 255);
        a[v] = static_cast<uint8_t>(withAlpha ? (v * alpha + 127) / 255 : 255);
    }
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            uint32_t p = row[x];
            row[x] = static_cast<uint32_t>(a[p >> 24]) << 24 |
                     static_cast<uint32_t>(r[(p >> 16) & 0xFF]) << 16 |
                     static_cast<uint32_t>(g[(p >> 8) & 0xFF]) << 8 | b[p & 0xFF];
        }
    }
}

// Four opaque pixels weighted by q (in 1/16384ths, summing to 16384), each channel rounded:
// (sum + 8192) >> 14. The weights fit 16 bits, so SSE2 takes two pixels' products of a
// channel at once; the scalar loop gives the same bytes.
inline uint32_t mixOpaque(const uint32_t p[4], const uint32_t q[4]) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i p01 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[0])), zero),
                           _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[1])), zero));
    const __m128i p23 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[2])), zero),
                           _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[3])), zero));
    const __m128i q01 = _mm_set1_epi32(static_cast<int>(q[1] << 16 | q[0]));
    const __m128i q23 = _mm_set1_epi32(static_cast<int>(q[3] << 16 | q[2]));
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(p01, q01), _mm_madd_epi16(p23, q23));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
#else
    uint32_t mixed = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = 8192;  // half of 128 * 128, for rounding
        for (int n = 0; n < 4; ++n) sum += q[n] * ((p[n] >> shift) & 0xFF);
        mixed |= (sum >> 14) << shift;
    }
    return mixed;
#endif
}

// Bilinear scaling of src (ARGB8888) to w x h, keeping only the window (x0, y0, cw, ch) of
// the result. Colours are weighted by alpha so transparent pixels do not darken edges.
SDL_Surface* scaleWindow(const SDL_Surface* src, int w, int h, int x0, int y0, int cw, int ch) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const float fx = static_cast<float>(src->w) / static_cast<float>(w);
    const float fy = static_cast<float>(src->h) / static_cast<float>(h);
    auto srcRow = [src](int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                 y * src->pitch);
    };
    std::vector<int> xa(static_cast<size_t>(cw)), xb(static_cast<size_t>(cw));
    std::vector<float> xt(static_cast<size_t>(cw));
    std::vector<uint32_t> xq(static_cast<size_t>(cw));  // xt in 1/128ths
    for (int i = 0; i < cw; ++i) {
        float u = std::clamp((static_cast<float>(x0 + i) + 0.5f) * fx - 0.5f, 0.0f,
                             static_cast<float>(src->w - 1));
        xa[static_cast<size_t>(i)] = static_cast<int>(u);
        xb[static_cast<size_t>(i)] = std::min(xa[static_cast<size_t>(i)] + 1, src->w - 1);
        xt[static_cast<size_t>(i)] = u - static_cast<float>(xa[static_cast<size_t>(i)]);
        xq[static_cast<size_t>(i)] =
            static_cast<uint32_t>(std::lround(xt[static_cast<size_t>(i)] * 128));
    }
    for (int j = 0; j < ch; ++j) {
        float v = std::clamp((static_cast<float>(y0 + j) + 0.5f) * fy - 0.5f, 0.0f,
                             static_cast<float>(src->h - 1));
        const int ya = static_cast<int>(v), yb = std::min(ya + 1, src->h - 1);
        const float yt = v - static_cast<float>(ya);
        const auto yq = static_cast<uint32_t>(std::lround(yt * 128));
        const uint32_t* ra = srcRow(ya);
        const uint32_t* rb = srcRow(yb);
        auto* dst =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + j * out->pitch);
        for (int i = 0; i < cw; ++i) {
            const size_t k = static_cast<size_t>(i);
            const uint32_t p[4] = {ra[xa[k]], ra[xb[k]], rb[xa[k]], rb[xb[k]]};
            if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) {  // flat areas: most of any image
                dst[i] = p[0];
                continue;
            }
            if ((p[0] & p[1] & p[2] & p[3]) >> 24 == 0xFF) {  // opaque: plain weights, in integers
                const uint32_t q[4] = {(128 - xq[k]) * (128 - yq), xq[k] * (128 - yq),
                                       (128 - xq[k]) * yq, xq[k] * yq};
                dst[i] = mixOpaque(p, q);
                continue;
            }
            const float wgt[4] = {(1 - xt[k]) * (1 - yt), xt[k] * (1 - yt), (1 - xt[k]) * yt,
                                  xt[k] * yt};
            float a = 0, r = 0, g = 0, b = 0;
            for (int q = 0; q < 4; ++q) {
                const float wa = wgt[q] * static_cast<float>(p[q] >> 24);
                a += wa;
                r += wa * static_cast<float>((p[q] >> 16) & 0xFF);
                g += wa * static_cast<float>((p[q] >> 8) & 0xFF);
                b += wa * static_cast<float>(p[q] & 0xFF);
            }
            if (a <= 0) {
                dst[i] = p[0] & 0x00FFFFFFu;
                continue;
            }
            auto channel = [](float c) {
                return static_cast<uint32_t>(std::min(255.0f, c + 0.5f));
            };
            dst[i] = channel(a) << 24 | channel(r / a) << 16 | channel(g / a) << 8 | channel(b / a);
        }
    }
    return out;
}

// src (32-bit, no alpha) over dst at one opacity, each byte rounded exactly:
// (s*a + d*(255-a)) / 255, as t = s*a + d*(255-a) + 128; (t + (t >> 8)) >> 8. The sums stay
// below 65536, so 16-bit lanes suffice. SDL's own surface-alpha blit is several times slower.
void blendRow(const uint8_t* s, uint8_t* d, size_t bytes, uint16_t a) {
    const auto na = static_cast<uint16_t>(255 - a);
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vna = _mm_set1_epi16(static_cast<short>(na));
    const __m128i half = _mm_set1_epi16(128);
    auto blend8 = [&](__m128i s16, __m128i d16) {
        __m128i t =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, va), _mm_mullo_epi16(d16, vna)), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i lo = blend8(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(vd, zero));
        const __m128i hi = blend8(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(vd, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < bytes; ++i) {
        const auto t = static_cast<uint16_t>(s[i] * a + d[i] * na + 128);
        d[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
}

// One colour (XRGB) over a rectangle of dst at one opacity, rounded as blendRow.
void blendSolid(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour, uint8_t alpha) {
    const SDL_Rect frame = dst->clip_rect;
    SDL_Rect shown;
    if (!SDL_IntersectRect(&rect, &frame, &shown)) return;
    const auto a = static_cast<uint16_t>(alpha), na = static_cast<uint16_t>(255 - alpha);
    uint16_t ca[4];  // colour * alpha + 128, per byte of a pixel in memory order
    for (int k = 0; k < 4; ++k)
        ca[k] = static_cast<uint16_t>(((colour >> (8 * k)) & 0xFF) * a + 128);
    const size_t bytes = static_cast<size_t>(shown.w) * 4;
    for (int row = 0; row < shown.h; ++row) {
        uint8_t* d =
            static_cast<uint8_t*>(dst->pixels) + (shown.y + row) * dst->pitch + shown.x * 4;
        size_t i = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        const __m128i vna = _mm_set1_epi16(static_cast<short>(na));
        const __m128i vca = _mm_setr_epi16(static_cast<short>(ca[0]), static_cast<short>(ca[1]),
                                           static_cast<short>(ca[2]), static_cast<short>(ca[3]),
                                           static_cast<short>(ca[0]), static_cast<short>(ca[1]),
                                           static_cast<short>(ca[2]), static_cast<short>(ca[3]));
        auto blend8 = [&](__m128i d16) {
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(d16, vna), vca);
            return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
        };
        for (; i + 16 <= bytes; i += 16) {
            const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const __m128i lo = blend8(_mm_unpacklo_epi8(vd, zero));
            const __m128i hi = blend8(_mm_unpackhi_epi8(vd, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
        }
#endif
        for (; i < bytes; ++i) {
            const auto t = static_cast<uint16_t>(d[i] * na + ca[i & 3]);
            d[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
        }
    }
}

// When the source pixels that the window (x0, y0, cw, ch) of src scaled to w x h samples are
// all one colour, that colour as a 1x1 surface (else nullptr): a stretched plain backdrop
// then costs its few source pixels rather than a frame's worth of scaling. withAlpha: the
// alpha must match too and is kept (an image with see-through parts).
SDL_Surface* plainPart(const SDL_Surface* src, int w, int h, const SDL_Rect& window,
                       bool withAlpha) {
    const uint32_t mask = withAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    auto range = [](int from, int count, float f, int size, int& lo, int& hi) {
        auto at = [&](int i) {
            return std::clamp((static_cast<float>(i) + 0.5f) * f - 0.5f, 0.0f,
                              static_cast<float>(size - 1));
        };
        lo = static_cast<int>(at(from));
        hi = std::min(static_cast<int>(at(from + count - 1)) + 1, size - 1);
    };
    int x0, x1, y0, y1;
    range(window.x, window.w, static_cast<float>(src->w) / static_cast<float>(w), src->w, x0, x1);
    range(window.y, window.h, static_cast<float>(src->h) / static_cast<float>(h), src->h, y0, y1);
    auto rowOf = [src](int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                 y * src->pitch);
    };
    const uint32_t first = rowOf(y0)[x0] & mask;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if ((rowOf(y)[x] & mask) != first) return nullptr;
    SDL_Surface* one = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
    if (one) *static_cast<uint32_t*>(one->pixels) = withAlpha ? first : first | 0xFF000000u;
    return one;
}

// The plain middle of a copy with see-through edges (a tile with a clear margin): the
// largest rectangle about the centre whose pixels are all the centre's colour and alpha.
// Blitting fills it and blends only the ring around it.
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
};

bool findPlainMiddle(const SDL_Surface* s, PlainMiddle& out) {
    if (s->w < 8 || s->h < 8) return false;
    auto rowOf = [s](int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                 y * s->pitch);
    };
    const int cx = s->w / 2, cy = s->h / 2;
    const uint32_t c = rowOf(cy)[cx];
    if ((c >> 24) == 0) return false;
    int x0 = cx, x1 = cx + 1;
    while (x0 > 0 && rowOf(cy)[x0 - 1] == c) --x0;
    while (x1 < s->w && rowOf(cy)[x1] == c) ++x1;
    auto rowPlain = [&](int y) {
        const uint32_t* row = rowOf(y);
        for (int x = x0; x < x1; ++x)
            if (row[x] != c) return false;
        return true;
    };
    int y0 = cy, y1 = cy + 1;
    while (y0 > 0 && rowPlain(y0 - 1)) --y0;
    while (y1 < s->h && rowPlain(y1)) ++y1;
    // Worth it only when the middle is most of the copy.
    if (static_cast<long long>(x1 - x0) * (y1 - y0) * 2 < static_cast<long long>(s->w) * s->h)
        return false;
    out = {{x0, y0, x1 - x0, y1 - y0}, c, {}};
    auto addRuns = [&](int y, int from, int to) {
        const uint32_t* row = rowOf(y);
        int x = from;
        while (x < to) {
            const uint32_t a = row[x] >> 24;
            int end = x + 1;
            if (a == 0) {
                while (end < to && (row[end] >> 24) == 0) ++end;
            } else {
                const bool opaque = a == 255;
                while (end < to && (row[end] >> 24) != 0 && ((row[end] >> 24) == 255) == opaque)
                    ++end;
                out.ring.push_back({x, y, end - x, opaque});
            }
            x = end;
        }
    };
    for (int y = 0; y < s->h; ++y) {
        if (y < y0 || y >= y1) {
            addRuns(y, 0, s->w);
        } else {
            addRuns(y, 0, x0);
            addRuns(y, x1, s->w);
        }
    }
    return true;
}

// Whether every pixel of s has the same colour (alpha aside).
bool uniform(const SDL_Surface* s) {
    const uint32_t first = *static_cast<const uint32_t*>(s->pixels) & 0x00FFFFFFu;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] & 0x00FFFFFFu) != first) return false;
    }
    return true;
}

// Calls row(source row, destination row, bytes) for each row of src placed at (x, y) that
// lies inside dst's clip rectangle.
template <class RowFn>
void eachVisibleRow(const SDL_Surface* src, SDL_Surface* dst, int x, int y, RowFn row) {
    const SDL_Rect frame = dst->clip_rect;
    const SDL_Rect want{x, y, src->w, src->h};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&want, &frame, &shown)) return;
    const size_t bytes = static_cast<size_t>(shown.w) * 4;
    for (int r = 0; r < shown.h; ++r) {
        const uint8_t* s = static_cast<const uint8_t*>(src->pixels) +
                           (shown.y - y + r) * src->pitch + (shown.x - x) * 4;
        uint8_t* d = static_cast<uint8_t*>(dst->pixels) + (shown.y + r) * dst->pitch + shown.x * 4;
        row(s, d, bytes);
    }
}

// n pixels of src (ARGB8888, straight alpha) over dst (XRGB), each byte rounded as
// blendRow does. Pixels that are opaque are copied and those that are clear left alone,
// four at a time where they agree (a button's disc is mostly one or the other).
void blendPixels(const uint32_t* src, uint32_t* dst, int n) {
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto blend2 = [&](__m128i s16, __m128i d16) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i t = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a))),
            half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i alpha = _mm_and_si128(vs, alphaMask);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, alphaMask)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), vs);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xFFFF) continue;
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lo = blend2(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(vd, zero));
        const __m128i hi = blend2(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(vd, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const uint32_t p = src[i], q = dst[i];
        const uint32_t a = p >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32_t t = ((p >> shift) & 0xFF) * a + ((q >> shift) & 0xFF) * (255 - a) + 128;
            out |= ((t + (t >> 8)) >> 8) << shift;
        }
        dst[i] = out;
    }
}

// src over dst at (x, y) by each pixel's own alpha. SDL's surface blit rounds down and is
// slower.
void blendSurface(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    eachVisibleRow(src, dst, x, y, [](const uint8_t* s, uint8_t* d, size_t bytes) {
        blendPixels(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d),
                    static_cast<int>(bytes / 4));
    });
}

void blendUniform(const SDL_Surface* src, SDL_Surface* dst, int x, int y, uint8_t alpha) {
    eachVisibleRow(src, dst, x, y, [alpha](const uint8_t* s, uint8_t* d, size_t bytes) {
        blendRow(s, d, bytes, alpha);
    });
}

// Fills and opaque copies with plain stores. SDL's own (SDL_FillRect, SDL_BlitSurface)
// stream their stores past the caches, so a tile blended over them next (opacity 254)
// has to read its destination back from memory: that read was half of a board's frame.
void fillRect(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour) {
    const SDL_Rect frame = dst->clip_rect;
    SDL_Rect shown;
    if (!SDL_IntersectRect(&rect, &frame, &shown)) return;
    // The first row pixel by pixel, the others copied from it: a row copy runs several
    // times faster than the pixel loop.
    auto* first =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + shown.y * dst->pitch) +
        shown.x;
    std::fill_n(first, shown.w, colour);
    const size_t bytes = static_cast<size_t>(shown.w) * 4;
    for (int row = 1; row < shown.h; ++row)
        std::memcpy(static_cast<uint8_t*>(dst->pixels) + (shown.y + row) * dst->pitch + shown.x * 4,
                    first, bytes);
}

void copyOpaque(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    eachVisibleRow(src, dst, x, y,
                   [](const uint8_t* s, uint8_t* d, size_t bytes) { std::memcpy(d, s, bytes); });
}

// A frame with no alpha channel: opaque copies then blit as plain memory copies.
constexpr Uint32 kFrameFormat = SDL_PIXELFORMAT_RGB888;

class SoftwareRenderer final : public Renderer {
public:
    SoftwareRenderer(int w, int h) { makeTarget(w, h); }

    /// Draws into window's surface and shows it after each frame.
    explicit SoftwareRenderer(SDL_Window* window) : window_(window) {}

    ~SoftwareRenderer() override {
        for (auto& e : prepared_) SDL_FreeSurface(e.second.value);
        middles_.clear();
        labels_.clear([](SDL_Surface* s) { SDL_FreeSurface(s); });
        dropTargetResources();
        if (ownsTarget_) SDL_FreeSurface(target_);
    }

    void draw(const Scene* scene) override { drawWithOverlay(scene, nullptr); }

    void drawWithOverlay(const Scene* scene, const Node* overlay) override {
        if (window_ && !followWindowSurface()) return;
        if (!target_) return;
        ++frame_;
        const SDL_Rect sceneRect = render::sceneRectWithin(askedSceneRect_, target_->w, target_->h);
        if (!SDL_RectEquals(&sceneRect, &sceneRect_)) drawn_.forget();  // the bars moved
        sceneRect_ = sceneRect;
        items_.clear();
        render::collectDrawItems(scene, sceneRect_, items_);
        overlayFrom_ = items_.size();
        render::collectOverlayItems(overlay, target_->w, target_->h, items_);
        // Only where this frame differs from the last one drawn: a pulsing button costs its
        // own square, not the whole frame.
        damage_.clear();
        if (drawn_.damage(items_, target_->w, target_->h, damage_)) {
            for (const SDL_Rect& part : damage_) drawPart(part);
            drawn_.remember(items_, target_->w, target_->h);
            if (window_) showOnWindow(damage_);
        }
        markOnScreen();
        clipTo({0, 0, target_->w, target_->h});
        if (frame_ % kSweepEvery == 0) sweep();
        if (preparedBytes_ > budgetBytes_) trimPrepared();
        render::trimImages();
    }

    void setSceneRect(int x, int y, int w, int h) override { askedSceneRect_ = {x, y, w, h}; }
    void invalidate() override { drawn_.forget(); }

    bool savePng(const std::string& path) override {
        if (!target_) {
            log("RENDER: cannot write '%s' (no frame)", path.c_str());
            return false;
        }
        return render::savePngFile(target_, path);
    }

    int width() const override { return target_ ? target_->w : 0; }
    int height() const override { return target_ ? target_->h : 0; }
    CacheStats cacheStats() const override { return {preparedBytes_, budgetBytes_, copiesMade_}; }

private:
    void makeTarget(int w, int h) {
        target_ =
            SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32, kFrameFormat);
        ownsTarget_ = target_ != nullptr;
        if (!target_)
            log("RENDER: cannot make a %dx%d frame: %s", w, h, SDL_GetError());
        else
            SDL_FillRect(target_, nullptr, SDL_MapRGB(target_->format, 0, 0, 0));
        if (target_)
            budgetBytes_ =
                std::max(kMinPreparedBudgetBytes, kPreparedBudgetFrames * bytesOf(target_));
        drawn_.forget();
    }

    // Textures of SDL's software renderer belong to the surface it was made on.
    void dropTargetResources() {
        for (auto& e : textures_) SDL_DestroyTexture(e.second.value);
        textures_.clear();
        if (geometry_) SDL_DestroyRenderer(geometry_);
        geometry_ = nullptr;
    }

    // The window's surface is made again when the window changes size. Drawn into directly
    // when it has the frame's pixel format (X11's usually has); otherwise a frame of our own
    // is converted onto it.
    bool followWindowSurface() {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) {
            if (!surfaceWarned_)
                log("RENDER: the window has no surface to draw on: %s", SDL_GetError());
            surfaceWarned_ = true;
            return false;
        }
        if (surface == windowSurface_ && target_ && surface->w == windowW_ &&
            surface->h == windowH_)
            return true;
        windowSurface_ = surface;
        windowW_ = surface->w;
        windowH_ = surface->h;
        dropTargetResources();
        if (ownsTarget_) SDL_FreeSurface(target_);
        target_ = nullptr;
        ownsTarget_ = false;
        drawn_.forget();
        if (surface->format->format == kFrameFormat) {
            target_ = surface;
        } else {
            makeTarget(surface->w, surface->h);
        }
        budgetBytes_ = std::max(kMinPreparedBudgetBytes, kWindowBudgetFrames * bytesOf(surface));
        return target_ != nullptr;
    }

    // Everything the items draw inside part: the bars, the scene's quads over the view's
    // clear colour, and the overlay's.
    void drawPart(const SDL_Rect& part) {
        clipTo(part);
        paintBars();
        SDL_Rect inScene;
        if (SDL_IntersectRect(&part, &sceneRect_, &inScene)) {
            clipTo(inScene);
            area_ = sceneRect_;
            if (!coversFrame()) {
                // Only where no quad will paint opaquely: under a board of tiles, the seams.
                const Color3B c = render::clearColor();
                fillUncovered(
                    inScene,
                    static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b, 0);
            }
            drawItems(0, overlayFrom_, inScene);
        }
        clipTo(part);
        area_ = {0, 0, target_->w, target_->h};
        drawItems(overlayFrom_, items_.size(), part);
    }

    void drawItems(size_t from, size_t to, const SDL_Rect& clip) {
        for (size_t i = from; i < to; ++i) {
            const DrawItem& item = items_[i];
            const SDL_Rect bounds = render::itemBounds(item);
            if (!SDL_HasIntersection(&bounds, &clip)) continue;
            Source src = sourceFor(item);
            if (!src.image && !src.surface) continue;
            if (i == 0 && item.axisAligned && fillBackdrop(item, src)) continue;
            if (item.axisAligned)
                blit(item, src);
            else
                drawTriangles(item, src);
        }
    }

    void showOnWindow(const std::vector<SDL_Rect>& parts) {
        if (target_ != windowSurface_)
            for (const SDL_Rect& part : parts) {
                SDL_Rect from = part, to = part;
                SDL_BlitSurface(target_, &from, windowSurface_, &to);
            }
        if (SDL_UpdateWindowSurfaceRects(window_, parts.data(), static_cast<int>(parts.size())) !=
                0 &&
            !surfaceWarned_) {
            log("RENDER: cannot show the frame on the window: %s", SDL_GetError());
            surfaceWarned_ = true;
        }
    }

    void clipTo(const SDL_Rect& rect) {
        SDL_SetClipRect(target_, &rect);
        if (geometry_) SDL_RenderSetClipRect(geometry_, &rect);
    }

    // Black wherever the scene's rectangle leaves the output uncovered (within the clip).
    void paintBars() {
        const SDL_Rect& scene = sceneRect_;
        const int right = scene.x + scene.w, bottom = scene.y + scene.h;
        fillRect(target_, {0, 0, target_->w, scene.y}, 0);
        fillRect(target_, {0, bottom, target_->w, target_->h - bottom}, 0);
        fillRect(target_, {0, scene.y, scene.x, scene.h}, 0);
        fillRect(target_, {right, scene.y, target_->w - right, scene.h}, 0);
    }

    // Whether the first quad paints every pixel of the scene's rectangle opaquely (a
    // backdrop), making the clear moot.
    bool coversFrame() {
        if (overlayFrom_ == 0) return false;
        const DrawItem& first = items_.front();
        if (!first.axisAligned || first.kind != DrawKind::Image || first.opacity != 255)
            return false;
        const render::Image* image = render::imageFor(first);
        if (!image) return false;
        const SDL_Rect at = render::snappedRect(first);
        const SDL_Rect& frame = sceneRect_;
        if (at.x > frame.x || at.y > frame.y || at.x + at.w < frame.x + frame.w ||
            at.y + at.h < frame.y + frame.h)
            return false;
        if (image->opaque) return true;
        // A see-through image stretched so far that only its plain, opaque middle shows.
        SDL_Surface* copy =
            prepared(sourceFor(first), at.w, at.h, windowFor(at, sceneRect_), first.opacity);
        return copy && copy->w == 1 && copy->h == 1 &&
               (*static_cast<const uint32_t*>(copy->pixels) >> 24) == 255;
    }

    // The part of a copy of size at that is kept: the whole copy, unless it would be larger
    // than the area it is laid out over (a stretched backdrop), when only what shows.
    static SDL_Rect windowFor(const SDL_Rect& at, const SDL_Rect& area) {
        SDL_Rect window{0, 0, at.w, at.h};
        if (static_cast<long long>(at.w) * at.h > static_cast<long long>(area.w) * area.h) {
            SDL_Rect shown;
            if (SDL_IntersectRect(&at, &area, &shown))
                window = {shown.x - at.x, shown.y - at.y, shown.w, shown.h};
        }
        return window;
    }

    // A frame drawn only where it changed still shows every item: their copies count as used,
    // so that the cache keeps what is on screen and lets go of what is not.
    void markOnScreen() {
        for (size_t i = 0; i < items_.size(); ++i) {
            const DrawItem& item = items_[i];
            const Source src = sourceFor(item);
            if (!src.image && !src.surface) continue;
            if (!item.axisAligned) {
                auto tex = textures_.find(src.id);
                if (tex != textures_.end()) tex->second.used = frame_;
                continue;
            }
            const SDL_Rect at = render::snappedRect(item);
            if (at.w <= 0 || at.h <= 0) continue;
            const SDL_Rect area =
                i < overlayFrom_ ? sceneRect_ : SDL_Rect{0, 0, target_->w, target_->h};
            auto copy = prepared_.find(keyOf(src, at.w, at.h, windowFor(at, area), item.opacity));
            if (copy != prepared_.end()) copy->second.used = frame_;
        }
    }

    Source sourceFor(const DrawItem& item) {
        if (item.kind == DrawKind::Text) {
            auto& entry = labels_.get(
                item.label, item.textPixels, frame_,
                [](const Label* l, int px) {
                    return text::renderWhite(l->getString(), l->getFontFile(), px, l->getHAlign(),
                                             text::edgePixels(l->getEdge(), px));
                },
                [](SDL_Surface* s) { SDL_FreeSurface(s); });
            return {nullptr, entry.resource, entry.id, false, item.color};
        }
        const render::Image* image =
            item.kind == DrawKind::Image ? render::imageFor(item) : nullptr;
        // The placeholder keeps its own colours so that it stays visible on any tint.
        if (!image)
            return {&render::placeholderImage(), nullptr, render::placeholderImage().id, true,
                    colors::kWhite};
        return {image, nullptr, image->id, image->opaque, item.color};
    }

    void blit(const DrawItem& item, const Source& src) {
        SDL_Rect at = render::snappedRect(item);
        if (at.w <= 0 || at.h <= 0) return;
        SDL_Rect shown;
        if (!SDL_IntersectRect(&at, &area_, &shown)) return;
        const SDL_Rect window = windowFor(at, area_);
        SDL_Surface* copy = prepared(src, at.w, at.h, window, item.opacity);
        SDL_Rect to{at.x + window.x, at.y + window.y, window.w, window.h};
        if (!copy) return;
        // A plain rectangle (a tinted tile, a white backdrop) is kept as one pixel and filled.
        const bool solid = copy->w == 1 && copy->h == 1;
        if (solid) {
            const uint32_t pixel = *static_cast<const uint32_t*>(copy->pixels);
            // An opaque image carries its opacity beside the pixel, a see-through one in it.
            const auto alpha = static_cast<uint8_t>(src.opaque ? item.opacity : pixel >> 24);
            if (alpha == 255)
                fillRect(target_, to, pixel & 0x00FFFFFFu);
            else if (alpha > 0)
                blendSolid(target_, to, pixel & 0x00FFFFFFu, alpha);
        } else if (!src.opaque && middles_.count(copy)) {
            blitAroundMiddle(copy, middles_[copy], to);
        } else if (src.opaque && item.opacity < 255) {
            blendUniform(copy, target_, to.x, to.y, item.opacity);
        } else if (src.opaque) {
            copyOpaque(copy, target_, to.x, to.y);
        } else {
            blendSurface(copy, target_, to.x, to.y);
        }
    }

    // A copy with a plain middle: the middle filled (or blended at its one alpha), then the
    // ring around it blended pixel by pixel.
    void blitAroundMiddle(SDL_Surface* copy, const PlainMiddle& middle, const SDL_Rect& to) {
        const SDL_Rect& m = middle.rect;
        const uint32_t colour = middle.argb & 0x00FFFFFFu;
        const auto alpha = static_cast<uint8_t>(middle.argb >> 24);
        const SDL_Rect inside{to.x + m.x, to.y + m.y, m.w, m.h};
        if (alpha == 255)
            fillRect(target_, inside, colour);
        else
            blendSolid(target_, inside, colour, alpha);
        const SDL_Rect& clip = target_->clip_rect;
        for (const PlainMiddle::Run& run : middle.ring) {
            const int y = to.y + run.y;
            if (y < clip.y || y >= clip.y + clip.h) continue;
            const int from = std::max(clip.x, to.x + run.x);
            const int end = std::min(clip.x + clip.w, to.x + run.x + run.length);
            if (from >= end) continue;
            const auto* src = reinterpret_cast<const uint32_t*>(
                                  static_cast<const uint8_t*>(copy->pixels) + run.y * copy->pitch) +
                              (from - to.x);
            auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target_->pixels) +
                                                    y * target_->pitch) +
                        from;
            if (run.opaque) {
                for (int i = 0; i < end - from; ++i) dst[i] = src[i] & 0x00FFFFFFu;
            } else {
                blendPixels(src, dst, end - from);
            }
        }
    }

    // A plain backdrop (the first quad, one solid colour, opaque) is filled only where no
    // later opaque upright quad paints over it: under a board of tiles that is little more
    // than the strips under the tiles that are see-through. Returns false when item is not
    // such a backdrop, for blit() to draw.
    bool fillBackdrop(const DrawItem& item, const Source& src) {
        if (item.opacity != 255) return false;
        const SDL_Rect at = render::snappedRect(item);
        SDL_Rect shown;
        if (at.w <= 0 || at.h <= 0 || !SDL_IntersectRect(&at, &area_, &shown)) return false;
        // The same window of the copy as blit() asks for, so both share one cached copy.
        SDL_Surface* copy = prepared(src, at.w, at.h, windowFor(at, area_), item.opacity);
        if (!copy || copy->w != 1 || copy->h != 1) return false;
        const uint32_t pixel = *static_cast<const uint32_t*>(copy->pixels);
        if (!src.opaque && (pixel >> 24) != 255) return false;
        fillUncovered(shown, pixel & 0x00FFFFFFu, 1);
        return true;
    }

    // Fills area (within the clip) with colour wherever no quad of the scene from
    // items_[from] on paints opaquely: opaque upright images, and the plain opaque middles of
    // see-through ones already prepared at the size they are drawn (a quad not prepared yet
    // counts from the next frame on).
    void fillUncovered(const SDL_Rect& area, uint32_t colour, size_t from) {
        SDL_Rect shown;
        if (!SDL_IntersectRect(&area, &target_->clip_rect, &shown)) return;
        covers_.clear();
        for (size_t i = from; i < overlayFrom_; ++i) {
            const DrawItem& later = items_[i];
            if (!later.axisAligned || later.kind != DrawKind::Image || later.opacity != 255)
                continue;
            // An image not loaded yet is not decoded for this look ahead (the frame's own
            // drawing then decodes and lets go of one large image at a time): its quad
            // counts as covering from the next frame on.
            const render::Image* image = render::loadedImageFor(later);
            if (!image) continue;
            const SDL_Rect r = render::snappedRect(later);
            SDL_Rect cover = r;
            if (!image->opaque && !plainMiddleOf(*image, later, r, cover)) continue;
            SDL_Rect c;
            if (SDL_IntersectRect(&cover, &shown, &c)) covers_.push_back(c);
        }
        // Horizontal bands between the covering quads' top and bottom edges; in each band,
        // the gaps between the quads that span it.
        edges_.assign({shown.y, shown.y + shown.h});
        for (const SDL_Rect& c : covers_) {
            edges_.push_back(c.y);
            edges_.push_back(c.y + c.h);
        }
        std::sort(edges_.begin(), edges_.end());
        edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
        for (size_t e = 0; e + 1 < edges_.size(); ++e) {
            const int top = edges_[e], bottom = edges_[e + 1];
            spans_.clear();
            for (const SDL_Rect& c : covers_)
                if (c.y <= top && c.y + c.h >= bottom) spans_.emplace_back(c.x, c.x + c.w);
            std::sort(spans_.begin(), spans_.end());
            int x = shown.x;
            for (const auto& [left, right] : spans_) {
                if (left > x) fillRect(target_, {x, top, left - x, bottom - top}, colour);
                x = std::max(x, right);
            }
            const int end = shown.x + shown.w;
            if (x < end) fillRect(target_, {x, top, end - x, bottom - top}, colour);
        }
    }

    // Where the opaque plain middle of item's prepared copy lands in the frame, if it has one.
    bool plainMiddleOf(const render::Image& image, const DrawItem& item, const SDL_Rect& at,
                       SDL_Rect& out) const {
        const SDL_Rect window = windowFor(at, sceneRect_);
        const Color3B t = item.color;
        const uint32_t rgba = static_cast<uint32_t>(t.r) << 24 | static_cast<uint32_t>(t.g) << 16 |
                              static_cast<uint32_t>(t.b) << 8 | item.opacity;
        auto found =
            prepared_.find({image.id, at.w, at.h, window.x, window.y, window.w, window.h, rgba});
        if (found == prepared_.end()) return false;
        const SDL_Surface* copy = found->second.value;
        if (copy->w == 1 && copy->h == 1) {
            if ((*static_cast<const uint32_t*>(copy->pixels) >> 24) != 255) return false;
            out = {at.x + window.x, at.y + window.y, window.w, window.h};
            return true;
        }
        auto middle = middles_.find(copy);
        if (middle == middles_.end() || (middle->second.argb >> 24) != 255) return false;
        const SDL_Rect& m = middle->second.rect;
        out = {at.x + window.x + m.x, at.y + window.y + m.y, m.w, m.h};
        return true;
    }

    static PreparedKey keyOf(const Source& src, int w, int h, const SDL_Rect& window,
                             uint8_t opacity) {
        const uint32_t rgba = static_cast<uint32_t>(src.tint.r) << 24 |
                              static_cast<uint32_t>(src.tint.g) << 16 |
                              static_cast<uint32_t>(src.tint.b) << 8 | opacity;
        return {src.id, w, h, window.x, window.y, window.w, window.h, rgba};
    }

    SDL_Surface* prepared(const Source& src, int w, int h, const SDL_Rect& window,
                          uint8_t opacity) {
        const PreparedKey key = keyOf(src, w, h, window, opacity);
        auto found = prepared_.find(key);
        if (found != prepared_.end()) {
            found->second.used = frame_;
            return found->second.value;
        }
        SDL_Surface* pixels = src.image ? render::pixels(*src.image) : src.surface;
        if (!pixels) return nullptr;
        SDL_Surface* scaled = plainPart(pixels, w, h, window, !src.opaque);
        if (!scaled) scaled = scaleWindow(pixels, w, h, window.x, window.y, window.w, window.h);
        if (src.image) render::doneWithPixels(*src.image);
        if (!scaled) return nullptr;
        SDL_Surface* result = scaled;
        if (src.opaque) {
            // Opaque images lose their alpha channel and carry the opacity as a surface
            // alpha, which SDL blends much faster than per-pixel alpha.
            tintInPlace(scaled, src.tint, 255, false);
            if ((scaled->w > 1 || scaled->h > 1) && uniform(scaled)) {
                SDL_Rect one{0, 0, 1, 1};
                SDL_Surface* pixel =
                    SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
                if (pixel) SDL_BlitSurface(scaled, &one, pixel, nullptr);
                SDL_FreeSurface(scaled);
                scaled = pixel;
                if (!scaled) return nullptr;
            }
            result = SDL_ConvertSurfaceFormat(scaled, SDL_PIXELFORMAT_RGB888, 0);
            SDL_FreeSurface(scaled);
            if (!result) return nullptr;
            SDL_SetSurfaceAlphaMod(result, opacity);
            SDL_SetSurfaceBlendMode(result,
                                    opacity == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        } else {
            tintInPlace(scaled, src.tint, opacity, true);
            SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
            PlainMiddle middle;
            if (findPlainMiddle(scaled, middle)) middles_[scaled] = middle;
        }
        prepared_.emplace(key, Used<SDL_Surface*>{result, frame_});
        preparedBytes_ += bytesOf(result);
        ++copiesMade_;
        return result;
    }

    void drawTriangles(const DrawItem& item, const Source& src) {
        if (!geometry_) {
            geometry_ = SDL_CreateSoftwareRenderer(target_);
            if (!geometry_) {
                log("RENDER: no software renderer: %s", SDL_GetError());
                return;
            }
            SDL_RenderSetClipRect(geometry_, &target_->clip_rect);
        }
        auto& tex = textures_[src.id];
        if (!tex.value) {
            SDL_Surface* pixels = src.image ? render::pixels(*src.image) : src.surface;
            if (pixels) tex.value = SDL_CreateTextureFromSurface(geometry_, pixels);
            if (src.image) render::doneWithPixels(*src.image);
            if (!tex.value) return;
            SDL_SetTextureBlendMode(tex.value, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(tex.value, SDL_ScaleModeLinear);
        }
        tex.used = frame_;
        const SDL_Color c{src.tint.r, src.tint.g, src.tint.b, item.opacity};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
        SDL_Vertex vertices[4];
        for (int k = 0; k < 4; ++k)
            vertices[k] = {{item.corner[k].x, item.corner[k].y}, c, {u[k], v[k]}};
        static const int indices[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(geometry_, tex.value, vertices, 4, indices, 6);
        // Blits that follow go straight to the surface, so the triangles must land first.
        SDL_RenderFlush(geometry_);
    }

    void sweep() {
        for (auto it = prepared_.begin(); it != prepared_.end();) {
            if (it->second.used + kKeepFrames < frame_) {
                preparedBytes_ -= bytesOf(it->second.value);
                middles_.erase(it->second.value);
                SDL_FreeSurface(it->second.value);
                it = prepared_.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->second.used + kKeepFrames < frame_) {
                SDL_DestroyTexture(it->second.value);
                it = textures_.erase(it);
            } else {
                ++it;
            }
        }
        labels_.sweep(frame_, kKeepFrames, [](SDL_Surface* s) { SDL_FreeSurface(s); });
    }

    // What is not on screen goes, the largest copies first: a pulsing button's many sizes
    // come round again in a cycle that oldest-first would always have just thrown away, and
    // this way the small buttons' sizes stay while the one large button is scaled anew.
    void trimPrepared() {
        std::vector<std::pair<size_t, PreparedKey>> bySize;
        for (const auto& e : prepared_)
            if (e.second.used < frame_) bySize.emplace_back(bytesOf(e.second.value), e.first);
        std::sort(bySize.begin(), bySize.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& old : bySize) {
            if (preparedBytes_ <= budgetBytes_) break;
            auto it = prepared_.find(old.second);
            preparedBytes_ -= bytesOf(it->second.value);
            middles_.erase(it->second.value);
            SDL_FreeSurface(it->second.value);
            prepared_.erase(it);
        }
    }

    // fillBackdrop()'s scratch lists, kept to spare an allocation a frame.
    std::vector<SDL_Rect> covers_;
    std::vector<int> edges_;
    std::vector<std::pair<int, int>> spans_;
    SDL_Surface* target_ = nullptr;
    bool ownsTarget_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Surface* windowSurface_ = nullptr;
    int windowW_ = 0, windowH_ = 0;
    bool surfaceWarned_ = false;
    SDL_Rect askedSceneRect_{0, 0, 0, 0};
    SDL_Rect sceneRect_{0, 0, 0, 0};
    SDL_Rect area_{0, 0, 0, 0};  // what the items being drawn are laid out over
    size_t overlayFrom_ = 0;     // items_ before it are the scene's
    render::DrawnFrame drawn_;
    std::vector<SDL_Rect> damage_;
    SDL_Renderer* geometry_ = nullptr;
    size_t preparedBytes_ = 0;
    size_t budgetBytes_ = kMinPreparedBudgetBytes;
    unsigned long long copiesMade_ = 0;
    std::unordered_map<PreparedKey, Used<SDL_Surface*>, PreparedKeyHash> prepared_;
    /// The plain middles of the prepared copies that have one (see-through edges only).
    std::unordered_map<const SDL_Surface*, PlainMiddle> middles_;
    std::unordered_map<uint64_t, Used<SDL_Texture*>> textures_;
    render::LabelCache<SDL_Surface*> labels_;
    std::vector<DrawItem> items_;
    unsigned long long frame_ = 0;
};

}  // namespace

std::unique_ptr<Renderer> Renderer::createSoftware(int w, int h) {
    return std::make_unique<SoftwareRenderer>(w, h);
}

std::unique_ptr<Renderer> render::createWindowSurfaceRenderer(SDL_Window* window) {
    return std::make_unique<SoftwareRenderer>(window);
}

}  // namespace eng
