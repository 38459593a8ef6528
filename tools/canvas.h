// A small software canvas for drawing the game's images: shapes are signed
// distance functions, so every edge is anti-aliased the same way and the output
// depends only on this code, never on a GPU or a rasteriser's version.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct _TTF_Font;

namespace art {

struct Vec {
    float x, y;
};

// Straight (not premultiplied) colour, each channel 0..1.
struct Rgba {
    float r, g, b, a;
};

Rgba rgb(int r, int g, int b, float a = 1.0f);
Rgba mix(Rgba a, Rgba b, float t);

struct Box {
    float x0, y0, x1, y1;
};

// A shape is a signed distance in pixels (negative inside) plus the box it lives in,
// so painting skips the pixels it cannot touch.
struct Shape {
    std::function<float(Vec)> dist;
    Box bounds;
};

Shape circle(float cx, float cy, float r);
Shape roundRect(float x0, float y0, float x1, float y1, float radius);
Shape capsule(float ax, float ay, float bx, float by, float halfWidth);
Shape polygon(std::vector<Vec> points);
Shape ring(float cx, float cy, float r, float halfWidth);
// Part of a ring from angle a0 to a1 (radians, y down, clockwise), with round ends.
Shape arc(float cx, float cy, float r, float halfWidth, float a0, float a1);
Shape star(float cx, float cy, float outer, float inner, int points, float rotation);
Shape unite(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape grow(Shape a, float by);  // positive rounds outwards
Shape translate(Shape a, float dx, float dy);

using Paint = std::function<Rgba(Vec)>;
Paint solid(Rgba c);
Paint linear(Vec p0, Rgba c0, Vec p1, Rgba c1);
Paint radial(Vec centre, float radius, Rgba inner, Rgba outer);

class Canvas {
public:
    /// A picture of width x height points drawn at scale pixels a point: the drawing code
    /// works in points whatever the scale, so one drawing gives a sharper copy too.
    Canvas(int width, int height, float scale = 1.0f);

    int width() const { return designW_; }
    int height() const { return designH_; }

    // Covers pixels by the shape with the paint; softness widens the edge (shadows, glows).
    void fill(const Shape& shape, const Paint& paint, float softness = 1.0f);
    void fill(const Shape& shape, Rgba colour, float softness = 1.0f) {
        fill(shape, solid(colour), softness);
    }
    void fillAll(const Paint& paint);
    // Sets pixels (no blending): for the exact flat tiles.
    void setRect(int x0, int y0, int x1, int y1, Rgba colour);
    // Text centred on (cx, cy); returns false when the font cannot render it (and on a
    // scaled canvas: the fonts are opened at one size).
    bool text(_TTF_Font* font, const std::string& utf8, float cx, float cy, Rgba colour);
    // Clears the rows above y0 and fades in the rows from y0 to y1 (points from the top).
    void fadeInFromTop(float y0, float y1);

    Rgba pixel(int x, int y) const;
    bool savePng(const std::string& path) const;

private:
    void blend(int x, int y, Rgba c, float coverage);

    int designW_, designH_;
    float scale_;
    int width_, height_;     // in pixels
    std::vector<float> px_;  // premultiplied RGBA
};

// Deterministic generator so every run draws the same stars and bubbles.
class Rng {
public:
    explicit Rng(unsigned seed) : state_(seed ? seed : 1u) {}
    unsigned next();
    float uniform(float lo, float hi);

private:
    unsigned state_;
};

}  // namespace art
