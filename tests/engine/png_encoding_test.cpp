// Frames encoded as PNG read back pixel for pixel, whatever the surface's layout.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "render_scene.h"

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// A picture with something different in every channel of every pixel, so a swapped channel,
// a wrong row length or a lost row shows.
SurfacePtr pattern(int w, int h, uint32_t format) {
    // Painted first in a layout with one 32-bit word a pixel, so one loop serves every format, and
    // converted at the end.
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888),
                 SDL_FreeSurface);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by the pitch in bytes, which may be more than the width times the pixel
        // size.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            // At x 3, y 2 this gives red 23, green 35 and blue 1. The mask wraps larger values
            // into one byte.
            const uint32_t r = (x * 7 + y) & 0xFF, g = (y * 13 + x * 3) & 0xFF, b = (x ^ y) & 0xFF;
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    if (format == SDL_PIXELFORMAT_ARGB8888) return s;
    // A failed conversion gives an empty pointer, which the caller has to check. The first surface
    // is freed on return.
    return {SDL_ConvertSurfaceFormat(s.get(), format, 0), SDL_FreeSurface};
}

SurfacePtr readBack(const std::string& png) {
    // The bytes are read in place, so png must outlive the load. The last argument makes the
    // loader close the stream, even on failure.
    SDL_Surface* raw = IMG_Load_RW(SDL_RWFromConstMem(png.data(), static_cast<int>(png.size())), 1);
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    // Freeing null is allowed, so a failed load needs no branch of its own.
    SDL_FreeSurface(raw);
    return {s, SDL_FreeSurface};
}

// Counts the pixels whose colour differs, comparing both pictures as ARGB8888.
int differingPixels(SDL_Surface* want, SDL_Surface* got) {
    // Only the wanted picture is converted. The other must already be ARGB8888, as readBack
    // returns it, and at least as large.
    SurfacePtr a(SDL_ConvertSurfaceFormat(want, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    int differ = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) +
                                                          y * a->pitch);
        const auto* q = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(got->pixels) +
                                                          y * got->pitch);
        // The mask leaves alpha out, since several of the layouts carry none.
        for (int x = 0; x < a->w; ++x) differ += (p[x] & 0xFFFFFFu) != (q[x] & 0xFFFFFFu);
    }
    return differ;
}

TEST(PngEncodingTest, EveryLayoutReadsBackPixelForPixel) {
    struct Case {
        const char* name;
        int w, h;
        uint32_t format;
    };
    // In the 24-bit case 13 pixels take 39 bytes and SDL pads the row to 40, so an encoder that
    // assumes packed rows would drift. The 16-bit case loses colour in pattern(), before encoding,
    // so an exact match is still fair.
    const Case cases[] = {
        {"the software frame's layout", 768, 1024, SDL_PIXELFORMAT_RGB888},
        {"a read-back window frame", 384, 512, SDL_PIXELFORMAT_ARGB8888},
        {"blue first", 33, 17, SDL_PIXELFORMAT_ABGR8888},
        {"alpha last", 17, 33, SDL_PIXELFORMAT_RGBA8888},
        {"24-bit, rows padded", 13, 9, SDL_PIXELFORMAT_RGB24},
        {"16-bit", 10, 6, SDL_PIXELFORMAT_RGB565},
        {"one pixel", 1, 1, SDL_PIXELFORMAT_RGB888},
        {"a tall strip", 1, 300, SDL_PIXELFORMAT_RGB888},
        {"rows that do not split evenly", 97, 1023, SDL_PIXELFORMAT_RGB888},
        {"a large phone's frame", 1440, 3120, SDL_PIXELFORMAT_RGB888},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfacePtr frame = pattern(c.w, c.h, c.format);
        ASSERT_TRUE(frame);
        std::string png;
        ASSERT_TRUE(eng::render::encodePng(frame.get(), png));
        SurfacePtr back = readBack(png);
        ASSERT_TRUE(back) << IMG_GetError();
        // Sizes are asserted before the pixels because the comparison walks both pictures by the
        // wanted size.
        ASSERT_EQ(back->w, c.w);
        ASSERT_EQ(back->h, c.h);
        EXPECT_EQ(differingPixels(frame.get(), back.get()), 0);
    }
}

TEST(PngEncodingTest, NoFrameGivesNoBytes) {
    // Starts filled to show that a refusal also empties the string.
    std::string png = "left over";
    EXPECT_FALSE(eng::render::encodePng(nullptr, png));
    EXPECT_TRUE(png.empty());
}

}  // namespace
