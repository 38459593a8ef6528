// Frames written as PNG files for the player (screenshots, the demo's pictures): encoded in
// memory, then written beside the target and renamed into place, never over a file the game
// reads and never into anything that is not a regular file.
//
// The encoding: plain RGB rows (no row filter) in one zlib stream at zlib's fastest level.
// The general-purpose writers try every filter on every row and compress harder, which costs
// a 768x1024 screenshot some 30 ms; this costs a few. The rows are compressed in horizontal
// strips on several threads: each strip ends on a byte boundary (a sync flush), so the
// strips' deflate data joins into one stream, and their checksums combine.
#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/file_io.h"
#include "engine/log.h"
#include "render_scene.h"

namespace eng::render {
namespace {

bool hasPlainChannels(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask >> f->Rshift == 0xFF &&
           f->Gmask >> f->Gshift == 0xFF && f->Bmask >> f->Bshift == 0xFF;
}

// PNG's scanlines: each row a filter byte (0, none) and its pixels as RGB bytes.
void scanlines(const SDL_Surface* frame, int y0, int y1, uint8_t* out) {
    const SDL_PixelFormat* f = frame->format;
    for (int y = y0; y < y1; ++y) {
        *out++ = 0;
        const auto* px = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(frame->pixels) +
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
// the last strip, with the final block), and the Adler-32 of its scanlines. Everything it
// needs is allocated by the thread that makes it (start()), none by the thread that
// compresses: a thread that allocates gets an allocator arena of its own, which keeps its
// pages after the thread is gone.
class Strip {
public:
    Strip(const SDL_Surface* frame, int y0, int y1, bool last)
        : frame_(frame),
          y0_(y0),
          y1_(y1),
          last_(last),
          rowBytes_(1 + 3 * static_cast<size_t>(frame->w)) {}
    Strip(const Strip&) = delete;
    Strip& operator=(const Strip&) = delete;
    ~Strip() {
        if (started_) deflateEnd(&z_);
    }

    bool start() {
        // Raw deflate (negative window bits): the zlib header and checksum are written once,
        // around all the strips. 32 KiB of window and 16 KiB of hash: the fastest settings for
        // these frames, and about 160 KiB of state.
        started_ = deflateInit2(&z_, 1, Z_DEFLATED, -15, 6, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!started_) return false;
        const size_t rawBytes = rowBytes_ * static_cast<size_t>(y1_ - y0_);
        // Room for the worst case; only the pages written to are ever touched.
        room_ = deflateBound(&z_, static_cast<uLong>(rawBytes)) + 16;
        packed_.reset(new (std::nothrow) uint8_t[room_]);
        batch_.reset(new (std::nothrow) uint8_t[rowBytes_ * kBatchRows]);
        return packed_ && batch_;
    }

    void compress() {
        adler_ = adler32(0, nullptr, 0);
        z_.next_out = packed_.get();
        z_.avail_out = static_cast<uInt>(room_);
        int status = Z_OK;
        for (int y = y0_; y < y1_ && status == Z_OK; y += kBatchRows) {
            const int end = std::min(y1_, y + kBatchRows);
            scanlines(frame_, y, end, batch_.get());
            const auto bytes = static_cast<uInt>(rowBytes_ * static_cast<size_t>(end - y));
            adler_ = adler32(adler_, batch_.get(), bytes);
            rawBytes_ += bytes;
            z_.next_in = batch_.get();
            z_.avail_in = bytes;
            status = deflate(&z_, end < y1_ ? Z_NO_FLUSH : last_ ? Z_FINISH : Z_SYNC_FLUSH);
            if (z_.avail_in != 0) status = Z_BUF_ERROR;  // the worst case did not fit: no PNG
        }
        ok_ = last_ ? status == Z_STREAM_END : status == Z_OK;
    }

    bool ok() const { return ok_; }
    bool last() const { return last_; }
    const uint8_t* packed() const { return packed_.get(); }
    size_t packedBytes() const { return room_ - z_.avail_out; }
    uLong adler() const { return adler_; }
    size_t rawBytes() const { return rawBytes_; }

private:
    static constexpr int kBatchRows = 16;
    const SDL_Surface* frame_;
    int y0_, y1_;
    bool last_;
    size_t rowBytes_, room_ = 0, rawBytes_ = 0;
    z_stream z_{};
    bool started_ = false, ok_ = false;
    uLong adler_ = 0;
    std::unique_ptr<uint8_t[]> packed_, batch_;
};

void put32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

// One chunk: length, type, the data (given in parts, written as one), CRC of type and data.
void chunk(std::string& png, const char* type,
           std::initializer_list<std::pair<const uint8_t*, size_t>> parts) {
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
    png.append(reinterpret_cast<const char*>(head), 8);
    for (const auto& [data, size] : parts) png.append(reinterpret_cast<const char*>(data), size);
    png.append(reinterpret_cast<const char*>(tail), 4);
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

bool encode(const SDL_Surface* frame, std::string& png) {
    const int n = static_cast<int>(stripCount(frame->h));
    std::vector<std::unique_ptr<Strip>> strips;
    for (int i = 0; i < n; ++i) {
        strips.push_back(
            std::make_unique<Strip>(frame, frame->h * i / n, frame->h * (i + 1) / n, i == n - 1));
        if (!strips.back()->start()) return false;
    }
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < strips.size(); ++i) {
        try {
            helpers.emplace_back([&strip = *strips[i]] { strip.compress(); });
        } catch (const std::system_error&) {
            strips[i]->compress();  // no thread to be had: do it here
        }
    }
    strips.front()->compress();
    for (std::thread& t : helpers) t.join();

    uLong adler = adler32(0, nullptr, 0);
    for (const auto& s : strips) {
        if (!s->ok()) return false;
        adler = adler32_combine(adler, s->adler(), static_cast<z_off_t>(s->rawBytes()));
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
    size_t packed = 0;
    for (const auto& s : strips) packed += s->packedBytes() + 12;
    png.reserve(sizeof kSignature + 25 + sizeof kZlibHeader + packed + sizeof checksum + 12);
    png.append(reinterpret_cast<const char*>(kSignature), sizeof kSignature);
    chunk(png, "IHDR", {{header, sizeof header}});
    // One image-data chunk a strip: the stream's header before the first, its checksum
    // after the last.
    for (size_t i = 0; i < strips.size(); ++i) {
        const Strip& s = *strips[i];
        chunk(png, "IDAT",
              {{kZlibHeader, i == 0 ? sizeof kZlibHeader : 0},
               {s.packed(), s.packedBytes()},
               {checksum, s.last() ? sizeof checksum : 0}});
    }
    chunk(png, "IEND", {});
    return true;
}

}  // namespace

bool encodePng(SDL_Surface* frame, std::string& png) {
    png.clear();
    if (!frame || frame->w <= 0 || frame->h <= 0) return false;
    SDL_Surface* plain = nullptr;
    if (!hasPlainChannels(frame->format)) {
        plain = SDL_ConvertSurfaceFormat(frame, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!plain) return false;
        frame = plain;
    }
    if (SDL_MUSTLOCK(frame)) SDL_LockSurface(frame);
    const bool ok = encode(frame, png);
    if (SDL_MUSTLOCK(frame)) SDL_UnlockSurface(frame);
    SDL_FreeSurface(plain);
    if (!ok) {
        png.clear();
        SDL_SetError("the compressor refused the rows");
    }
    return ok;
}

bool savePngFile(SDL_Surface* frame, const std::string& path) {
    std::string why, png;
    bool ok = io::mayWriteAt(path, why);
    if (ok && !encodePng(frame, png)) {
        why = std::string("cannot encode the picture: ") + SDL_GetError();
        ok = false;
    }
    if (ok) ok = io::replaceFile(path, png, io::everydayMode(), false, why);
    if (!ok) log("RENDER: cannot write '%s' (%s)", path.c_str(), why.c_str());
    return ok;
}

}  // namespace eng::render
