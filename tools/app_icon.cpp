// The game's own icon (window, favicon, installed web app): four columns of piano tiles
// with one black tile per row, as the board looks in play, and a gold quaver over them.
// Drawn in units of the icon's size, so every size is the same picture; the 32 px one
// leaves the note out, where it would be a smudge. The maskable one (for launchers that cut
// their own shape) is the same picture, smaller, on a square background.
#include "images.h"

namespace art {
namespace {

constexpr int kRows = 3;
// Rows top to bottom, the column of each row's black tile.
constexpr int kBlackColumn[kRows] = {2, 0, 1};
constexpr float kPi = 3.14159265358979f;

}  // namespace

namespace {

// The tiles and the note over the background, in units of u from the origin o: the whole
// icon is o = 0, u = its size.
void drawIconPicture(Canvas& c, float o, float u) {
    const float x0 = o + u * 0.16f, x1 = o + u * 0.84f, y0 = o + u * 0.15f, y1 = o + u * 0.85f;
    const float gap = u * 0.02f;
    // Tall tiles, as on the board.
    const float cw = (x1 - x0 - 3 * gap) / 4, ch = (y1 - y0 - (kRows - 1) * gap) / kRows;
    const float radius = u * 0.025f;
    c.fill(translate(roundRect(x0, y0, x1, y1, radius * 2), 0, u * 0.02f), rgb(0, 0, 0, 0.35f),
           u * 0.04f);
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < 4; ++col) {
            const float tx = x0 + col * (cw + gap), ty = y0 + row * (ch + gap);
            const Shape tile = roundRect(tx, ty, tx + cw, ty + ch, radius);
            if (col == kBlackColumn[row]) {
                c.fill(tile, linear({0, ty}, rgb(48, 48, 56), {0, ty + ch}, rgb(8, 8, 12)));
            } else {
                c.fill(tile, rgb(250, 250, 255));
            }
        }
    }
    if (u < 64) return;

    // The quaver: head low on the right, stem up, one flag bowing out and back down; a dark
    // rim keeps it apart from the white and the black tiles alike.
    const float hx = o + u * 0.55f, hy = o + u * 0.70f, hr = u * 0.11f;
    const float stemX = hx + hr * 0.82f, stemTop = o + u * 0.22f, stemHalf = u * 0.03f;
    const float flagR = u * 0.14f;
    Shape note =
        unite(circle(hx, hy, hr), capsule(stemX, hy - hr * 0.2f, stemX, stemTop, stemHalf));
    note = unite(note, arc(stemX, stemTop + flagR, flagR, stemHalf * 1.15f, -kPi / 2, kPi / 12));
    c.fill(translate(note, 0, u * 0.015f), rgb(0, 0, 0, 0.45f), u * 0.03f);
    c.fill(grow(note, u * 0.022f), rgb(28, 14, 70));
    c.fill(note, linear({0, stemTop}, rgb(255, 226, 110), {0, hy + hr}, rgb(242, 160, 30)));
}

Paint iconBackground(float s) { return linear({0, 0}, rgb(92, 58, 196), {0, s}, rgb(30, 16, 84)); }

}  // namespace

void drawAppIcon(Canvas& c, const Fonts&) {
    const float s = static_cast<float>(c.width());
    // Full bleed, so the shape the platform cuts out (circle, squircle) never shows a gap.
    c.fill(roundRect(0, 0, s, s, s * 0.22f), iconBackground(s));
    drawIconPicture(c, 0, s);
}

void drawMaskableAppIcon(Canvas& c, const Fonts&) {
    const float s = static_cast<float>(c.width());
    // A launcher cuts its own shape out of a maskable icon: the background fills the square
    // and the picture keeps within the safe circle (radius 0.4 of the size), which the
    // tiles' corners, at 0.76 of the plain icon's scale, lie 0.37 from the middle.
    c.fill(roundRect(0, 0, s, s, 0), iconBackground(s));
    constexpr float kScale = 0.76f;
    drawIconPicture(c, s * (1 - kScale) / 2, s * kScale);
}

}  // namespace art
