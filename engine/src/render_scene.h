// What both renderer back-ends share: the walk of the scene into a list of quads in frame
// pixels, the decoded images (once per file), and the per-label text cache.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/label.h"
#include "engine/renderer.h"
#include "engine/types.h"

namespace eng {
class Node;
class Scene;
}  // namespace eng

namespace eng::render {

/// A cached value with the frame it was last drawn in.
template <class Value>
struct Used {
    Value value{};
    unsigned long long used = 0;
};

// Frames an unused cached copy survives, and how often the caches are swept.
constexpr unsigned long long kKeepFrames = 120;
constexpr unsigned long long kSweepEvery = 60;

/// An image file known to the back-ends. id is unique for the process and stays with the
/// file's pixels, so caches of scaled copies and textures can key on it. The decoded
/// pixels themselves may be let go between frames (see trimImages) and come back on use.
struct Image {
    std::string path;
    uint64_t id = 0;
    bool opaque = false;                     ///< every pixel has alpha 255
    int width = 0, height = 0;               ///< in pixels
    mutable SDL_Surface* surface = nullptr;  ///< ARGB8888 while decoded; use pixels()
    mutable unsigned long long lastUse = 0;
};

/// The image of a bare asset name, decoded once; nullptr (and one log line) when unreadable.
const Image* loadImage(const std::string& file);
/// The next loadImage() of a file that was missing looks for it again (forgetMissingImages).
void forgetMissingImages();
/// The image an item draws from: its file, or that file's sharper copy (files.h) when the
/// item's quad is larger than the plain file and there is one.
const Image* imageFor(const struct DrawItem& item);
/// imageFor() without loading anything now (nullptr when not loaded before).
const Image* loadedImageFor(const struct DrawItem& item);
/// The image of file if it was loaded before, without loading it now (nullptr otherwise):
/// for a look ahead in a frame that must not decode what its drawing has not reached.
const Image* loadedImage(const std::string& file);
/// The decoded pixels of image, decoding the file again if they were let go; nullptr when
/// the file can no longer be read.
SDL_Surface* pixels(const Image& image);
/// Called once a back-end has made its own copy of image's pixels: a large image's decoded
/// pixels are let go at once (they come back if another size is asked for).
void doneWithPixels(const Image& image);
/// Ends a frame for the image cache: while decoded pixels exceed the cache's budget, lets go
/// of those not used in this frame, least recently used first.
void trimImages();
/// The magenta and black checker drawn for images that cannot be read.
const Image& placeholderImage();
/// A fresh id for a surface made on the fly (label text).
uint64_t newImageId();

enum class DrawKind { Image, Placeholder, Text };

/// One quad to draw: the node's content rectangle mapped into frame pixels.
struct DrawItem {
    DrawKind kind = DrawKind::Image;
    const std::string* file = nullptr;  ///< Image: the file, owned by the node
    const Label* label = nullptr;       ///< Text
    int textPixels = 0;                 ///< Text: font size in frame pixels
    /// Content space to frame pixels (origin top-left, y down).
    Affine toPixels;
    Size content;
    /// Image corners in frame pixels: top-left, top-right, bottom-right, bottom-left.
    Vec2 corner[4];
    /// The smallest and largest x and y of the corners.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    Color3B color;
    uint8_t opacity = 255;
    /// No rotation, skew or mirroring: the quad is an upright rectangle.
    bool axisAligned = true;
    /// The quad's width and height in frame pixels.
    float pixelsWide = 0, pixelsHigh = 0;
};

/// Appends the visible drawable nodes of root (a scene, or any tree in design points) in
/// drawing order, mapped into a frame of frameW x frameH pixels with the view's exact-fit
/// scale. Skips nodes wholly outside the frame and fully transparent ones.
void collectDrawItems(const Node* root, int frameW, int frameH, std::vector<DrawItem>& out);
/// The same for a frame that is the rectangle frame of a larger output (a window with bars):
/// the items are in output pixels, and nodes wholly outside frame are skipped.
void collectDrawItems(const Node* root, const SDL_Rect& frame, std::vector<DrawItem>& out);
/// Appends the items of a tree laid out in output pixels (origin bottom-left, y up) rather
/// than in design points: the window's own overlays, which the exact-fit stretch must not
/// distort.
void collectOverlayItems(const Node* root, int outputW, int outputH, std::vector<DrawItem>& out);

/// The running view's clear colour (black without a view).
Color3B clearColor();

/// Pixel bounds of an axis-aligned item, snapped so that neighbouring quads meet exactly.
SDL_Rect snappedRect(const DrawItem& item);

/// The scene's rectangle in an output of w x h pixels: asked when it is not empty and lies
/// inside the output, else the whole output.
SDL_Rect sceneRectWithin(const SDL_Rect& asked, int w, int h);

/// Pixel bounds of any item: every pixel its quad may touch, rotated or not.
SDL_Rect itemBounds(const DrawItem& item);

/// What a frame drew, kept by value (its nodes may be gone by the next frame), so that the
/// next frame can tell where it differs: the window then redraws and shows only there.
class DrawnFrame {
public:
    /// Appends to damage the rectangles (output pixels) outside which drawing items would
    /// give the same pixels as the remembered frame, and returns whether there are any.
    /// Every pixel of an output of w x h differs when nothing is remembered.
    bool damage(const std::vector<DrawItem>& items, int w, int h, std::vector<SDL_Rect>& out) const;
    /// Whether items are the remembered frame's quads, in order, with the same looks (image
    /// or text, colour, opacity), each corner less than slack output pixels from where it
    /// was: a change that a frame later is none the worse for showing.
    bool onlyNudged(const std::vector<DrawItem>& items, int w, int h, float slack) const;
    void remember(const std::vector<DrawItem>& items, int w, int h);
    void forget() { known_ = false; }

private:
    struct Quad {
        DrawKind kind = DrawKind::Image;
        std::string image;  // Image and Placeholder
        std::string text, font;
        TextHAlign align = TextHAlign::Center;
        float edge = 0;
        int textPixels = 0;
        Vec2 corner[4];
        Color3B color;
        uint8_t opacity = 255;
        SDL_Rect bounds{0, 0, 0, 0};
        bool sameAs(const DrawItem& item) const;
        // The same but for where it lies (corners, and the text's size that follows them).
        bool looksAs(const DrawItem& item) const;
    };
    std::vector<Quad> quads_;
    int w_ = 0, h_ = 0;
    bool known_ = false;
};

/// The frame (32-bit) as the bytes of a PNG file: the one place pixels become PNG bytes.
bool encodePng(SDL_Surface* frame, std::string& png);
/// Writes frame as a PNG at path (see file_io.h's mayWriteAt and replaceFile for where it
/// may go and how); false and one log line when it cannot.
bool savePngFile(SDL_Surface* frame, const std::string& path);

/// Per-label resources, remade only when the label's revision or pixel size moves, and
/// dropped when their label has not been drawn for a while.
template <class Resource>
class LabelCache {
public:
    struct Entry {
        unsigned revision = 0;
        int pixels = 0;
        std::string text;
        std::string font;
        TextHAlign align = TextHAlign::Center;
        float edge = 0;
        Resource resource{};
        uint64_t id = 0;
        unsigned long long used = 0;
    };

    /// The entry for label at pixels; make(label, pixels) builds a resource when needed,
    /// release(resource) frees a replaced one. With keepDown below 1 a resource made at a
    /// larger size serves down to keepDown of it (a back-end that scales its textures as it
    /// draws them need not remake a pulsing caption every frame).
    template <class Make, class Release>
    Entry& get(const Label* label, int pixels, unsigned long long frame, Make make, Release release,
               float keepDown = 1.0f) {
        Entry& e = entries_[label];
        const bool sizeServes = pixels == e.pixels ||
                                (pixels < e.pixels && static_cast<float>(pixels) >=
                                                          keepDown * static_cast<float>(e.pixels));
        // A new label may reuse a dead one's address, so the text is compared as well.
        if (e.id == 0 || e.revision != label->revision() || !sizeServes ||
            e.text != label->getString() || e.font != label->getFontFile() ||
            e.align != label->getHAlign() || e.edge != label->getEdge()) {
            if (e.id != 0) release(e.resource);
            e.revision = label->revision();
            e.pixels = pixels;
            e.text = label->getString();
            e.font = label->getFontFile();
            e.align = label->getHAlign();
            e.edge = label->getEdge();
            e.resource = make(label, pixels);
            e.id = newImageId();
        }
        e.used = frame;
        return e;
    }

    /// Frees the entries not used since frame - keep.
    template <class Release>
    void sweep(unsigned long long frame, unsigned long long keep, Release release) {
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.used + keep < frame) {
                release(it->second.resource);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
    }

    template <class Release>
    void clear(Release release) {
        for (auto& entry : entries_) release(entry.second.resource);
        entries_.clear();
    }

private:
    std::unordered_map<const Label*, Entry> entries_;
};

/// The accelerated back-end over any SDL renderer: window is presented after each frame
/// when given; without one (tests) the frame stays in the renderer's target texture.
/// Takes ownership of renderer when owns is true.
std::unique_ptr<Renderer> createGeometryRenderer(SDL_Renderer* renderer, SDL_Window* window,
                                                 bool owns, int w, int h);

/// The software back-end drawing into window's surface (its size follows the window) and
/// showing it after each frame.
std::unique_ptr<Renderer> createWindowSurfaceRenderer(SDL_Window* window);

}  // namespace eng::render
