// Frames written as PNG files read back pixel for pixel, whatever the surface's layout.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "png_file.h"

namespace {

namespace fs = std::filesystem;

using SurfacePtr = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// A picture with something different in every channel of every pixel, so a swapped channel,
// a wrong row length or a lost row shows.
SurfacePtr pattern(int w, int h, uint32_t format) {
    // Every picture starts as ARGB8888, where a pixel is written as one word, and takes its final
    // layout in the conversion below.
    SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < w; ++x) {
            const uint32_t r = (x * 7 + y) & 0xFF, g = (y * 13 + x * 3) & 0xFF, b = (x ^ y) & 0xFF;
            // Alpha is full, so layouts without an alpha channel lose nothing that matters.
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    if (format == SDL_PIXELFORMAT_ARGB8888) return s;
    // The result is empty if SDL cannot convert, and the test asserts on it before writing.
    return {SDL_ConvertSurfaceFormat(s.get(), format, 0), SDL_FreeSurface};
}

SurfacePtr readBack(const fs::path& path) {
    // A missing or unreadable file gives null, which passes through as an empty pointer instead of
    // a crash.
    SDL_Surface* raw = IMG_Load(path.string().c_str());
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    SDL_FreeSurface(raw);
    return {s, SDL_FreeSurface};
}

// Counts the pixels whose colour differs, comparing both pictures as ARGB8888.
int differingPixels(SDL_Surface* want, SDL_Surface* got) {
    // The wanted surface may have any layout and is converted here; the one read back is taken as
    // ARGB8888 already.
    SurfacePtr a(SDL_ConvertSurfaceFormat(want, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    int differ = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(a->pixels) + y * a->pitch);
        const auto* q = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(got->pixels) + y * got->pitch);
        // Adds one for each pixel whose red, green or blue differs, so the result is 0 only for an
        // exact match in colour.
        for (int x = 0; x < a->w; ++x) differ += (p[x] & 0xFFFFFFu) != (q[x] & 0xFFFFFFu);
    }
    return differ;
}

// Gives each test a folder for its files and removes it with its contents afterwards.
class PngFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test runs going on at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("quaverly_png_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code the removal does not throw on a file system error, so a failed
        // clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(PngFileTest, EveryLayoutReadsBackPixelForPixel) {
    struct Case {
        const char* name;
        int w, h;
        uint32_t format;
    };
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
        // Every case writes to the same name, so all but the first also show that an older picture
        // of another size is fully replaced.
        const fs::path file = dir_ / "frame.png";
        ASSERT_TRUE(eng::render::writePng(frame.get(), file.string()));
        SurfacePtr back = readBack(file);
        // Checked first, as the lines below read through the pointer.
        ASSERT_TRUE(back) << IMG_GetError();
        ASSERT_EQ(back->w, c.w);
        ASSERT_EQ(back->h, c.h);
        EXPECT_EQ(differingPixels(frame.get(), back.get()), 0);
    }
}

TEST_F(PngFileTest, WhatCannotBeWrittenIsRefused) {
    SurfacePtr frame = pattern(8, 8, SDL_PIXELFORMAT_RGB888);
    // The missing folder is not made on the way; the write just fails.
    EXPECT_FALSE(eng::render::writePng(frame.get(), (dir_ / "no-such-folder" / "f.png").string()));
    EXPECT_FALSE(eng::render::writePng(frame.get(), dir_.string()));  // a folder
    EXPECT_FALSE(eng::render::writePng(nullptr, (dir_ / "null.png").string()));
    // A null frame must be turned down before the file is opened, or an empty one would be left
    // behind.
    EXPECT_FALSE(fs::exists(dir_ / "null.png"));
    // Asked for first because not every system has this device. It opens normally but every write
    // to it fails for lack of space. With so small a picture, a buffered writer may meet that
    // error only when it flushes or closes, so those results count too.
    if (fs::exists("/dev/full")) {  // a disk that is full
        EXPECT_FALSE(eng::render::writePng(frame.get(), "/dev/full"));
    }
}

}  // namespace
