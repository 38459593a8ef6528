// libpng with zlib's fastest level and no row filter: a 768x1024 frame is written several
// times faster than with the default level and the adaptive filters, and is a quarter larger.
#include "png_file.h"

#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace eng::render {
namespace {

// One row of a 32-bit surface as RGB bytes, by the format's own channel shifts.
void rowToRgb(const SDL_PixelFormat* f, const uint8_t* from, int w, uint8_t* to) {
    const auto* px = reinterpret_cast<const uint32_t*>(from);
    for (int x = 0; x < w; ++x) {
        const uint32_t p = px[x];
        to[3 * x] = static_cast<uint8_t>(p >> f->Rshift);
        to[3 * x + 1] = static_cast<uint8_t>(p >> f->Gshift);
        to[3 * x + 2] = static_cast<uint8_t>(p >> f->Bshift);
    }
}

bool hasPlainChannels(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask >> f->Rshift == 0xFF && f->Gmask >> f->Gshift == 0xFF &&
           f->Bmask >> f->Bshift == 0xFF;
}

// Everything that libpng may jump out of lives here, with no destructors to skip.
bool encode(std::FILE* file, SDL_Surface* frame, uint8_t* row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame->w), static_cast<png_uint_32>(frame->h), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const auto* pixels = static_cast<const uint8_t*>(frame->pixels);
    for (int y = 0; y < frame->h; ++y) {
        rowToRgb(frame->format, pixels + static_cast<size_t>(y) * static_cast<size_t>(frame->pitch), frame->w, row);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePng(SDL_Surface* frame, const std::string& path) {
    if (!frame || frame->w <= 0 || frame->h <= 0) return false;
    SDL_Surface* plain = nullptr;
    if (!hasPlainChannels(frame->format)) {
        plain = SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!plain) return false;
        frame = plain;
    }
    if (SDL_MUSTLOCK(frame)) SDL_LockSurface(frame);
    std::vector<uint8_t> row(static_cast<size_t>(frame->w) * 3);
    bool ok = false;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        ok = encode(file, frame, row.data());
        ok = std::fclose(file) == 0 && ok;
    }
    if (SDL_MUSTLOCK(frame)) SDL_UnlockSurface(frame);
    SDL_FreeSurface(plain);
    return ok;
}

}  // namespace eng::render
