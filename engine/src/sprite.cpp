// Sprites. Image sizes come from the PNG header alone, so layout works without a renderer.
#include "engine/sprite.h"

#include <cstdio>
#include <map>
#include <set>

#include "engine/files.h"
#include "engine/log.h"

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

// A PNG starts with its 8-byte signature, then the IHDR chunk holding width and height.
bool readPngSize(const std::string& path, Size& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    unsigned char h[24];
    const std::size_t n = std::fread(h, 1, sizeof h, f);
    std::fclose(f);
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n != sizeof h) return false;
    for (int i = 0; i < 8; ++i) {
        if (h[i] != kSignature[i]) return false;
    }
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    const uint32_t w = bigEndian32(h + 16);
    const uint32_t ht = bigEndian32(h + 20);
    if (w == 0 || ht == 0 || w > 0x7fffffffu || ht > 0x7fffffffu) return false;
    out = {static_cast<float>(w), static_cast<float>(ht)};
    return true;
}

}  // namespace

bool imageSize(const std::string& file, Size& out) {
    const std::string path = FileUtils::instance().fullPathFor(file);
    // A missing file is remembered under the folder it was missing from.
    const std::string key = path.empty() ? FileUtils::instance().assetRoot() + "/?" + file : path;
    auto& cache = sizeCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        CachedSize c;
        if (!path.empty()) c.ok = readPngSize(path, c.size);
        if (!c.ok) log("IMAGE: cannot load '%s'", file.c_str());
        it = cache.emplace(key, c).first;
    }
    out = it->second.ok ? it->second.size : Size{0, 0};
    return it->second.ok;
}

std::unique_ptr<Sprite> Sprite::create(const std::string& file) { return std::make_unique<Sprite>(file); }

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
