#include "desktop/window_layout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDesignShape = 768.0 / 1024.0;
// The band is a thin strip: about 37 pixels under a 1024-pixel game.
constexpr double kBandPart = 1.0 / 28;
constexpr int kMostBand = 64;

int rounded(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

double gameShape(int askedW, int askedH) {
    if (askedW <= 0 || askedH <= 0) return kDesignShape;
    return std::min(kDesignShape, static_cast<double>(askedW) / askedH);
}

int noticeBandHeight(int h) { return h < 2 ? 0 : std::clamp(rounded(h * kBandPart), 1, kMostBand); }

WindowLayout layoutWindow(int w, int h, double shape, bool withBand) {
    WindowLayout l;
    w = std::max(1, w);
    h = std::max(1, h);
    int room = h;
    if (withBand) {
        const int band = noticeBandHeight(h);
        l.band = {0, h - band, w, band};
        room = h - band;
    }
    int gw = w, gh = rounded(w / shape);
    if (gh > room) {
        gh = room;
        gw = rounded(room * shape);
    }
    gw = std::clamp(gw, 1, w);
    gh = std::clamp(gh, 1, std::max(1, room));
    l.game = {(w - gw) / 2, (room - gh) / 2, gw, gh};
    return l;
}

void openingSize(int askedW, int askedH, bool withBand, int maxW, int maxH, int& w, int& h) {
    w = std::max(1, askedW);
    h = std::max(1, askedH);
    // The band is added below the game rather than taken from it. Its height follows the
    // window's, which a few rounds settle.
    if (withBand) {
        const int game = h;
        for (int round = 0; round < 4; ++round) h = game + noticeBandHeight(h);
    }
    double f = 1;
    if (maxW > 0) f = std::min(f, static_cast<double>(maxW) / w);
    if (maxH > 0) f = std::min(f, static_cast<double>(maxH) / h);
    w = std::max(1, rounded(w * f));
    h = std::max(1, rounded(h * f));
}
