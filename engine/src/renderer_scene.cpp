// The scene walk shared by the renderer back-ends, and the decoded-image cache.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/director.h"
#include "engine/files.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/menu.h"
#include "engine/scene.h"
#include "engine/sprite.h"
#include "image_file.h"
#include "render_scene.h"

namespace eng::render {
namespace {

// Decoded pixels kept beyond this are let go at the end of a frame: a screen may show several
// images larger than the frame that are not needed once their scaled copies exist.
constexpr size_t kDecodedBudgetBytes = 4u << 20;
// Decoded images at least this large are let go as soon as a copy of them exists.
constexpr size_t kLargeImageBytes = 1u << 20;

struct ImageCache {
    ~ImageCache() {
        for (auto& entry : byPath) SDL_FreeSurface(entry.second.surface);
    }
    std::string root;  // asset folder the names were resolved under
    std::map<std::string, const Image*> byName;
    std::map<std::string, Image> byPath;
    std::set<std::string> warned;
    size_t decodedBytes = 0;
    unsigned long long frame = 1;
};

ImageCache& imageCache() {
    static ImageCache cache;
    return cache;
}

size_t bytesOf(const SDL_Surface* s) {
    return static_cast<size_t>(s->pitch) * static_cast<size_t>(s->h);
}

bool allOpaque(const SDL_Surface* s) {
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                            y * s->pitch);
        for (int x = 0; x < s->w; ++x)
            if ((row[x] >> 24) != 0xFF) return false;
    }
    return true;
}

SDL_Surface* decodeFile(const std::string& path) {
    // The size is checked in the very file that is then decoded: one swapped in between
    // cannot bring a picture of 65535 x 65535 pixels past the limit.
    Size size;
    std::string why;
    std::FILE* f = image::openPng(path, size, why);
    if (!f) return nullptr;
    SDL_RWops* rw = SDL_RWFromFP(f, SDL_TRUE);
    if (!rw) {
        std::fclose(f);
        return nullptr;
    }
    SDL_Surface* raw = IMG_LoadTyped_RW(rw, 1, "PNG");
    if (!raw) return nullptr;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return s;
}

const Image* decode(const std::string& path) {
    ImageCache& cache = imageCache();
    auto found = cache.byPath.find(path);
    if (found != cache.byPath.end()) return found->second.id ? &found->second : nullptr;
    Image& image = cache.byPath[path];
    SDL_Surface* s = decodeFile(path);
    if (!s) return nullptr;
    image.path = path;
    image.id = newImageId();
    image.opaque = allOpaque(s);
    image.width = s->w;
    image.height = s->h;
    image.surface = s;
    image.lastUse = cache.frame;
    cache.decodedBytes += bytesOf(s);
    return &image;
}

// What a button menu passes on to the nodes under it: it is only a holder of its items, so
// its colour and opacity are theirs when drawn. Every other node's apply to itself alone.
struct Tint {
    Color3B color = colors::kWhite;
    uint8_t opacity = 255;
};

uint8_t times(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a * b + 127) / 255); }

Tint passedOn(const Node* node, const Tint& inherited) {
    if (!dynamic_cast<const Menu*>(node)) return inherited;
    const Color3B c = node->getColor();
    return {{times(inherited.color.r, c.r), times(inherited.color.g, c.g),
             times(inherited.color.b, c.b)},
            times(inherited.opacity, node->getOpacity())};
}

void emit(const Node* node, const Affine& m, const Tint& tint, const SDL_Rect& frame,
          std::vector<DrawItem>& out) {
    const uint8_t opacity = times(node->getOpacity(), tint.opacity);
    if (opacity == 0) return;
    DrawItem item;
    if (const auto* sprite = dynamic_cast<const Sprite*>(node)) {
        item.kind = sprite->isImageValid() ? DrawKind::Image : DrawKind::Placeholder;
        item.file = &sprite->getImage();
    } else if (const auto* button = dynamic_cast<const ImageButton*>(node)) {
        item.kind = DrawKind::Image;
        item.file = &button->currentImage();
    } else if (const auto* label = dynamic_cast<const Label*>(node)) {
        if (label->getString().empty()) return;
        item.kind = DrawKind::Text;
        item.label = label;
        // Text is made at the size it shows, so it stays sharp on any frame.
        const float px = label->getFontSize() * std::sqrt(m.c * m.c + m.d * m.d);
        item.textPixels = px >= 1 ? static_cast<int>(std::lround(std::min(px, 1024.0f))) : 1;
    } else {
        return;  // scenes, layers and menus draw nothing themselves
    }
    item.content = node->getContentSize();
    if (item.content.width <= 0 || item.content.height <= 0) return;
    item.toPixels = m;
    const float w = item.content.width, h = item.content.height;
    item.corner[0] = m.apply({0, h});
    item.corner[1] = m.apply({w, h});
    item.corner[2] = m.apply({w, 0});
    item.corner[3] = m.apply({0, 0});
    float minX = item.corner[0].x, maxX = minX, minY = item.corner[0].y, maxY = minY;
    for (const Vec2& p : item.corner) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    if (maxX <= static_cast<float>(frame.x) || maxY <= static_cast<float>(frame.y) ||
        minX >= static_cast<float>(frame.x + frame.w) ||
        minY >= static_cast<float>(frame.y + frame.h))
        return;
    if (maxX - minX < 0.5f || maxY - minY < 0.5f)
        return;  // scaled to nothing (a label before its pop-in)
    item.minX = minX;
    item.minY = minY;
    item.maxX = maxX;
    item.maxY = maxY;
    const float eps = 1e-4f * (std::fabs(m.a) + std::fabs(m.d));
    item.axisAligned = std::fabs(m.b) <= eps && std::fabs(m.c) <= eps && m.a > 0 && m.d < 0;
    const Color3B own = node->getColor();
    item.pixelsWide =
        std::hypot(item.corner[1].x - item.corner[0].x, item.corner[1].y - item.corner[0].y);
    item.pixelsHigh =
        std::hypot(item.corner[2].x - item.corner[1].x, item.corner[2].y - item.corner[1].y);
    item.color = {times(own.r, tint.color.r), times(own.g, tint.color.g),
                  times(own.b, tint.color.b)};
    item.opacity = opacity;
    out.push_back(item);
}

void visit(const Node* node, const Affine& parent, const Tint& inherited, const SDL_Rect& frame,
           std::vector<DrawItem>& out) {
    if (!node->isVisible()) return;
    const Affine m = parent * node->nodeToParentTransform();
    const Tint below = passedOn(node, inherited);
    node->inDrawingOrder([&](const Node* child) { visit(child, m, below, frame, out); },
                         [&] { emit(node, m, inherited, frame, out); });
}

}  // namespace

uint64_t newImageId() {
    static uint64_t next = 1;
    return ++next;
}

const Image* loadImage(const std::string& file) {
    ImageCache& cache = imageCache();
    const std::string& root = FileUtils::instance().assetRoot();
    if (root != cache.root) {
        cache.root = root;
        cache.byName.clear();
    }
    auto found = cache.byName.find(file);
    if (found != cache.byName.end()) return found->second;
    const std::string path = FileUtils::instance().fullPathFor(file);
    const Image* image = path.empty() ? nullptr : decode(path);
    if (!image && cache.warned.insert(file).second)
        log("RENDER: cannot load image '%s'", file.c_str());
    cache.byName.emplace(file, image);
    return image;
}

void forgetMissingImages() {
    ImageCache& cache = imageCache();
    for (auto it = cache.byName.begin(); it != cache.byName.end();)
        it = it->second ? std::next(it) : cache.byName.erase(it);
    for (auto it = cache.byPath.begin(); it != cache.byPath.end();)
        it = it->second.id ? std::next(it) : cache.byPath.erase(it);
}

namespace {

// The sharper copy of file, decoded once; nullptr when there is none.
const Image* loadSharper(const std::string& file) {
    ImageCache& cache = imageCache();
    const std::string key = "\x01sharper:" + file;  // apart from every plain name
    auto found = cache.byName.find(key);
    if (found != cache.byName.end()) return found->second;
    const std::string path = FileUtils::instance().sharperPathFor(file);
    const Image* image = path.empty() ? nullptr : decode(path);
    cache.byName.emplace(key, image);
    return image;
}

bool wantsSharper(const Image& plain, const DrawItem& item) {
    // A little slack, so a picture shown at its own size never swaps files.
    return item.pixelsWide > static_cast<float>(plain.width) * 1.02f ||
           item.pixelsHigh > static_cast<float>(plain.height) * 1.02f;
}

}  // namespace

const Image* imageFor(const DrawItem& item) {
    const Image* plain = loadImage(*item.file);
    if (!plain || !wantsSharper(*plain, item)) return plain;
    const Image* sharp = loadSharper(*item.file);
    return sharp ? sharp : plain;
}

const Image* loadedImageFor(const DrawItem& item) {
    const Image* plain = loadedImage(*item.file);
    if (!plain || !wantsSharper(*plain, item)) return plain;
    const Image* sharp = loadedImage("\x01sharper:" + *item.file);
    return sharp ? sharp : plain;
}

const Image* loadedImage(const std::string& file) {
    const ImageCache& cache = imageCache();
    if (FileUtils::instance().assetRoot() != cache.root) return nullptr;
    auto found = cache.byName.find(file);
    return found != cache.byName.end() ? found->second : nullptr;
}

SDL_Surface* pixels(const Image& image) {
    ImageCache& cache = imageCache();
    image.lastUse = cache.frame;
    if (!image.surface && !image.path.empty()) {
        image.surface = decodeFile(image.path);
        if (image.surface) cache.decodedBytes += bytesOf(image.surface);
    }
    return image.surface;
}

void doneWithPixels(const Image& image) {
    if (!image.surface || image.path.empty() || bytesOf(image.surface) < kLargeImageBytes) return;
    imageCache().decodedBytes -= bytesOf(image.surface);
    SDL_FreeSurface(image.surface);
    image.surface = nullptr;
}

void trimImages() {
    ImageCache& cache = imageCache();
    if (cache.decodedBytes > kDecodedBudgetBytes) {
        std::vector<Image*> idle;
        for (auto& entry : cache.byPath)
            if (entry.second.surface && entry.second.lastUse < cache.frame)
                idle.push_back(&entry.second);
        std::sort(idle.begin(), idle.end(),
                  [](const Image* a, const Image* b) { return a->lastUse < b->lastUse; });
        for (Image* image : idle) {
            if (cache.decodedBytes <= kDecodedBudgetBytes) break;
            cache.decodedBytes -= bytesOf(image->surface);
            SDL_FreeSurface(image->surface);
            image->surface = nullptr;
        }
    }
    ++cache.frame;
}

const Image& placeholderImage() {
    static Image image = [] {
        Image im;
        const int size = static_cast<int>(Sprite::kPlaceholderSize.width);
        im.surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
        const int check = 8;
        for (int y = 0; y < size; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(im.surface->pixels) +
                                                    y * im.surface->pitch);
            for (int x = 0; x < size; ++x)
                row[x] = ((x / check + y / check) % 2) ? 0xFF000000u : 0xFFFF00FFu;
        }
        im.id = newImageId();
        im.opaque = true;
        return im;
    }();
    return image;
}

void collectDrawItems(const Node* root, int frameW, int frameH, std::vector<DrawItem>& out) {
    collectDrawItems(root, SDL_Rect{0, 0, frameW, frameH}, out);
}

void collectDrawItems(const Node* root, const SDL_Rect& frame, std::vector<DrawItem>& out) {
    if (!root) return;
    // Without a view the frame shows design points unscaled.
    Size design(static_cast<float>(frame.w), static_cast<float>(frame.h));
    if (const View* view = Director::instance().getView()) design = view->getDesignSize();
    // Design points (y up) to frame pixels (y down), each axis stretched on its own.
    Affine toFrame;
    toFrame.a = design.width > 0 ? static_cast<float>(frame.w) / design.width : 1;
    toFrame.d = design.height > 0 ? -static_cast<float>(frame.h) / design.height : -1;
    toFrame.tx = static_cast<float>(frame.x);
    toFrame.ty = static_cast<float>(frame.y + frame.h);
    visit(root, toFrame, Tint{}, frame, out);
}

void collectOverlayItems(const Node* root, int outputW, int outputH, std::vector<DrawItem>& out) {
    if (!root) return;
    Affine toOutput;  // output pixels, y up, to output pixels, y down
    toOutput.d = -1;
    toOutput.ty = static_cast<float>(outputH);
    visit(root, toOutput, Tint{}, SDL_Rect{0, 0, outputW, outputH}, out);
}

SDL_Rect sceneRectWithin(const SDL_Rect& asked, int w, int h) {
    if (asked.w <= 0 || asked.h <= 0 || asked.x < 0 || asked.y < 0 || asked.w > w - asked.x ||
        asked.h > h - asked.y)
        return {0, 0, w, h};
    return asked;
}

Color3B clearColor() {
    const View* view = Director::instance().getView();
    return view ? view->getClearColor() : colors::kBlack;
}

namespace {
// A pixel edge from a coordinate that may lie anywhere (a node scaled a billion times):
// far past the frame is as good as far enough, and keeps a difference of two edges, and
// the sums a blit makes of them, inside an int.
int snapEdge(float v) {
    constexpr double kFar = 1 << 28;
    const double d = std::isnan(v) ? 0.0 : std::clamp(static_cast<double>(v), -kFar, kFar);
    return static_cast<int>(std::lround(d));
}
}  // namespace

SDL_Rect snappedRect(const DrawItem& item) {
    const int left = snapEdge(item.corner[0].x);
    const int top = snapEdge(item.corner[0].y);
    const int right = snapEdge(item.corner[2].x);
    const int bottom = snapEdge(item.corner[2].y);
    return {left, top, right - left, bottom - top};
}

}  // namespace eng::render
