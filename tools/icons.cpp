// Round buttons and small icons. Each is a coloured disc with a white glyph,
// readable at 120 px; the sound switch is white on purpose because the menu
// tints it orange.
#include <cmath>

#include "images.h"

namespace art {
namespace {

constexpr float kPi = 3.14159265358979f;

// Glyph coordinates are in units of the disc radius around the disc's centre.
struct Frame {
    // v grows downwards, as on the canvas. On a 120 px button r is 54.6, so a length of 0.1 is
    // 5.46 px.
    float cx, cy, r;
    float x(float u) const { return cx + u * r; }
    float y(float v) const { return cy + v * r; }
    float len(float l) const { return l * r; }
    Vec at(float u, float v) const { return {x(u), y(v)}; }
};

const Rgba kWhite = rgb(255, 255, 255);
const Rgba kShadow = rgb(0, 0, 0, 0.35f);

// Paints the disc and hands back its frame, which the caller needs to place the glyph on top. At
// 120 px the centre is (60, 58.2); sitting a little high leaves room for the shadow, which ends
// near 117.6.
Frame roundButton(Canvas& c, Rgba top, Rgba bottom) {
    float size = static_cast<float>(c.width());
    float cx = size * 0.5f, r = size * 0.455f;
    float cy = size * 0.485f;
    c.fill(circle(cx, cy + size * 0.025f, r), kShadow, size * 0.03f);
    c.fill(circle(cx, cy, r), linear({cx, cy - r}, top, {cx, cy + r}, bottom));
    // A thin light rim and a soft highlight give the disc some depth.
    c.fill(ring(cx, cy, r - size * 0.02f, size * 0.012f), rgb(255, 255, 255, 0.45f));
    // The second circle ends 0.05 r below the centre, limiting the highlight to the upper part;
    // the first keeps it inside the rim.
    c.fill(intersect(circle(cx, cy, r - size * 0.04f), circle(cx, cy - r * 0.9f, r * 0.95f)),
           rgb(255, 255, 255, 0.16f));
    return {cx, cy, r};
}

Shape frameCircle(const Frame& f, float u, float v, float rr) {
    return circle(f.x(u), f.y(v), f.len(rr));
}

Shape frameCapsule(const Frame& f, float u0, float v0, float u1, float v1, float hw) {
    return capsule(f.x(u0), f.y(v0), f.x(u1), f.y(v1), f.len(hw));
}

Shape framePolygon(const Frame& f, std::initializer_list<Vec> units) {
    std::vector<Vec> pts;
    for (const Vec& u : units) pts.push_back(f.at(u.x, u.y));
    return polygon(pts);
}

// The glyph is drawn twice: a soft dark copy just below it, then the glyph, so it
// stands out on every disc colour.
void glyph(Canvas& c, const Frame& f, const Shape& s, Rgba colour = kWhite) {
    c.fill(translate(s, 0.0f, f.len(0.04f)), rgb(0, 0, 0, 0.25f), f.len(0.05f));
    c.fill(s, colour);
}

// Box and cone overlap between -0.36 and -0.29, so they join without a seam. Nothing reaches past
// u = 0.01, which leaves the right half for waves or a cross.
Shape speaker(const Frame& f) {
    Shape body = roundRect(f.x(-0.55f), f.y(-0.17f), f.x(-0.29f), f.y(0.17f), f.len(0.04f));
    Shape cone = grow(
        framePolygon(f, {{-0.33f, -0.17f}, {-0.02f, -0.45f}, {-0.02f, 0.45f}, {-0.33f, 0.17f}}),
        f.len(0.03f));
    return unite(body, cone);
}

}  // namespace

void drawPlay(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(120, 222, 90), rgb(28, 150, 60));
    // Growing the triangle rounds its corners; with the shift below it spans about -0.29 to 0.61.
    Shape tri =
        grow(framePolygon(f, {{-0.28f, -0.46f}, {0.5f, 0.0f}, {-0.28f, 0.46f}}), f.len(0.06f));
    glyph(c, f, translate(tri, f.len(0.05f), 0.0f));
}

void drawShare(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(90, 170, 255), rgb(30, 90, 210));
    // The links end at the centres of the nodes, so their round ends vanish under the bigger
    // discs; move both together.
    Shape links = unite(frameCapsule(f, -0.32f, 0.0f, 0.3f, -0.34f, 0.07f),
                        frameCapsule(f, -0.32f, 0.0f, 0.3f, 0.34f, 0.07f));
    Shape nodes =
        unite(unite(frameCircle(f, -0.32f, 0.0f, 0.17f), frameCircle(f, 0.3f, -0.34f, 0.17f)),
              frameCircle(f, 0.3f, 0.34f, 0.17f));
    glyph(c, f, unite(links, nodes));
}

void drawMore(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(200, 120, 255), rgb(120, 50, 200));
    // The two-line caption fills the middle of the disc, so the dots sit small below it.
    Shape dots =
        unite(unite(frameCircle(f, -0.2f, 0.8f, 0.075f), frameCircle(f, 0.0f, 0.8f, 0.075f)),
              frameCircle(f, 0.2f, 0.8f, 0.075f));
    glyph(c, f, dots);
}

void drawRateUs(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(255, 214, 70), rgb(240, 140, 20));
    // A five-pointed star reaches 0.56 up but only 0.45 down from its centre, and lowering it by
    // 0.04 evens that out.
    glyph(c, f,
          grow(star(f.x(0.0f), f.y(0.04f), f.len(0.56f), f.len(0.24f), 5, 0.0f), f.len(0.04f)));
}

void drawSoundOn(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(255, 255, 255), rgb(225, 225, 225));
    Rgba ink = rgb(70, 70, 70);
    Shape waves = unite(arc(f.x(0.0f), f.y(0.0f), f.len(0.24f), f.len(0.06f), -0.8f, 0.8f),
                        arc(f.x(0.0f), f.y(0.0f), f.len(0.46f), f.len(0.06f), -0.85f, 0.85f));
    // Filled directly in dark ink, since the default white of glyph would vanish on this white
    // disc.
    c.fill(unite(speaker(f), waves), ink);
}

void drawSoundOff(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(255, 255, 255), rgb(225, 225, 225));
    Rgba ink = rgb(70, 70, 70);
    Shape cross = unite(frameCapsule(f, 0.14f, -0.2f, 0.52f, 0.2f, 0.065f),
                        frameCapsule(f, 0.14f, 0.2f, 0.52f, -0.2f, 0.065f));
    c.fill(unite(speaker(f), cross), ink);
}

void drawVideoAd(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(255, 110, 110), rgb(200, 30, 50));
    // The caption is drawn across the middle of the disc, so the camera sits small above it.
    const float k = 0.42f, up = -0.5f;
    // k scales the camera's offsets while up only shifts v, so the body spans v from -0.63 to
    // -0.37.
    Shape body = roundRect(f.x(-0.56f * k), f.y(up - 0.32f * k), f.x(0.2f * k), f.y(up + 0.32f * k),
                           f.len(0.1f * k));
    Shape lens = grow(framePolygon(f, {{0.26f * k, up - 0.06f * k},
                                       {0.56f * k, up - 0.28f * k},
                                       {0.56f * k, up + 0.28f * k},
                                       {0.26f * k, up + 0.06f * k}}),
                      f.len(0.03f * k));
    Shape play = framePolygon(
        f, {{-0.28f * k, up - 0.16f * k}, {-0.02f * k, up}, {-0.28f * k, up + 0.16f * k}});
    // Cutting the triangle out, rather than painting it, lets the disc's own gradient show
    // through, and the shadow copy gets the same hole.
    glyph(c, f, subtract(unite(body, lens), play));
}

void drawLeaderboard(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(70, 215, 200), rgb(15, 140, 140));
    // Only the rectangle's top edge cuts: it slices the circle at v = -0.5 into a flat brim, while
    // the other sides lie beyond the circle.
    Shape bowl = intersect(frameCircle(f, 0.0f, -0.28f, 0.36f),
                           roundRect(f.x(-0.5f), f.y(-0.5f), f.x(0.5f), f.y(0.2f), 0.0f));
    // Mirror images: angle a on the left becomes pi - a on the right, so 1.6 pi turns into -0.6
    // pi.
    Shape handles =
        unite(arc(f.x(-0.32f), f.y(-0.26f), f.len(0.14f), f.len(0.05f), 0.5f * kPi, 1.6f * kPi),
              arc(f.x(0.32f), f.y(-0.26f), f.len(0.14f), f.len(0.05f), -0.6f * kPi, 0.5f * kPi));
    Shape stem = roundRect(f.x(-0.07f), f.y(0.0f), f.x(0.07f), f.y(0.3f), 0.0f);
    Shape base = roundRect(f.x(-0.3f), f.y(0.28f), f.x(0.3f), f.y(0.46f), f.len(0.05f));
    Shape cup = unite(unite(bowl, handles), unite(stem, base));
    glyph(c, f, cup);
    c.fill(star(f.x(0.0f), f.y(-0.24f), f.len(0.16f), f.len(0.07f), 5, 0.0f), rgb(15, 150, 150));
}

// The padlock covers the whole Alert button (two tiles) but draws only in its upper part,
// so the caption in the button's middle stays readable while the mode is locked. The lock
// sprite sits 4 points right of the button's centre; the padlock makes up for it.
void drawLock(Canvas& c, const Fonts&) {
    // Works in points rather than disc radii: X and Y map the lock's own units, scaled by s, so
    // X(50) lands 4 left of the canvas middle and Y(0) at 14.
    const float s = 0.94f, ox = static_cast<float>(c.width()) * 0.5f - 4 - 50 * s, oy = 14;
    auto X = [&](float v) { return ox + v * s; };
    auto Y = [&](float v) { return oy + v * s; };
    // The upper half circle (y points down) ends at 31 and 69, where the legs take over. They run
    // to 50, below the body's top at 44, so the body hides their ends.
    Shape shackle = unite(arc(X(50), Y(40), 19 * s, 6 * s, kPi, 2.0f * kPi),
                          unite(capsule(X(31), Y(40), X(31), Y(50), 6 * s),
                                capsule(X(69), Y(40), X(69), Y(50), 6 * s)));
    Shape body = roundRect(X(18), Y(44), X(82), Y(92), 10 * s);
    // One shadow for the united outline, as two translucent ones would darken where they overlap.
    c.fill(translate(unite(shackle, body), 0.0f, 2 * s), rgb(0, 0, 0, 0.35f), 3 * s);
    // A dark grown copy goes under each part and leaves a rim 2 * s wide; the body must follow the
    // shackle to cover its feet.
    c.fill(grow(shackle, 2 * s), rgb(60, 60, 70));
    c.fill(shackle, linear({0, Y(20)}, rgb(225, 228, 235), {0, Y(56)}, rgb(150, 155, 165)));
    c.fill(grow(body, 2 * s), rgb(120, 70, 0));
    c.fill(body, linear({0, Y(44)}, rgb(255, 215, 80), {0, Y(92)}, rgb(225, 140, 10)));
    c.fill(roundRect(X(23), Y(48), X(77), Y(56), 4 * s), rgb(255, 255, 255, 0.3f));
    Shape keyhole =
        unite(circle(X(50), Y(64), 7 * s),
              polygon({{X(46), Y(66)}, {X(54), Y(66)}, {X(56), Y(82)}, {X(44), Y(82)}}));
    c.fill(keyhole, rgb(90, 50, 0));
}

void drawMenu(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(255, 150, 90), rgb(230, 80, 40));
    Shape bars = unite(unite(frameCapsule(f, -0.2f, -0.3f, 0.42f, -0.3f, 0.08f),
                             frameCapsule(f, -0.2f, 0.0f, 0.42f, 0.0f, 0.08f)),
                       frameCapsule(f, -0.2f, 0.3f, 0.42f, 0.3f, 0.08f));
    Shape dots =
        unite(unite(frameCircle(f, -0.44f, -0.3f, 0.1f), frameCircle(f, -0.44f, 0.0f, 0.1f)),
              frameCircle(f, -0.44f, 0.3f, 0.1f));
    glyph(c, f, unite(bars, dots));
}

void drawReplay(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(120, 222, 90), rgb(28, 150, 60));
    // A clockwise loop ending just before the top in an arrowhead that points along
    // the loop, into the gap.
    float r = 0.36f, cy = 0.04f;
    float end = 1.5f * kPi - 0.12f;
    // Starts 1.5 rad past the end, so the sweep is 2 pi - 1.5 and a gap of about 86 degrees stays
    // open at the upper right.
    Shape loop = arc(f.x(0.0f), f.y(cy), f.len(r), f.len(0.1f), end - 2.0f * kPi + 1.5f, end);
    Vec base = f.at(r * std::cos(end), cy + r * std::sin(end));
    // Unit vectors at the loop's end: along is the direction of growing angle, clockwise here, and
    // out points away from the centre.
    Vec along{-std::sin(end), std::cos(end)}, out{std::cos(end), std::sin(end)};
    auto point = [&](float a, float o) {
        return Vec{base.x + f.len(a * along.x + o * out.x),
                   base.y + f.len(a * along.y + o * out.y)};
    };
    // The tip lies 0.28 ahead and the wings 0.24 to either side, wide enough to swallow the loop's
    // round end of half width 0.1.
    Shape head = grow(polygon({point(0.28f, 0.0f), point(-0.02f, 0.24f), point(-0.02f, -0.24f)}),
                      f.len(0.03f));
    glyph(c, f, unite(loop, head));
}

void drawFacebook(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(66, 133, 244), rgb(24, 80, 190));
    Shape stem = frameCapsule(f, 0.02f, -0.2f, 0.02f, 0.62f, 0.11f);
    // Starts at angle pi, which is (0.02, -0.2), the stem's top end, with the same half width, so
    // the stroke runs on unbroken.
    Shape hook = arc(f.x(0.3f), f.y(-0.2f), f.len(0.28f), f.len(0.11f), kPi, 1.55f * kPi);
    Shape bar = frameCapsule(f, -0.22f, 0.06f, 0.3f, 0.06f, 0.09f);
    Shape letter = intersect(unite(unite(stem, hook), bar), circle(f.cx, f.cy, f.r - f.len(0.06f)));
    glyph(c, f, letter);
}

void drawTwitter(Canvas& c, const Fonts&) {
    Frame f = roundButton(c, rgb(110, 200, 255), rgb(30, 150, 230));
    Shape body =
        intersect(frameCircle(f, -0.02f, -0.28f, 0.56f), frameCircle(f, 0.08f, 0.3f, 0.5f));
    Shape head = frameCircle(f, 0.24f, -0.2f, 0.17f);
    Shape beak = framePolygon(f, {{0.34f, -0.3f}, {0.55f, -0.3f}, {0.38f, -0.16f}});
    Shape wing = framePolygon(f, {{-0.1f, -0.1f}, {-0.5f, -0.42f}, {-0.36f, 0.05f}});
    Shape tail = framePolygon(f, {{-0.3f, 0.08f}, {-0.56f, 0.04f}, {-0.38f, 0.26f}});
    glyph(c, f, unite(unite(unite(body, head), beak), unite(wing, tail)));
    // Painted after the glyph in the disc's bottom colour, so the eye reads as a hole.
    c.fill(frameCircle(f, 0.28f, -0.23f, 0.035f), rgb(30, 150, 230));
}

}  // namespace art
