// What the player sees of the running scene: drawn by the software renderer at a window
// size, written as the game's own screenshot and read back, with the box a node covers in
// that picture.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/director.h"
#include "engine/node.h"
#include "engine/renderer.h"

struct Rgb {
    int r = 0, g = 0, b = 0;
    /// Relative luminance, 0 to 1 (sRGB).
    double luminance() const {
        auto lin = [](int c) {
            const double v = c / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    }
};

/// The contrast ratio of two colours, 1 (none) to 21 (black on white).
inline double contrast(Rgb a, Rgb b) {
    const double la = a.luminance(), lb = b.luminance();
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// A rectangle of picture pixels, origin top-left.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

class Picture {
public:
    /// The running scene drawn at w x h pixels.
    static Picture ofRunningScene(int w, int h) {
        Picture p;
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("quaverly_picture_" + std::to_string(::getpid()) + ".png"))
                                     .string();
        auto renderer = eng::Renderer::createSoftware(w, h);
        renderer->draw(eng::Director::instance().getRunningScene());
        if (!renderer->savePng(path)) return p;
        SDL_Surface* raw = IMG_Load(path.c_str());
        SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
        SDL_FreeSurface(raw);
        std::filesystem::remove(path);
        if (!s) return p;
        p.w_ = s->w;
        p.h_ = s->h;
        p.argb_.resize(static_cast<size_t>(s->w) * static_cast<size_t>(s->h));
        for (int y = 0; y < s->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            std::copy(row, row + s->w, p.argb_.begin() + static_cast<long>(y) * s->w);
        }
        SDL_FreeSurface(s);
        return p;
    }

    bool valid() const { return w_ > 0 && h_ > 0; }
    int width() const { return w_; }
    int height() const { return h_; }
    Rgb at(int x, int y) const {
        const uint32_t p =
            argb_[static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x)];
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                static_cast<int>(p & 0xFF)};
    }

    /// The box node's content rectangle covers in this picture (the design space stretched
    /// to the picture), clipped to the picture.
    PixelBox boxOf(const eng::Node* node) const {
        const eng::Size s = node->getContentSize();
        const eng::Vec2 corners[4] = {node->convertToWorldSpace({0, 0}),
                                      node->convertToWorldSpace({s.width, 0}),
                                      node->convertToWorldSpace({0, s.height}),
                                      node->convertToWorldSpace({s.width, s.height})};
        float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
        for (const eng::Vec2& c : corners) {
            minX = std::min(minX, c.x);
            maxX = std::max(maxX, c.x);
            minY = std::min(minY, c.y);
            maxY = std::max(maxY, c.y);
        }
        const float fx = static_cast<float>(w_) / 768, fy = static_cast<float>(h_) / 1024;
        PixelBox b;
        b.left = std::clamp(static_cast<int>(std::floor(minX * fx)), 0, w_);
        b.right = std::clamp(static_cast<int>(std::ceil(maxX * fx)), 0, w_);
        b.top = std::clamp(static_cast<int>(std::floor((1024 - maxY) * fy)), 0, h_);
        b.bottom = std::clamp(static_cast<int>(std::ceil((1024 - minY) * fy)), 0, h_);
        return b;
    }

private:
    int w_ = 0, h_ = 0;
    std::vector<uint32_t> argb_;
};
