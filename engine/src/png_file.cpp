// A frame is a PNG of plain RGB rows (no row filter) in one zlib stream at zlib's fastest
// level. The general-purpose writers try every filter on every row and compress harder,
// which costs a 768x1024 screenshot some 30 ms; this costs a few. The rows are compressed in
// horizontal strips on several threads: each strip ends on a byte boundary (a sync flush),
// so the strips' deflate data joins into one stream, and their checksums combine.
#include "png_file.h"

#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace eng::render {
namespace {

bool hasPlainChannels(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask >> f->Rshift == 0xFF && f->Gmask >> f->Gshift == 0xFF &&
           f->Bmask >> f->Bshift == 0xFF;
}

// PNG's scanlines: each row a filter byte (0, none) and its pixels as RGB bytes.
void scanlines(const SDL_Surface* frame, int y0, int y1, uint8_t* out) {
    const SDL_PixelFormat* f = frame->format;
    for (int y = y0; y < y1; ++y) {
        *out++ = 0;
        const auto* px = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(frame->pixels) +
                                                           static_cast<size_t>(y) * static_cast<size_t>(frame->pitch));
        for (int x = 0; x < frame->w; ++x) {
            const uint32_t p = px[x];
            out[0] = static_cast<uint8_t>(p >> f->Rshift);
            out[1] = static_cast<uint8_t>(p >> f->Gshift);
            out[2] = static_cast<uint8_t>(p >> f->Bshift);
            out += 3;
        }
    }
}

// One strip of rows: its scanlines as raw deflate data, ending on a byte boundary (or, for
// the last strip, with the final block), and the Adler-32 of its scanlines. The scanlines go
// in a few rows at a time, so a strip holds little more than its compressed bytes.
struct Strip {
    int y0 = 0, y1 = 0;
    bool last = false;
    std::vector<uint8_t> packed;
    uLong adler = 0;
    size_t rawBytes = 0;
    bool ok = false;

    void compress(const SDL_Surface* frame) {
        constexpr int kBatchRows = 16;
        const size_t rowBytes = 1 + 3 * static_cast<size_t>(frame->w);
        std::vector<uint8_t> raw(rowBytes * kBatchRows);
        adler = adler32(0, nullptr, 0);
        z_stream z{};
        // Raw deflate (negative window bits): the zlib header and checksum are written once,
        // around all the strips.
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        packed.resize(64 * 1024);
        size_t used = 0;
        int status = Z_OK;
        for (int y = y0; y < y1 && status == Z_OK; y += kBatchRows) {
            const int end = std::min(y1, y + kBatchRows);
            scanlines(frame, y, end, raw.data());
            const auto bytes = static_cast<uInt>(rowBytes * static_cast<size_t>(end - y));
            adler = adler32(adler, raw.data(), bytes);
            rawBytes += bytes;
            z.next_in = raw.data();
            z.avail_in = bytes;
            const int flush = end < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            do {
                if (packed.size() - used < 1024) packed.resize(packed.size() * 2);
                z.next_out = packed.data() + used;
                z.avail_out = static_cast<uInt>(packed.size() - used);
                status = deflate(&z, flush);
                used = packed.size() - z.avail_out;
            } while (status == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
            // A flush asked for again when all was out already reports no progress.
            if (status == Z_BUF_ERROR && z.avail_in == 0 && z.avail_out > 0) status = Z_OK;
        }
        ok = last ? status == Z_STREAM_END : status == Z_OK;
        packed.resize(used);
        deflateEnd(&z);
    }
};

void put32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// One chunk: length, type, the data (given in parts, written as one), CRC of type and data.
bool chunk(std::FILE* file, const char* type, std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
    size_t length = 0;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    for (const auto& [data, size] : parts) {
        length += size;
        crc = crc32(crc, data, static_cast<uInt>(size));
    }
    uint8_t head[8], tail[4];
    put32(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    put32(tail, static_cast<uint32_t>(crc));
    bool ok = std::fwrite(head, 1, 8, file) == 8;
    for (const auto& [data, size] : parts) ok = ok && std::fwrite(data, 1, size, file) == size;
    return ok && std::fwrite(tail, 1, 4, file) == 4;
}

unsigned stripCount(int rows) {
#ifdef __EMSCRIPTEN__
    (void)rows;
    return 1;  // the page runs on one thread
#else
    constexpr int kRowsPerStrip = 128;  // below this a strip's start-up outweighs its share
    constexpr unsigned kMaxStrips = 4;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp(static_cast<unsigned>(rows / kRowsPerStrip), 1u, std::min(cores, kMaxStrips));
#endif
}

bool encode(std::FILE* file, const SDL_Surface* frame) {
    std::vector<Strip> strips(stripCount(frame->h));
    const int n = static_cast<int>(strips.size());
    for (int i = 0; i < n; ++i) {
        strips[static_cast<size_t>(i)].y0 = frame->h * i / n;
        strips[static_cast<size_t>(i)].y1 = frame->h * (i + 1) / n;
    }
    strips.back().last = true;
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < strips.size(); ++i) {
        try {
            helpers.emplace_back([&strip = strips[i], frame] { strip.compress(frame); });
        } catch (const std::system_error&) {
            strips[i].compress(frame);  // no thread to be had: do it here
        }
    }
    strips.front().compress(frame);
    for (std::thread& t : helpers) t.join();

    uLong adler = adler32(0, nullptr, 0);
    for (const Strip& s : strips) {
        if (!s.ok) return false;
        adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.rawBytes));
    }
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    uint8_t header[13];
    put32(header, static_cast<uint32_t>(frame->w));
    put32(header + 4, static_cast<uint32_t>(frame->h));
    header[8] = 8;   // bits a sample
    header[9] = 2;   // RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering (each row says which; ours say none)
    header[12] = 0;  // not interlaced
    static const uint8_t kZlibHeader[2] = {0x78, 0x01};  // 32 KiB window, fastest level
    uint8_t checksum[4];
    put32(checksum, static_cast<uint32_t>(adler));
    bool ok = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
              chunk(file, "IHDR", {{header, sizeof header}});
    // One image-data chunk a strip: the stream's header before the first, its checksum
    // after the last.
    for (size_t i = 0; ok && i < strips.size(); ++i) {
        const Strip& s = strips[i];
        ok = chunk(file, "IDAT",
                   {{kZlibHeader, i == 0 ? sizeof kZlibHeader : 0},
                    {s.packed.data(), s.packed.size()},
                    {checksum, s.last ? sizeof checksum : 0}});
    }
    return ok && chunk(file, "IEND", {});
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
    bool ok = false;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        ok = encode(file, frame);
        ok = std::fclose(file) == 0 && ok;
    }
    if (SDL_MUSTLOCK(frame)) SDL_UnlockSurface(frame);
    SDL_FreeSurface(plain);
    return ok;
}

}  // namespace eng::render
