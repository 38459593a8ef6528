// Where things go in the desktop window: the game's view keeps its shape with black bars
// around it, and a band along the bottom carries the host's notices, so they never cover
// the game.
#pragma once

/// A rectangle of window pixels, from the top-left corner.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct WindowLayout {
    PixelRect game;  ///< the view the game is stretched over
    PixelRect band;  ///< the notices' band (empty without one)
};

/// The game's shape (width / height) for --window WxH: the portrait 3:4 of its design area,
/// or the asked shape when it is taller still (a phone's), as the game has on a phone.
double gameShape(int askedW, int askedH);

/// The notices' band for a window h pixels high.
int noticeBandHeight(int h);

/// The layout of a window of w x h pixels: the band (when withBand) along the bottom, and
/// the largest rectangle of shape in the rest, centred.
WindowLayout layoutWindow(int w, int h, double shape, bool withBand);

/// The size to open the window at for --window WxH: the game's view of that size (of the
/// game's shape within it) with the band below, made smaller, keeping its shape, where it
/// would not fit the screen's usable maxW x maxH (no limit when they are 0 or less).
void openingSize(int askedW, int askedH, bool withBand, int maxW, int maxH, int& w, int& h);
