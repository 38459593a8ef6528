// Flat pieces of the board and the rate prompt: tiles, column line, shade, panel
// and the two prompt buttons.
#include "images.h"

namespace art {
namespace {

const Rgba kBorder = rgb(200, 200, 200);

void pillButton(Canvas& c, const Fonts& fonts, Rgba top, Rgba bottom, const char* label) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    float r = h * 0.42f;
    c.fill(roundRect(4, 8, w - 4, h - 2, r), rgb(0, 0, 0, 0.35f), 4.0f);
    c.fill(roundRect(4, 3, w - 4, h - 7, r), rgb(255, 255, 255));
    c.fill(roundRect(7, 6, w - 7, h - 10, r - 3), linear({0, 6}, top, {0, h - 10}, bottom));
    c.fill(roundRect(16, 9, w - 16, h * 0.42f, r * 0.6f), rgb(255, 255, 255, 0.22f));
    float cy = (h - 7) * 0.5f + 1.0f;
    c.text(fonts.title, label, w * 0.5f + 1.5f, cy + 2.5f, rgb(0, 0, 0, 0.35f));
    c.text(fonts.title, label, w * 0.5f, cy, rgb(255, 255, 255));
}

}  // namespace

// A white tile the game tints, with a thin grey frame inside a clear margin: the slate
// behind the board shows through the margin, so every tile's edge shows whatever its
// colour, and two black tiles on neighbouring rows stay two tiles. The frame keeps white
// tiles apart over a white backdrop (Alert). Hard edges, so most of a tile stays one flat
// colour.
void drawWhiteTile(Canvas& c, const Fonts&) {
    const int w = c.width(), h = c.height(), margin = 3, frame = 2;
    c.setRect(0, 0, w, h, rgb(0, 0, 0, 0.0f));
    c.setRect(margin, margin, w - margin, h - margin, kBorder);
    c.setRect(margin + frame, margin + frame, w - margin - frame, h - margin - frame,
              rgb(255, 255, 255));
}

// Plain white to the edges, no rim: tinted and stretched, any flat patch of colour.
void drawPlain(Canvas& c, const Fonts&) {
    c.setRect(0, 0, c.width(), c.height(), rgb(255, 255, 255));
}

// A dark groove down the middle of the slate between two columns, broken where the board
// writes its score and its instruction (board y 890 to 1010 of the line's -100 to 1300), so
// no line runs through a number.
void drawBlackLine(Canvas& c, const Fonts&) {
    const int w = c.width(), h = c.height();
    const int gapTop = h - (1010 + 100), gapBottom = h - (890 + 100);
    c.setRect(0, 0, w, h, rgb(0, 0, 0, 0.0f));
    c.setRect(1, 0, w - 1, gapTop, rgb(24, 28, 40));
    c.setRect(1, gapBottom, w - 1, h, rgb(24, 28, 40));
}

void drawShade(Canvas& c, const Fonts&) {
    c.setRect(0, 0, c.width(), c.height(), rgb(0, 0, 0, 0.62f));
}

void drawRatePanel(Canvas& c, const Fonts&) {
    float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
    c.fill(roundRect(10, 16, w - 10, h - 4, 40), rgb(0, 0, 0, 0.4f), 8.0f);
    c.fill(roundRect(10, 8, w - 10, h - 12, 40), rgb(255, 255, 255));
    c.fill(roundRect(16, 14, w - 16, h - 18, 34),
           linear({0, 14}, rgb(120, 70, 200), {0, h - 18}, rgb(60, 30, 120)));
    // A band across the top and a row of small stars decorate the frame without
    // taking the middle, where the game writes its text.
    c.fill(intersect(roundRect(16, 14, w - 16, h - 18, 34), roundRect(0, 0, w, 96, 0)),
           rgb(255, 255, 255, 0.12f));
    for (int i = 0; i < 5; ++i) {
        float x = w * 0.5f + static_cast<float>(i - 2) * 56.0f;
        c.fill(star(x, 56, 22, 9.5f, 5, 0.0f), rgb(255, 210, 60));
    }
}

void drawRateButton(Canvas& c, const Fonts& fonts) {
    pillButton(c, fonts, rgb(120, 220, 90), rgb(30, 150, 60), "Rate Us");
}

void drawCancelButton(Canvas& c, const Fonts& fonts) {
    pillButton(c, fonts, rgb(255, 120, 120), rgb(200, 40, 60), "Cancel");
}

}  // namespace art
