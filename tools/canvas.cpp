/*
 * Builds pictures in a floating-point pixel buffer and writes them out as PNG. Shapes come first:
 * distance functions paired with bounds, which the combining functions wrap in new closures while
 * adjusting the box. A fill then visits the pixels of that box, turns the distance at each pixel
 * centre into coverage and composites the paint over what is there, so later fills cover earlier
 * ones. The buffer holds premultiplied colour, which blending, fading and reading back must all
 * respect.
 */
#include "canvas.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

namespace art {
namespace {

constexpr float kPi = 3.14159265358979f;

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
float length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Box merge(Box a, Box b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

Box overlap(Box a, Box b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// Projects p onto the line and clamps to the ends, so beyond an end the distance is measured to
// that end: with a = (0, 0), b = (10, 0), p = (13, 4), h drops from 1.3 to 1 and the result is 5.
float segmentDistance(Vec p, Vec a, Vec b) {
    Vec pa{p.x - a.x, p.y - a.y};
    Vec ba{b.x - a.x, b.y - a.y};
    float denom = ba.x * ba.x + ba.y * ba.y;
    // Two equal end points would divide by zero; h = 0 makes it the distance to a.
    float h = denom > 0.0f ? clamp01((pa.x * ba.x + pa.y * ba.y) / denom) : 0.0f;
    return length({pa.x - ba.x * h, pa.y - ba.y * h});
}

}  // namespace

Rgba rgb(int r, int g, int b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

// Clamping t makes gradients hold their end colours outside their span instead of running past
// them.
Rgba mix(Rgba a, Rgba b, float t) {
    t = clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

Shape circle(float cx, float cy, float r) {
    return {[=](Vec p) {
                return length({p.x - cx, p.y - cy}) - r;
            },
            {cx - r, cy - r, cx + r, cy + r}};
}

// Measures to a box pulled in by radius, then subtracts radius again, which rounds the corners.
// Inside, the min term takes over: the centre of a 20 x 10 box with radius 2 gets -3 - 2 = -5.
// Radius should be at most half the shorter side, or hx or hy turns negative.
Shape roundRect(float x0, float y0, float x1, float y1, float radius) {
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    float hx = (x1 - x0) * 0.5f - radius, hy = (y1 - y0) * 0.5f - radius;
    return {[=](Vec p) {
                float qx = std::fabs(p.x - cx) - hx, qy = std::fabs(p.y - cy) - hy;
                float outside = length({std::max(qx, 0.0f), std::max(qy, 0.0f)});
                return outside + std::min(std::max(qx, qy), 0.0f) - radius;
            },
            {x0, y0, x1, y1}};
}

Shape capsule(float ax, float ay, float bx, float by, float halfWidth) {
    return {[=](Vec p) {
                return segmentDistance(p, {ax, ay}, {bx, by}) - halfWidth;
            },
            {std::min(ax, bx) - halfWidth, std::min(ay, by) - halfWidth,
             std::max(ax, bx) + halfWidth, std::max(ay, by) + halfWidth}};
}

// Needs at least one point, as the box starts from pts[0]. The outline closes itself, and either
// winding direction works.
Shape polygon(std::vector<Vec> pts) {
    Box b{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const Vec& v : pts) b = merge(b, {v.x, v.y, v.x, v.y});
    return {[pts](Vec p) {
                float best = 1e30f;
                bool inside = false;
                for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
                    best = std::min(best, segmentDistance(p, pts[j], pts[i]));
                    const Vec& a = pts[i];
                    const Vec& c = pts[j];
                    // Even-odd test: each edge crossed by a ray towards +x flips inside. Using >
                    // for both ends skips level edges, so the division never meets a zero.
                    if ((a.y > p.y) != (c.y > p.y) &&
                        p.x < (c.x - a.x) * (p.y - a.y) / (c.y - a.y) + a.x)
                        inside = !inside;
                }
                return inside ? -best : best;
            },
            b};
}

Shape ring(float cx, float cy, float r, float halfWidth) {
    float o = r + halfWidth;
    return {[=](Vec p) {
                return std::fabs(length({p.x - cx, p.y - cy}) - r) - halfWidth;
            },
            {cx - o, cy - o, cx + o, cy + o}};
}

// Expects a0 <= a1, at most a full turn apart. The box is that of the whole ring, more than a
// short arc needs.
Shape arc(float cx, float cy, float r, float halfWidth, float a0, float a1) {
    float o = r + halfWidth;
    Vec e0{cx + r * std::cos(a0), cy + r * std::sin(a0)};
    Vec e1{cx + r * std::cos(a1), cy + r * std::sin(a1)};
    return {[=](Vec p) {
                // atan2 gives -pi..pi, so for a sweep from 0.5 pi to 1.6 pi a point straight above
                // the centre arrives as -0.5 pi and becomes 1.5 pi, inside the sweep.
                float a = std::atan2(p.y - cy, p.x - cx);
                // Bring the angle into [a0, a0 + 2pi) so the sweep test is a single compare.
                while (a < a0) a += 2.0f * kPi;
                while (a >= a0 + 2.0f * kPi) a -= 2.0f * kPi;
                if (a <= a1) return std::fabs(length({p.x - cx, p.y - cy}) - r) - halfWidth;
                float d0 = length({p.x - e0.x, p.y - e0.y});
                float d1 = length({p.x - e1.x, p.y - e1.y});
                return std::min(d0, d1) - halfWidth;
            },
            {cx - o, cy - o, cx + o, cy + o}};
}

// Corners alternate between outer and inner, starting straight up at rotation 0; five points give
// ten corners 36 degrees apart. points must be at least 1, or polygon gets an empty list.
Shape star(float cx, float cy, float outer, float inner, int points, float rotation) {
    std::vector<Vec> pts;
    for (int i = 0; i < points * 2; ++i) {
        float a = rotation + kPi * static_cast<float>(i) / static_cast<float>(points) - kPi / 2.0f;
        float r = (i % 2 == 0) ? outer : inner;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return polygon(pts);
}

Shape unite(Shape a, Shape b) {
    auto da = a.dist, db = b.dist;
    return {[=](Vec p) { return std::min(da(p), db(p)); }, merge(a.bounds, b.bounds)};
}

Shape subtract(Shape a, Shape b) {
    auto da = a.dist, db = b.dist;
    return {[=](Vec p) { return std::max(da(p), -db(p)); }, a.bounds};
}

Shape intersect(Shape a, Shape b) {
    auto da = a.dist, db = b.dist;
    return {[=](Vec p) { return std::max(da(p), db(p)); }, overlap(a.bounds, b.bounds)};
}

// The box must widen with the shape, or fill would clip the new edge.
Shape grow(Shape a, float by) {
    auto da = a.dist;
    Box g{a.bounds.x0 - by, a.bounds.y0 - by, a.bounds.x1 + by, a.bounds.y1 + by};
    return {[=](Vec p) { return da(p) - by; }, g};
}

Shape translate(Shape a, float dx, float dy) {
    auto da = a.dist;
    return {[=](Vec p) {
                return da({p.x - dx, p.y - dy});
            },
            {a.bounds.x0 + dx, a.bounds.y0 + dy, a.bounds.x1 + dx, a.bounds.y1 + dy}};
}

Paint solid(Rgba c) {
    return [c](Vec) { return c; };
}

// Projects p on the line from p0 to p1, giving t = 0 at p0 and 1 at p1. The two must differ, since
// len2 divides.
Paint linear(Vec p0, Rgba c0, Vec p1, Rgba c1) {
    Vec d{p1.x - p0.x, p1.y - p0.y};
    float len2 = d.x * d.x + d.y * d.y;
    return [=](Vec p) { return mix(c0, c1, ((p.x - p0.x) * d.x + (p.y - p0.y) * d.y) / len2); };
}

Paint radial(Vec centre, float radius, Rgba inner, Rgba outer) {
    return [=](Vec p) {
        return mix(inner, outer, length({p.x - centre.x, p.y - centre.y}) / radius);
    };
}

// px_ is sized from width_ and height_, which are declared before it and so already set.
Canvas::Canvas(int width, int height, float scale)
    : designW_(width),
      designH_(height),
      scale_(scale),
      width_(static_cast<int>(std::lround(static_cast<float>(width) * scale))),
      height_(static_cast<int>(std::lround(static_cast<float>(height) * scale))),
      px_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0.0f) {}

// Premultiplied source-over: opaque red at coverage 0.5 on an empty pixel stores (0.5, 0, 0, 0.5).
// x and y are not checked here, so callers clip first.
void Canvas::blend(int x, int y, Rgba c, float coverage) {
    float s = clamp01(c.a * coverage);
    if (s <= 0.0f) return;
    float* d =
        &px_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    d[0] = c.r * s + d[0] * (1.0f - s);
    d[1] = c.g * s + d[1] * (1.0f - s);
    d[2] = c.b * s + d[2] * (1.0f - s);
    d[3] = s + d[3] * (1.0f - s);
}

void Canvas::fill(const Shape& shape, const Paint& paint, float softness) {
    // Distances are in points; an edge of softness 1 stays one pixel wide at any scale, a
    // softer one (a shadow, a glow) keeps its width in points.
    const float soft = softness <= 1.0f ? softness : softness * scale_;
    // Leaves room for the outer half of the soft edge, which lies outside the shape's own box.
    const float pad = softness + 1.0f;
    int x0 = std::max(0, static_cast<int>(std::floor((shape.bounds.x0 - pad) * scale_)));
    int y0 = std::max(0, static_cast<int>(std::floor((shape.bounds.y0 - pad) * scale_)));
    int x1 = std::min(width_, static_cast<int>(std::ceil((shape.bounds.x1 + pad) * scale_)));
    int y1 = std::min(height_, static_cast<int>(std::ceil((shape.bounds.y1 + pad) * scale_)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            Vec p{(static_cast<float>(x) + 0.5f) / scale_, (static_cast<float>(y) + 0.5f) / scale_};
            float d = shape.dist(p) * scale_;
            // The edge is centred on the outline, fading from soft / 2 inside to soft / 2 outside.
            // With softness 4 at scale 2, soft is 8 and a pixel 2 outside gets 0.25.
            float coverage = clamp01(0.5f - d / soft);
            if (coverage > 0.0f) blend(x, y, paint(p), coverage);
        }
    }
}

void Canvas::fillAll(const Paint& paint) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            blend(x, y,
                  paint({(static_cast<float>(x) + 0.5f) / scale_,
                         (static_cast<float>(y) + 0.5f) / scale_}),
                  1.0f);
}

void Canvas::fadeInFromTop(float y0, float y1) {
    for (int y = 0; y < height_; ++y) {
        const float at = (static_cast<float>(y) + 0.5f) / scale_;
        const float keep = at <= y0 ? 0.0f : at >= y1 ? 1.0f : (at - y0) / (y1 - y0);
        if (keep >= 1.0f) break;
        float* row = &px_[static_cast<size_t>(y) * static_cast<size_t>(width_) * 4];
        for (size_t i = 0; i < static_cast<size_t>(width_) * 4; ++i) row[i] *= keep;
    }
}

// Each edge is rounded on its own, so rectangles sharing an edge meet without gap or overlap.
// Alpha is replaced too, so a transparent colour erases.
void Canvas::setRect(int x0, int y0, int x1, int y1, Rgba c) {
    x0 = static_cast<int>(std::lround(static_cast<float>(x0) * scale_));
    y0 = static_cast<int>(std::lround(static_cast<float>(y0) * scale_));
    x1 = static_cast<int>(std::lround(static_cast<float>(x1) * scale_));
    y1 = static_cast<int>(std::lround(static_cast<float>(y1) * scale_));
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) {
            float* d = &px_[(static_cast<size_t>(y) * static_cast<size_t>(width_) +
                             static_cast<size_t>(x)) *
                            4];
            d[0] = c.r * c.a;
            d[1] = c.g * c.a;
            d[2] = c.b * c.a;
            d[3] = c.a;
        }
    }
}

bool Canvas::text(TTF_Font* font, const std::string& utf8, float cx, float cy, Rgba colour) {
    if (!font || scale_ != 1.0f) return false;
    // Rendered in white since only the alpha is read; the colour comes in at blend.
    SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!glyphs) return false;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(glyphs);
    if (!argb) return false;
    int left = static_cast<int>(std::lround(cx - static_cast<float>(argb->w) * 0.5f));
    int top = static_cast<int>(std::lround(cy - static_cast<float>(argb->h) * 0.5f));
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const Uint32* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            int tx = left + x, ty = top + y;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            float coverage = static_cast<float>((row[x] >> 24) & 0xFFu) / 255.0f;
            blend(tx, ty, colour, coverage);
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return true;
}

// Undoes the premultiplication; zero alpha has no colour to recover and would divide by zero. x
// and y must lie on the canvas.
Rgba Canvas::pixel(int x, int y) const {
    const float* d =
        &px_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
    if (d[3] <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {d[0] / d[3], d[1] / d[3], d[2] / d[3], d[3]};
}

bool Canvas::savePng(const std::string& path) const {
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
    if (!out) return false;
    SDL_LockSurface(out);
    for (int y = 0; y < height_; ++y) {
        Uint8* row = static_cast<Uint8*>(out->pixels) + y * out->pitch;
        for (int x = 0; x < width_; ++x) {
            Rgba c = pixel(x, y);
            // RGBA32 names the byte order in memory, so these indices hold on any endianness.
            row[x * 4 + 0] = static_cast<Uint8>(std::lround(clamp01(c.r) * 255.0f));
            row[x * 4 + 1] = static_cast<Uint8>(std::lround(clamp01(c.g) * 255.0f));
            row[x * 4 + 2] = static_cast<Uint8>(std::lround(clamp01(c.b) * 255.0f));
            row[x * 4 + 3] = static_cast<Uint8>(std::lround(clamp01(c.a) * 255.0f));
        }
    }
    SDL_UnlockSurface(out);
    bool ok = IMG_SavePNG(out, path.c_str()) == 0;
    SDL_FreeSurface(out);
    return ok;
}

// Xorshift: a zero state would stay zero for good, which is why the constructor swaps seed 0 for
// 1. Seed 1 first returns 270369.
unsigned Rng::next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

float Rng::uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(next() % 1000000u) / 1000000.0f;
}

}  // namespace art
