// The game's images: one drawing function per file, all at the pixel sizes the
// screens' layout is built around.
#pragma once

#include "canvas.h"

namespace art {

struct Fonts {
    _TTF_Font* title;    // large captions on cards and buttons
    _TTF_Font* caption;  // smaller captions
};

/// How one image file is made: its name, its size and the function that draws it.
struct ImageRecipe {
    const char* file;
    int width, height;  // in points: the size the screens lay it out at
    void (*draw)(Canvas&, const Fonts&);
    float scale = 1.0f;  // pixels a point: the sharper copies in hd/ are drawn larger
};

// Every image, in the order they are written.
const std::vector<ImageRecipe>& allImages();

// Icon and picture drawing, split by kind.
void drawPlay(Canvas&, const Fonts&);
void drawShare(Canvas&, const Fonts&);
void drawMore(Canvas&, const Fonts&);
void drawRateUs(Canvas&, const Fonts&);
void drawSoundOn(Canvas&, const Fonts&);
void drawSoundOff(Canvas&, const Fonts&);
void drawVideoAd(Canvas&, const Fonts&);
void drawLeaderboard(Canvas&, const Fonts&);
void drawLock(Canvas&, const Fonts&);
void drawMenu(Canvas&, const Fonts&);
void drawReplay(Canvas&, const Fonts&);
void drawFacebook(Canvas&, const Fonts&);
void drawTwitter(Canvas&, const Fonts&);

void drawWhiteTile(Canvas&, const Fonts&);
void drawPlain(Canvas&, const Fonts&);
void drawBlackLine(Canvas&, const Fonts&);
void drawShade(Canvas&, const Fonts&);
void drawRatePanel(Canvas&, const Fonts&);
void drawRateButton(Canvas&, const Fonts&);
void drawCancelButton(Canvas&, const Fonts&);
void drawBackground1(Canvas&, const Fonts&);
void drawBackground2(Canvas&, const Fonts&);
void drawBackground3(Canvas&, const Fonts&);
void drawBackground4(Canvas&, const Fonts&);
void drawCard1(Canvas&, const Fonts&);
void drawCard2(Canvas&, const Fonts&);
void drawCard3(Canvas&, const Fonts&);
void drawCard4(Canvas&, const Fonts&);

void drawAppIcon(Canvas&, const Fonts&);
void drawMaskableAppIcon(Canvas&, const Fonts&);

}  // namespace art
