// The pixel routines of the software back-end: scaling, tinting, blending and filling
// 32-bit surfaces, each byte rounded the same way on every path.

#include "pixel_ops.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng::pixel {
namespace {

// Four opaque pixels weighted by q (in 1/16384ths, summing to 16384), each channel rounded:
// (sum + 8192) >> 14. The weights fit 16 bits, so SSE2 takes two pixels' products of a
// channel at once; the scalar loop gives the same bytes.
inline uint32_t mixOpaque(const uint32_t p[4], const uint32_t q[4]) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    // Widening bytes to 16 bits and interleaving two pixels puts the same channel of both side by
    // side: the 32-bit lanes hold blue of p[0] with blue of p[1], then the green, red and alpha
    // pairs.
    const __m128i p01 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[0])), zero),
                           _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[1])), zero));
    const __m128i p23 =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[2])), zero),
                           _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p[3])), zero));
    // The weights are paired in the same order as the pixels, low half for the first pixel, so one
    // multiply-add yields p[0]*q[0] + p[1]*q[1] per channel. It multiplies signed 16-bit values;
    // the largest weight, 16384, stays below 32768. With channel values 100 and 200 at weights
    // 12288 and 4096 and the other two weights 0, the sum is 2048000, which becomes 125 after
    // rounding and shifting.
    const __m128i q01 = _mm_set1_epi32(static_cast<int>(q[1] << 16 | q[0]));
    const __m128i q23 = _mm_set1_epi32(static_cast<int>(q[3] << 16 | q[2]));
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(p01, q01), _mm_madd_epi16(p23, q23));
    sum = _mm_srli_epi32(_mm_add_epi32(sum, _mm_set1_epi32(8192)), 14);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) | 0xFF000000u;
#else
    uint32_t mixed = 0xFF000000u;
    // Only the three colour bytes are mixed. The inputs are opaque, so alpha is simply set to 255
    // above.
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t sum = 8192;  // half of 128 * 128, for rounding
        for (int n = 0; n < 4; ++n) sum += q[n] * ((p[n] >> shift) & 0xFF);
        mixed |= (sum >> 14) << shift;
    }
    return mixed;
#endif
}

// src (32-bit, no alpha) over dst at one opacity, each byte rounded exactly:
// (s*a + d*(255-a)) / 255, as t = s*a + d*(255-a) + 128; (t + (t >> 8)) >> 8. The sums stay
// below 65536, so 16-bit lanes suffice. SDL's own surface-alpha blit is several times slower.
void blendRow(const uint8_t* s, uint8_t* d, size_t bytes, uint16_t a) {
    // The opacity must lie in 0..255, or this complement wraps around.
    const auto na = static_cast<uint16_t>(255 - a);
    size_t i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vna = _mm_set1_epi16(static_cast<short>(na));
    const __m128i half = _mm_set1_epi16(128);
    auto blend8 = [&](__m128i s16, __m128i d16) {
        // The low 16 bits of each product hold the whole product, and the shifts are unsigned, so
        // values above 32767 survive although the lanes were set from signed shorts. For s = 200,
        // d = 100, a = 128: t = 25600 + 12700 + 128 = 38428, then (38428 + 150) >> 8 = 150.
        __m128i t =
            _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, va), _mm_mullo_epi16(d16, vna)), half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    // Four pixels a turn, with unaligned loads because a clipped row may start at any pixel. The
    // fourth byte of a pixel is blended like the other three.
    for (; i + 16 <= bytes; i += 16) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i vd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        const __m128i lo = blend8(_mm_unpacklo_epi8(vs, zero), _mm_unpacklo_epi8(vd, zero));
        const __m128i hi = blend8(_mm_unpackhi_epi8(vs, zero), _mm_unpackhi_epi8(vd, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Takes the bytes left over from the 16-byte steps, or the whole row without SSE2.
    for (; i < bytes; ++i) {
        const auto t = static_cast<uint16_t>(s[i] * a + d[i] * na + 128);
        d[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
}

// Calls row(source row, destination row, bytes) for each row of src placed at (x, y) that
// lies inside dst's clip rectangle.
template <class RowFn>
void eachVisibleRow(const SDL_Surface* src, SDL_Surface* dst, int x, int y, RowFn row) {
    const SDL_Rect frame = dst->clip_rect;
    const SDL_Rect want{x, y, src->w, src->h};
    SDL_Rect shown;
    // The visible part is in dst coordinates; with no overlap no row is visited.
    if (!intersect(want, frame, shown)) return;
    const size_t bytes = static_cast<size_t>(shown.w) * 4;
    for (int r = 0; r < shown.h; ++r) {
        // Subtracting the placement turns dst coordinates back into source ones. A source 10 wide
        // placed at x = -3 against a clip edge at 0 shows 7 pixels, starting 3 pixels (12 bytes)
        // into its row. Rows are stepped by pitch, since a row may be padded beyond w * 4 bytes.
        const uint8_t* s = static_cast<const uint8_t*>(src->pixels) +
                           (shown.y - y + r) * src->pitch + (shown.x - x) * 4;
        uint8_t* d = static_cast<uint8_t*>(dst->pixels) + (shown.y + r) * dst->pitch + shown.x * 4;
        row(s, d, bytes);
    }
}

}  // namespace

// Counts whole rows by pitch, padding included, so the result can exceed w * h * 4.
size_t bytesOf(const SDL_Surface* s) {
    return static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h);
}

// Multiplies each channel by its tint through lookup tables, so a pixel costs four lookups and no
// division. Expects 32-bit pixels with alpha in the top byte, then red, green and blue.
void tintInPlace(SDL_Surface* s, Color3B c, uint8_t alpha, bool withAlpha) {
    // White at full alpha multiplies by one, so the surface keeps its bytes as they are, the top
    // byte included.
    if (c == colors::kWhite && alpha == 255) return;
    uint8_t r[256], g[256], b[256], a[256];
    for (int v = 0; v < 256; ++v) {
        // Adding 127 before the division rounds to nearest: v = 200 with a tint of 128 gives
        // (25600 + 127) / 255 = 100. A tint of 255 maps each v to itself.
        r[v] = static_cast<uint8_t>((v * c.r + 127) / 255);
        g[v] = static_cast<uint8_t>((v * c.g + 127) / 255);
        b[v] = static_cast<uint8_t>((v * c.b + 127) / 255);
        a[v] = static_cast<uint8_t>(withAlpha ? (v * alpha + 127) / 255 : 255);
    }
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            uint32_t p = row[x];
            // Colour is not multiplied by the alpha here: the two stay independent, as the scaling
            // and blending routines expect.
            row[x] = static_cast<uint32_t>(a[p >> 24]) << 24 |
                     static_cast<uint32_t>(r[(p >> 16) & 0xFF]) << 16 |
                     static_cast<uint32_t>(g[(p >> 8) & 0xFF]) << 8 | b[p & 0xFF];
        }
    }
}

// Computes only the cw x ch window at (x0, y0) of src scaled to w x h. Sample positions are taken
// from the full scaled image, so adjoining windows meet without a seam. w and h must be above
// zero. The caller owns the new surface and gets null when it cannot be created.
SDL_Surface* scaleWindow(const SDL_Surface* src, int w, int h, int x0, int y0, int cw, int ch) {
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!out) return nullptr;
    const float fx = static_cast<float>(src->w) / static_cast<float>(w);
    const float fy = static_cast<float>(src->h) / static_cast<float>(h);
    auto srcRow = [src](int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) +
                                                 y * src->pitch);
    };
    // Column positions are the same for all output rows, so they are worked out once: left and
    // right source column, and the fraction between them.
    std::vector<int> xa(static_cast<size_t>(cw)), xb(static_cast<size_t>(cw));
    std::vector<float> xt(static_cast<size_t>(cw));
    std::vector<uint32_t> xq(static_cast<size_t>(cw));  // xt in 1/128ths
    for (int i = 0; i < cw; ++i) {
        // Pixel centres are mapped to pixel centres, hence the two halves. Scaling 4 columns to 8
        // (fx = 0.5), output column 1 gives 1.5 * 0.5 - 0.5 = 0.25: source columns 0 and 1 with a
        // quarter of the way to go. Column 0 gives -0.25 and is clamped to 0.
        float u = std::clamp((static_cast<float>(x0 + i) + 0.5f) * fx - 0.5f, 0.0f,
                             static_cast<float>(src->w - 1));
        xa[static_cast<size_t>(i)] = static_cast<int>(u);
        // The last column is its own right neighbour, which keeps the read inside the row.
        xb[static_cast<size_t>(i)] = std::min(xa[static_cast<size_t>(i)] + 1, src->w - 1);
        xt[static_cast<size_t>(i)] = u - static_cast<float>(xa[static_cast<size_t>(i)]);
        // Rounding may give the full 128, never more, so 128 - xq cannot wrap below zero.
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
            // Equal neighbours need no mixing, and copying also keeps the colour stored in fully
            // transparent pixels.
            if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) {  // flat areas: most of any image
                dst[i] = p[0];
                continue;
            }
            // The AND of the four alpha bytes is 255 only when each of them is 255.
            if ((p[0] & p[1] & p[2] & p[3]) >> 24 == 0xFF) {  // opaque: plain weights, in integers
                // The products always sum to 128 * 128 = 16384, so a mix cannot drift darker or
                // brighter. For xq = 32 and yq = 64 they are 6144, 2048, 6144 and 2048.
                const uint32_t q[4] = {(128 - xq[k]) * (128 - yq), xq[k] * (128 - yq),
                                       (128 - xq[k]) * yq, xq[k] * yq};
                dst[i] = mixOpaque(p, q);
                continue;
            }
            const float wgt[4] = {(1 - xt[k]) * (1 - yt), xt[k] * (1 - yt), (1 - xt[k]) * yt,
                                  xt[k] * yt};
            float a = 0, r = 0, g = 0, b = 0;
            for (int q = 0; q < 4; ++q) {
                // Colours are weighted by alpha as well as by distance, so the hidden colour of a
                // transparent neighbour does not bleed into an edge. Halfway between opaque red
                // and transparent black, a = 127.5 and r / a is still 255: full red at half alpha,
                // not dark red.
                const float wa = wgt[q] * static_cast<float>(p[q] >> 24);
                a += wa;
                r += wa * static_cast<float>((p[q] >> 16) & 0xFF);
                g += wa * static_cast<float>((p[q] >> 8) & 0xFF);
                b += wa * static_cast<float>(p[q] & 0xFF);
            }
            // Nothing visible contributes here, and the divisions below would be by zero. The
            // pixel stays transparent and keeps a source colour.
            if (a <= 0) {
                dst[i] = p[0] & 0x00FFFFFFu;
                continue;
            }
            auto channel = [](float c) {
                // Adding a half rounds to nearest once the cast truncates. The cap keeps 255.5
                // from passing 255 and spilling into the next channel's bits.
                return static_cast<uint32_t>(std::min(255.0f, c + 0.5f));
            };
            dst[i] = channel(a) << 24 | channel(r / a) << 16 | channel(g / a) << 8 | channel(b / a);
        }
    }
    return out;
}

// The same blend and rounding as blendRow(), for a source of one colour: its half of the sum is
// computed once, and only the destination half is left for the loops. The top byte of the colour
// is blended too.
void blendSolid(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour, uint8_t alpha) {
    const SDL_Rect frame = dst->clip_rect;
    SDL_Rect shown;
    if (!intersect(rect, frame, shown)) return;
    const auto a = static_cast<uint16_t>(alpha), na = static_cast<uint16_t>(255 - alpha);
    uint16_t ca[4];  // colour * alpha + 128, per byte of a pixel in memory order
    // At most 255 * 255 + 128 = 65153, so it fits 16 bits. A colour byte of 200 at alpha 128 gives
    // 25728.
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
        // The four channel terms are repeated because eight lanes hold two pixels.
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
            // i starts at a pixel boundary and the loop above moves by whole pixels, so i & 3
            // names the byte within the pixel.
            const auto t = static_cast<uint16_t>(d[i] * na + ca[i & 3]);
            d[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
        }
    }
}

// Tests whether the window of src scaled to w x h would come out in a single colour, and if so
// returns a 1 x 1 surface of it, owned by the caller. Null means either that the source pixels
// differ or that the surface could not be created.
SDL_Surface* plainPart(const SDL_Surface* src, int w, int h, const SDL_Rect& window,
                       bool withAlpha) {
    // Without alpha the top byte is left out of the comparison, and the result is made opaque.
    const uint32_t mask = withAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
    // Finds the source columns or rows, both ends included, that scaleWindow() would read for the
    // window. The position formula must stay the same as the one there, or a differing pixel at
    // the border could be missed.
    auto range = [](int from, int count, float f, int size, int& lo, int& hi) {
        auto at = [&](int i) {
            return std::clamp((static_cast<float>(i) + 0.5f) * f - 0.5f, 0.0f,
                              static_cast<float>(size - 1));
        };
        // Positions grow with i, so the two ends bound the rest; the + 1 takes in the second
        // neighbour. With 4 source columns scaled to 8, a window of 3 from column 2 maps to
        // 0.75..1.75, so columns 0 to 2 are checked.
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

// Grows a one-colour rectangle from the centre pixel, then lists what surrounds it as runs and
// measures the transparent margins. Returns false, leaving out untouched, for a small surface, a
// transparent centre or too small a rectangle.
bool findPlainMiddle(const SDL_Surface* s, PlainMiddle& out) {
    if (s->w < 8 || s->h < 8) return false;
    auto rowOf = [s](int y) {
        return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                 y * s->pitch);
    };
    const int cx = s->w / 2, cy = s->h / 2;
    const uint32_t c = rowOf(cy)[cx];
    if ((c >> 24) == 0) return false;
    // The centre row alone fixes the width; rows above and below join only if they are plain over
    // that whole span. The result therefore need not be the largest possible rectangle. x1 and y1
    // are exclusive.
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
    // Reached only when the rectangle covers at least half the surface: in 100 x 100, 80 x 70
    // passes (5600 * 2 >= 10000) and 70 x 70 does not (4900 * 2 = 9800).
    out = {{x0, y0, x1 - x0, y1 - y0}, c, {}};
    // Splits part of a row into runs that are either fully opaque or partly transparent, and
    // leaves transparent pixels out. Alphas 0, 0, 255, 255, 128, 0 from x = 0 give an opaque run
    // of 2 at x = 2 and a translucent run of 1 at x = 4.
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
            // end is at least x + 1, so the loop always advances.
            x = end;
        }
    };
    // Rows crossing the rectangle contribute only their parts left and right of it, so the ring
    // and the rectangle never overlap.
    for (int y = 0; y < s->h; ++y) {
        if (y < y0 || y >= y1) {
            addRuns(y, 0, s->w);
        } else {
            addRuns(y, 0, x0);
            addRuns(y, x1, s->w);
        }
    }
    // Counts transparent rows inward from an edge and stops at the first one with a visible pixel.
    // The centre pixel is visible, so the counts from opposite edges cannot meet.
    auto clearRows = [&](int from, int step) {
        int n = 0;
        for (int y = from; y >= 0 && y < s->h && clearIn(s, {0, y, s->w, 1}); y += step) ++n;
        return n;
    };
    auto clearColumns = [&](int from, int step) {
        int n = 0;
        for (int x = from; x >= 0 && x < s->w && clearIn(s, {x, 0, 1, s->h}); x += step) ++n;
        return n;
    };
    out.clearTop = clearRows(0, 1);
    out.clearBottom = clearRows(s->h - 1, -1);
    out.clearLeft = clearColumns(0, 1);
    out.clearRight = clearColumns(s->w - 1, -1);
    return true;
}

// True when the part lies wholly within one transparent margin; w and h give the size of the image
// the part is measured in. With h = 100 and clearBottom = 10, a part starting at y = 90 or lower
// down is clear. False does not prove that something is visible, since transparent areas further
// in are not recorded. An empty part counts as clear.
bool PlainMiddle::clearAt(const SDL_Rect& part, int w, int h) const {
    if (part.w <= 0 || part.h <= 0) return true;
    return part.y + part.h <= clearTop || part.y >= h - clearBottom ||
           part.x + part.w <= clearLeft || part.x >= w - clearRight;
}

// Looks at alpha only, whatever colour the pixels store. Unlike clearAt(), it answers false for an
// empty part, and also for one reaching outside the surface, so no pixel beyond the edges is read.
bool clearIn(const SDL_Surface* s, const SDL_Rect& part) {
    if (part.x < 0 || part.y < 0 || part.w <= 0 || part.h <= 0 || part.x + part.w > s->w ||
        part.y + part.h > s->h)
        return false;
    for (int y = part.y; y < part.y + part.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        for (int x = part.x; x < part.x + part.w; ++x)
            if (row[x] >> 24) return false;
    }
    return true;
}

// Lists each y whose row differs from the one above, so the rows from one entry up to the next are
// identical. Rows A A B B A give 2 and 4; row 0 is never listed. Only w * 4 bytes are compared,
// because padding may hold anything.
std::vector<int> rowChanges(const SDL_Surface* s) {
    std::vector<int> rows;
    const auto bytes = static_cast<size_t>(s->w) * 4;
    const auto* pixels = static_cast<const uint8_t*>(s->pixels);
    for (int y = 1; y < s->h; ++y)
        if (std::memcmp(pixels + y * s->pitch, pixels + (y - 1) * s->pitch, bytes) != 0)
            rows.push_back(y);
    return rows;
}

// Compares colour only and ignores alpha. The first pixel is read before the loops, so the surface
// must have at least one.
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

namespace {

// blendPixels() itself, inlined into the loops over rows: a narrow copy (a line four pixels
// wide down the whole frame) otherwise pays a call and its set-up for every row.
[[gnu::always_inline]] inline void blendRun(const uint32_t* src, uint32_t* dst, int n) {
    int i = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(128);
    auto blend2 = [&](__m128i s16, __m128i d16) {
        // Copies each pixel's alpha, the highest of its four lanes, over all four, so that its
        // channels are weighted by its own opacity.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
        const __m128i t = _mm_add_epi16(
            _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a))),
            half);
        return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i vs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i alpha = _mm_and_si128(vs, alphaMask);
        // The comparison mask is full only if all four pixels match. Four opaque pixels are stored
        // without reading dst, and four transparent ones are skipped. A mixed group takes the
        // blend below, where alpha 255 yields exactly the source colour and alpha 0 exactly the
        // destination colour.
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
    // Finishes the last one to three pixels, or does the whole run without SSE2.
    for (; i < n; ++i) {
        const uint32_t p = src[i], q = dst[i];
        const uint32_t a = p >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // The source colour is not premultiplied, so its alpha is applied here. A channel of
            // 255 at alpha 64 over 0 gives t = 16448, and (16448 + 64) >> 8 = 64.
            const uint32_t t = ((p >> shift) & 0xFF) * a + ((q >> shift) & 0xFF) * (255 - a) + 128;
            out |= ((t + (t >> 8)) >> 8) << shift;
        }
        dst[i] = out;
    }
}

}  // namespace

void blendPixels(const uint32_t* src, uint32_t* dst, int n) { blendRun(src, dst, n); }

// Takes the opacity from each source pixel, whereas blendUniform() uses one value for the whole
// surface and does not read the source's top byte as alpha.
void blendSurface(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    eachVisibleRow(src, dst, x, y, [](const uint8_t* s, uint8_t* d, size_t bytes) {
        blendRun(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d),
                 static_cast<int>(bytes / 4));
    });
}

void blendUniform(const SDL_Surface* src, SDL_Surface* dst, int x, int y, uint8_t alpha) {
    eachVisibleRow(src, dst, x, y, [alpha](const uint8_t* s, uint8_t* d, size_t bytes) {
        blendRow(s, d, bytes, alpha);
    });
}

namespace {

// n pixels of one colour, four at a store: a band of rows drawn once each fills whole rows.
void fillPixels(uint32_t* dst, int n, uint32_t colour) {
    int i = 0;
#ifdef __SSE2__
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), four);
#endif
    for (; i < n; ++i) dst[i] = colour;
}

}  // namespace

// Overwrites the visible part of the rectangle without blending, so the top byte of the colour is
// stored as given.
void fillRect(SDL_Surface* dst, const SDL_Rect& rect, uint32_t colour) {
    const SDL_Rect frame = dst->clip_rect;
    SDL_Rect shown;
    if (!intersect(rect, frame, shown)) return;
    // The first row pixel by pixel, the others copied from it: a row copy runs several
    // times faster than the pixel loop.
    auto* first =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + shown.y * dst->pitch) +
        shown.x;
    fillPixels(first, shown.w, colour);
    const size_t bytes = static_cast<size_t>(shown.w) * 4;
    // Starts at the second row, since the first is the source of the copies. Rows do not overlap,
    // as memcpy requires.
    for (int row = 1; row < shown.h; ++row)
        std::memcpy(static_cast<uint8_t*>(dst->pixels) + (shown.y + row) * dst->pitch + shown.x * 4,
                    first, bytes);
}

void copyOpaque(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    eachVisibleRow(src, dst, x, y, [](const uint8_t* s, uint8_t* d, size_t bytes) {
        copyPixels(reinterpret_cast<const uint32_t*>(s), reinterpret_cast<uint32_t*>(d),
                   static_cast<int>(bytes / 4));
    });
}

}  // namespace eng::pixel
