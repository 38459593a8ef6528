// The four board backgrounds and the four game-link cards.
#include <cmath>

#include "images.h"

namespace art {
namespace {

constexpr float kPi = 3.14159265358979f;

// A ridge line made of a few sines: the area below it is the shape.
Shape ridge(float width, float height, float base, float amp, float phase, float freq) {
    // The lambda captures by value because the Shape outlives this call. The weights 0.55, 0.3 and
    // 0.15 add up to 1, so the line stays within amp of base, and the box starts 1.2 amp above
    // base to leave spare room. With base 858 and amp 90 the line lies between 768 and 948 and the
    // box starts at 750.
    return {[=](Vec p) {
                float top = base + amp * (0.55f * std::sin(p.x * freq + phase) +
                                          0.3f * std::sin(p.x * freq * 2.3f + phase * 1.7f) +
                                          0.15f * std::sin(p.x * freq * 5.1f + phase * 0.6f));
                // Negative below the line, which is the inside, since y grows downward. This is
                // the vertical gap, so on a slope it is larger than the shortest distance to the
                // line.
                return top - p.y;
            },
            {0, base - amp * 1.2f, width, height}};
}

// (x, y) is the centre of the head and every part scales with s. The parts are united and filled
// once because callers pass a translucent colour: at alpha 0.35, separate fills would darken the
// overlaps to about 0.58.
void noteGlyph(Canvas& c, float x, float y, float s, Rgba colour) {
    Shape head = circle(x, y, s * 0.28f);
    Shape stem = capsule(x + s * 0.25f, y, x + s * 0.25f, y - s * 1.0f, s * 0.06f);
    Shape flag = capsule(x + s * 0.25f, y - s * 1.0f, x + s * 0.6f, y - s * 0.65f, s * 0.07f);
    c.fill(unite(unite(head, stem), flag), colour);
}

// The pictures are 1300 points tall so that they fill the Classic picture board; its
// picture screen shows them at 0.4 in rows 480 points apart, under a 1024-point top edge.
// Their top 100 points are clear (and the next 24 fade in), so that there they neither run
// off the top nor cover the picture below them; on the board that band is the top strip,
// where the slate shows and the rows come in.
void clearTopBand(Canvas& c) { c.fadeInFromTop(100, 124); }

}  // namespace

void drawBackground1(Canvas& c, const Fonts&) {  // sunset over mountains
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    // Two ramps that share the pink at t = 0.45, so no seam shows there. The second reaches its
    // end colour at t = 0.7: at y 780 of 1300, t is 0.6 and the mix is (0.6 - 0.45) / 0.25 = 0.6.
    c.fillAll([=](Vec p) {
        float t = p.y / h;
        if (t < 0.45f) return mix(rgb(60, 40, 130), rgb(240, 110, 140), t / 0.45f);
        return mix(rgb(240, 110, 140), rgb(255, 190, 110), (t - 0.45f) / 0.25f);
    });
    // The glow's alpha reaches 0 at 260, the radius of the circle it fills, so it ends without a
    // visible rim. It goes down before the sun's disc, which would otherwise be tinted by it.
    c.fill(circle(w * 0.62f, h * 0.6f, 260),
           radial({w * 0.62f, h * 0.6f}, 260, rgb(255, 240, 180, 0.6f), rgb(255, 200, 150, 0.0f)));
    c.fill(circle(w * 0.62f, h * 0.6f, 110),
           linear({0, h * 0.6f - 110}, rgb(255, 250, 200), {0, h * 0.6f + 110}, rgb(255, 170, 90)));
    // The fixed seed repeats the same scene on every run and in the hd/ copy. Clouds and birds
    // share this one sequence, so an extra draw in the cloud loop would also move every bird.
    Rng rng(5);
    for (int i = 0; i < 4; ++i) {  // soft clouds: a few overlapping discs on a flat base
        float x = rng.uniform(60, w - 60), y = rng.uniform(h * 0.12f, h * 0.45f),
              s = rng.uniform(0.7f, 1.3f);
        Shape cloud =
            unite(unite(circle(x - 50 * s, y, 34 * s), circle(x, y - 22 * s, 48 * s)),
                  unite(circle(x + 52 * s, y - 4 * s, 36 * s),
                        roundRect(x - 84 * s, y - 10 * s, x + 88 * s, y + 30 * s, 20 * s)));
        c.fill(cloud, rgb(255, 220, 230, 0.45f), 3.0f);
    }
    for (int i = 0; i < 5; ++i) {  // distant birds, two arcs each
        float x = rng.uniform(80, w - 80), y = rng.uniform(h * 0.25f, h * 0.5f),
              s = rng.uniform(8, 14);
        // Each arc's centre is one radius below y and the negative angles pass over its top, so
        // both wings peak at height y.
        c.fill(unite(arc(x - s, y + s, s, 1.6f, -2.6f, -0.5f),
                     arc(x + s, y + s, s, 1.6f, -2.6f, -0.5f)),
               rgb(80, 40, 90, 0.8f));
    }
    // Ridges go from back to front, each lower and darker than the last, and each covers what is
    // behind it. Their own phases and frequencies keep the outlines from running parallel.
    c.fill(ridge(w, h, h * 0.66f, 90, 0.5f, 0.011f), rgb(150, 70, 130));
    c.fill(ridge(w, h, h * 0.74f, 70, 2.0f, 0.015f), rgb(105, 45, 110));
    c.fill(ridge(w, h, h * 0.84f, 50, 4.0f, 0.02f), rgb(65, 25, 80));
    // Must stay the last step: anything drawn after it would land in the cleared band at full
    // strength.
    clearTopBand(c);
}

void drawBackground2(Canvas& c, const Fonts&) {  // starry night with a moon
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillAll(linear({0, 0}, rgb(8, 12, 45), {0, h}, rgb(40, 70, 140)));
    Rng rng(20261);
    for (int i = 0; i < 220; ++i) {
        float x = rng.uniform(0, w), y = rng.uniform(0, h * 0.8f), r = rng.uniform(0.8f, 2.6f);
        // The alpha may be drawn inside the argument list because it is the only draw in this
        // statement, so no order between arguments matters.
        c.fill(circle(x, y, r), rgb(255, 255, 240, rng.uniform(0.5f, 1.0f)));
    }
    c.fill(
        circle(w * 0.72f, h * 0.18f, 150),
        radial({w * 0.72f, h * 0.18f}, 150, rgb(255, 250, 210, 0.35f), rgb(255, 250, 210, 0.0f)));
    // The cut disc's centre is about 44 from the moon's, and 44 + 70 is more than 80, so it breaks
    // through the upper right rim and leaves a crescent about 54 thick at the lower left. Sky and
    // glow stay visible in the cut.
    c.fill(subtract(circle(w * 0.72f, h * 0.18f, 80), circle(w * 0.72f + 38, h * 0.18f - 22, 70)),
           rgb(255, 245, 200));
    // A shooting star: a fading trail behind a bright head.
    c.fill(capsule(w * 0.12f, h * 0.3f, w * 0.38f, h * 0.38f, 2.5f),
           linear({w * 0.12f, h * 0.3f}, rgb(255, 255, 255, 0.0f), {w * 0.38f, h * 0.38f},
                  rgb(255, 255, 255, 0.9f)));
    c.fill(star(w * 0.38f, h * 0.38f, 12, 4, 4, 0.0f), rgb(255, 255, 255));
    // Lit windows of a small town along the bottom.
    for (int i = 0; i < 12; ++i) {
        // Buildings are 56 wide at a step of 64, leaving gaps of 8. At a width of 768 the twelfth
        // starts at 724 and runs off the right edge.
        float x = 20.0f + static_cast<float>(i) * 64.0f, top = h * 0.86f - rng.uniform(40, 140);
        c.fill(roundRect(x, top, x + 56, h, 4), rgb(25, 30, 60));
        // Two window columns fit, at x + 10 and x + 28, as x + 46 fails the test. Every window
        // takes a draw whether lit or not, so changing the grid also changes the buildings that
        // follow.
        for (float y = top + 14; y < h * 0.9f; y += 28)
            for (float wx = x + 10; wx < x + 46; wx += 18)
                if (rng.next() % 3 == 0)
                    c.fill(roundRect(wx, y, wx + 9, y + 12, 2), rgb(255, 220, 120, 0.9f));
    }
    // Painted after the town so that the hills hide the feet of the buildings.
    c.fill(ridge(w, h, h * 0.82f, 60, 1.0f, 0.009f), rgb(20, 35, 70));
    c.fill(ridge(w, h, h * 0.93f, 30, 3.0f, 0.014f), rgb(10, 18, 40));
    clearTopBand(c);
}

void drawBackground3(Canvas& c, const Fonts&) {  // under the sea
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillAll(linear({0, 0}, rgb(80, 220, 230), {0, h}, rgb(10, 60, 120)));
    for (int i = 0; i < 5; ++i) {
        float x = w * (0.1f + 0.2f * static_cast<float>(i));
        // Each shaft leans right and widens from 70 at the surface to 120 at 0.8 h.
        c.fill(polygon({{x - 30, 0}, {x + 40, 0}, {x + 160, h * 0.8f}, {x + 40, h * 0.8f}}),
               rgb(255, 255, 255, 0.08f), 20.0f);
    }
    Rng rng(777);
    for (int i = 0; i < 60; ++i) {
        float x = rng.uniform(0, w), y = rng.uniform(0, h), r = rng.uniform(4, 22);
        c.fill(ring(x, y, r, 1.6f), rgb(255, 255, 255, 0.45f));
        c.fill(circle(x - r * 0.35f, y - r * 0.35f, r * 0.22f), rgb(255, 255, 255, 0.5f));
    }
    for (int i = 0; i < 7; ++i) {  // swaying weed: a chain of overlapping discs
        float x = rng.uniform(20, w - 20), height = rng.uniform(h * 0.12f, h * 0.3f),
              phase = rng.uniform(0, 6);
        Rgba green = mix(rgb(40, 160, 90), rgb(20, 110, 80), rng.uniform(0, 1));
        for (float t = 0; t < 1.0f; t += 0.01f) {
            // Roots start at 0.93 h, 1209 of 1300, while the sand's line never drops below 1200,
            // so the sand painted later buries them. The factor 1.1 - t tapers the discs from 9.9
            // to about 1 without reaching zero at the tip.
            float y = h * 0.93f - t * height;
            c.fill(circle(x + 18 * std::sin(phase + t * 7), y, 9 * (1.1f - t)), green);
        }
    }
    Rgba fishColours[] = {rgb(255, 150, 60), rgb(255, 220, 80), rgb(255, 110, 140)};
    for (int i = 0; i < 6; ++i) {
        float x = rng.uniform(80, w - 80), y = rng.uniform(h * 0.2f, h * 0.7f),
              s = rng.uniform(0.6f, 1.2f);
        bool left = rng.next() % 2 == 0;
        float dir = left ? -1.0f : 1.0f;
        // The overlap of the two discs is a lens 14 s tall and about 28.5 s long each way from the
        // centre. The tail's point at 26 s therefore lies inside the body and no gap opens between
        // them.
        Shape body = intersect(circle(x, y - 22 * s, 36 * s), circle(x, y + 22 * s, 36 * s));
        Shape tail = polygon({{x - dir * 26 * s, y},
                              {x - dir * 52 * s, y - 18 * s},
                              {x - dir * 52 * s, y + 18 * s}});
        c.fill(unite(body, tail), fishColours[i % 3]);
        c.fill(circle(x + dir * 14 * s, y - 4 * s, 4 * s), rgb(30, 30, 50));
    }
    c.fill(ridge(w, h, h * 0.9f, 30, 0.0f, 0.02f), rgb(230, 200, 140));
    clearTopBand(c);
}

void drawBackground4(Canvas& c, const Fonts&) {  // pastel notes and bokeh
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fillAll(linear({0, 0}, rgb(255, 200, 230), {w, h}, rgb(170, 200, 255)));
    Rng rng(4242);
    for (int i = 0; i < 40; ++i) {
        float x = rng.uniform(0, w), y = rng.uniform(0, h), r = rng.uniform(20, 90);
        // Filled one by one, so overlapping discs add up to brighter patches.
        c.fill(circle(x, y, r), rgb(255, 255, 255, rng.uniform(0.12f, 0.3f)), 6.0f);
    }
    for (int i = 0; i < 18; ++i) {
        float x = rng.uniform(40, w - 40), y = rng.uniform(80, h - 20), s = rng.uniform(40, 80);
        noteGlyph(c, x, y, s, rgb(120, 60, 160, 0.35f));
    }
    clearTopBand(c);
}

namespace {

void card(Canvas& c, const Fonts& fonts, Rgba top, Rgba bottom, const char* title,
          void (*picture)(Canvas&, float, float, float, float)) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    Shape outline = roundRect(6, 6, w - 6, h - 6, 44);
    c.fill(translate(outline, 0, 4), rgb(0, 0, 0, 0.35f), 6.0f);
    c.fill(outline, rgb(255, 255, 255));
    // Inset 8 from the white outline with a radius 8 smaller, 36 against 44, which keeps the white
    // frame equally wide round the corners.
    Shape inner = roundRect(14, 14, w - 14, h - 14, 36);
    c.fill(inner, linear({0, 14}, top, {0, h - 14}, bottom));
    // The picture gets the area above the banner, 14 to 366 by 14 to 280 on a 380 card. Nothing
    // clips it to that box, so each picture function must keep within it.
    picture(c, 14, 14, w - 14, h - 100);
    Shape banner = intersect(inner, roundRect(0, h - 100, w, h, 0));
    c.fill(banner, rgb(0, 0, 0, 0.35f));
    // h - 57 is the middle of the visible banner, which runs from h - 100 to h - 14. The dark copy
    // goes first, as a shadow under the white title.
    c.text(fonts.title, title, w * 0.5f + 2, h - 57 + 3, rgb(0, 0, 0, 0.4f));
    c.text(fonts.title, title, w * 0.5f, h - 57, rgb(255, 255, 255));
}

void bubbles(Canvas& c, float x0, float y0, float x1, float y1) {
    Rng rng(11);
    Rgba colours[] = {rgb(255, 90, 120), rgb(255, 200, 60), rgb(90, 200, 255), rgb(140, 230, 110)};
    for (int i = 0; i < 9; ++i) {
        float r = rng.uniform(22, 48);
        // The radius is drawn first because it narrows the range of the centre: with r = 48 in a
        // box from 14 to 366, x stays between 62 and 318 and the bubble cannot cross the edge.
        float x = rng.uniform(x0 + r, x1 - r), y = rng.uniform(y0 + r, y1 - r);
        c.fill(circle(x, y, r), colours[i % 4]);
        c.fill(circle(x - r * 0.35f, y - r * 0.35f, r * 0.25f), rgb(255, 255, 255, 0.7f));
    }
}

void starDash(Canvas& c, float x0, float y0, float x1, float y1) {
    // On a 380 card cx is about 220, right of the middle at 190, which leaves room on the left for
    // the speed lines. They are drawn first so the star covers them where they meet.
    float cx = (x0 + x1) * 0.58f, cy = (y0 + y1) * 0.5f;
    for (int i = 0; i < 3; ++i) {
        float y = cy - 30 + 30 * static_cast<float>(i);
        c.fill(capsule(x0 + 30, y, cx - 40, y, 7), rgb(255, 255, 255, 0.5f));
    }
    c.fill(grow(star(cx, cy, 90, 40, 5, 0.2f), 6), rgb(255, 220, 70));
    c.fill(circle(cx - 18, cy - 6, 7), rgb(60, 40, 20));
    c.fill(circle(cx + 18, cy - 6, 7), rgb(60, 40, 20));
    // With y growing downward these angles sweep the lower half of the circle, stopping 0.3
    // radians short of level at each end, which makes a smile.
    c.fill(arc(cx, cy + 6, 16, 3.5f, 0.3f, kPi - 0.3f), rgb(60, 40, 20));
}

void colourTiles(Canvas& c, float x0, float y0, float x1, float y1) {
    Rgba colours[] = {rgb(255, 90, 90), rgb(255, 200, 60), rgb(90, 200, 120), rgb(80, 150, 255)};
    // The smaller side keeps the grid square: a box of 352 by 266 gives 226, so cells are about 75
    // and tiles about 65 after the 5 trimmed from each side.
    float size = std::min(x1 - x0, y1 - y0) - 40;
    float left = (x0 + x1) * 0.5f - size * 0.5f, top = (y0 + y1) * 0.5f - size * 0.5f;
    float cell = size / 3.0f;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) {
            float x = left + cell * static_cast<float>(k), y = top + cell * static_cast<float>(r);
            // The colour index moves by 2 across and 3 down, neither a multiple of 4, so
            // side-by-side tiles always differ. The rows come out as 0 2 0, 3 1 3 and 2 0 2.
            c.fill(roundRect(x + 5, y + 5, x + cell - 5, y + cell - 5, 12),
                   colours[(r * 3 + k * 2) % 4]);
        }
}

void rocket(Canvas& c, float x0, float y0, float x1, float y1) {
    Rng rng(99);
    for (int i = 0; i < 30; ++i) {
        // One draw per statement: argument order is unspecified and differs between compilers.
        float x = rng.uniform(x0 + 10, x1 - 10), y = rng.uniform(y0 + 10, y1 - 10),
              r = rng.uniform(1, 3);
        c.fill(circle(x, y, r), rgb(255, 255, 255, 0.8f));
    }
    float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    // Flame and fins are filled before the body, which then covers their inner parts and makes
    // them look attached behind it.
    c.fill(
        polygon({{cx - 26, cy + 60}, {cx - 8, cy + 110}, {cx + 8, cy + 110}, {cx + 26, cy + 60}}),
        rgb(255, 150, 40));
    c.fill(polygon({{cx - 30, cy + 10}, {cx - 62, cy + 70}, {cx - 26, cy + 60}}), rgb(220, 60, 70));
    c.fill(polygon({{cx + 30, cy + 10}, {cx + 62, cy + 70}, {cx + 26, cy + 60}}), rgb(220, 60, 70));
    // The overlap of the discs is a pointed hull, 34 to each side of cx and about 77 above and
    // below cy + 10.
    c.fill(intersect(circle(cx - 70, cy + 10, 104), circle(cx + 70, cy + 10, 104)),
           rgb(240, 240, 250));
    c.fill(circle(cx, cy - 10, 16), rgb(80, 170, 255));
    c.fill(ring(cx, cy - 10, 16, 3), rgb(150, 150, 170));
}

}  // namespace

// The four cards differ only in gradient, title and picture function. A further card also needs
// its own entry in allImages() to be written out.
void drawCard1(Canvas& c, const Fonts& f) {
    card(c, f, rgb(150, 110, 255), rgb(70, 40, 170), "Bubble Pop", bubbles);
}
void drawCard2(Canvas& c, const Fonts& f) {
    card(c, f, rgb(255, 140, 90), rgb(220, 60, 110), "Star Dash", starDash);
}
void drawCard3(Canvas& c, const Fonts& f) {
    card(c, f, rgb(90, 220, 200), rgb(20, 120, 150), "Colour Tiles", colourTiles);
}
void drawCard4(Canvas& c, const Fonts& f) {
    card(c, f, rgb(40, 50, 120), rgb(10, 10, 40), "Rocket Run", rocket);
}

}  // namespace art
