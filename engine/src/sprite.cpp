// Sprites. Image sizes come from the PNG header alone, so layout works without a renderer.
#include "engine/sprite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "engine/files.h"
#include "engine/log.h"
#include "image_file.h"
#include "render_scene.h"

namespace eng {

namespace {

struct CachedSize {
    bool ok = false;
    Size size;
};

// Keyed by where the file was looked for, so a changed asset root does not reuse another
// folder's answer.
std::map<std::string, CachedSize>& sizeCache() {
    static std::map<std::string, CachedSize> c;
    return c;
}

uint32_t bigEndian32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool readPngSize(const std::string& path, Size& out, std::string& why) {
    std::FILE* f = image::openPng(path, out, why);
    if (f) std::fclose(f);
    return f != nullptr;
}

// Inflates the image data of the PNG f (positioned after its header chunk) without keeping
// it, and says whether it stays within limit bytes; stops as soon as it goes past.
bool inflatesWithin(std::FILE* f, uint64_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    unsigned char in[16384], out[65536];
    uint64_t total = 0;
    bool within = true, done = false;
    unsigned char head[8];
    while (within && !done && std::fread(head, 1, 8, f) == 8) {
        uint32_t length = bigEndian32(head);
        if (std::memcmp(head + 4, "IEND", 4) == 0) break;
        if (std::memcmp(head + 4, "IDAT", 4) != 0) {
            if (std::fseek(f, static_cast<long>(length) + 4, SEEK_CUR) != 0) break;
            continue;
        }
        while (length > 0 && within && !done) {
            const std::size_t want = std::min<std::size_t>(length, sizeof in);
            const std::size_t got = std::fread(in, 1, want, f);
            if (got == 0) break;
            length -= static_cast<uint32_t>(got);
            z.next_in = in;
            z.avail_in = static_cast<uInt>(got);
            while (z.avail_in > 0 && within && !done) {
                z.next_out = out;
                z.avail_out = sizeof out;
                const int status = inflate(&z, Z_NO_FLUSH);
                total += sizeof out - z.avail_out;
                within = total <= limit;
                done = status != Z_OK;  // the end of the stream, or data the decoder refuses
            }
        }
        if (length > 0 && std::fseek(f, static_cast<long>(length), SEEK_CUR) != 0) break;
        if (std::fseek(f, 4, SEEK_CUR) != 0) break;  // the chunk's checksum
    }
    inflateEnd(&z);
    return within;
}

// The most bytes the image data of a w x h PNG of this colour type and bit depth inflates
// to: its rows' bytes, a filter byte a row, and for an interlaced one, the seven passes'
// filter bytes and part-filled bytes.
uint64_t inflatedLimit(uint32_t w, uint32_t h, unsigned bitDepth, unsigned colourType) {
    unsigned channels = 4;
    switch (colourType) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        default:
            break;
    }
    const uint64_t rowBytes = (uint64_t(w) * channels * std::max(bitDepth, 1u) + 7) / 8;
    return uint64_t(h) * (rowBytes + 1) + 7 * 2 * (uint64_t(h) + 8) + 4096;
}

// Files whose data was found to inflate within their size, as they were then: the size
// query and the decoder open the same file, and it need not be inflated twice to be sure.
using FileVersion = std::tuple<dev_t, ino_t, off_t, time_t, long>;

std::set<FileVersion>& checkedFiles() {
    static std::set<FileVersion> s;
    return s;
}

FileVersion versionOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool inflationChecked(const struct stat& st) { return checkedFiles().count(versionOf(st)) != 0; }

void noteInflationChecked(const struct stat& st) { checkedFiles().insert(versionOf(st)); }

}  // namespace

namespace image {

// A PNG starts with its 8-byte signature, then the IHDR chunk holding width and height.
std::FILE* openPng(const std::string& path, Size& size, std::string& why) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = fd < 0 ? std::strerror(errno) : "not a regular file";
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    unsigned char h[29];
    const std::size_t n = std::fread(h, 1, sizeof h, f);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const uint32_t w = n == sizeof h ? bigEndian32(h + 16) : 0;
    const uint32_t ht = n == sizeof h ? bigEndian32(h + 20) : 0;
    if (n != sizeof h || std::memcmp(h, kSignature, 8) != 0 ||
        std::memcmp(h + 12, "IHDR", 4) != 0 || w == 0 || ht == 0) {
        why = "not a PNG file";
    } else if (w > kMaxSide || ht > kMaxSide || uint64_t(w) * ht > kMaxPixels) {
        why = std::to_string(w) + "x" + std::to_string(ht) + " pixels, more than the " +
              std::to_string(kMaxSide) + " a side and " + std::to_string(kMaxPixels) +
              " in all an image may have";
    } else if (static_cast<uint64_t>(st.st_size) > kMaxFileBytes) {
        why = std::to_string(st.st_size) + " bytes, more than the " +
              std::to_string(kMaxFileBytes) + " a PNG file may have";
    } else if (!inflationChecked(st) && (std::fseek(f, 33, SEEK_SET) != 0 ||
                                         !inflatesWithin(f, inflatedLimit(w, ht, h[24], h[25])))) {
        why = std::to_string(w) + "x" + std::to_string(ht) +
              " pixels whose data inflates to more than such a picture holds";
    } else {
        noteInflationChecked(st);
        size = {static_cast<float>(w), static_cast<float>(ht)};
        std::rewind(f);
        return f;
    }
    std::fclose(f);
    return nullptr;
}

}  // namespace image

bool imageSize(const std::string& file, Size& out) {
    const std::string path = FileUtils::instance().fullPathFor(file);
    // A missing file is remembered under the folder it was missing from.
    const std::string key = path.empty() ? FileUtils::instance().assetRoot() + "/?" + file : path;
    auto& cache = sizeCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        CachedSize c;
        std::string why = "no such file";
        if (!path.empty()) c.ok = readPngSize(path, c.size, why);
        if (!c.ok) log("IMAGE: cannot load '%s': %s", file.c_str(), why.c_str());
        it = cache.emplace(key, c).first;
    }
    out = it->second.ok ? it->second.size : Size{0, 0};
    return it->second.ok;
}

// Sizes need nothing forgotten: a miss is kept under the name, a found file under its path.
void forgetMissingImages() { render::forgetMissingImages(); }

std::unique_ptr<Sprite> Sprite::create(const std::string& file) {
    return std::make_unique<Sprite>(file);
}

Sprite::Sprite(const std::string& file) {
    setAnchorPoint({0.5f, 0.5f});
    setImage(file);
}

void Sprite::setImage(const std::string& file) {
    image_ = file;
    Size s;
    valid_ = imageSize(file, s);
    setContentSize(valid_ ? s : kPlaceholderSize);
}

}  // namespace eng
