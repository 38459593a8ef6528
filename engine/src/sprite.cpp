// Sprites. Image sizes come from the PNG header alone, so layout works without a renderer.
#include "engine/sprite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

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
    unsigned char h[24];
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
    } else {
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
