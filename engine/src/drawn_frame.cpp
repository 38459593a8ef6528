// Where two frames differ. Lists of quads are compared in drawing order: the quads both
// frames start and end with alike are the same pixels, so only the bounds of the quads in
// between (as they were and as they are) can change, whatever lies above or below them.
#include <algorithm>
#include <cmath>

#include "render_scene.h"

namespace eng::render {

namespace {

// Rectangles that overlap or touch become one, so a pulsing button is drawn once a frame.
void merge(std::vector<SDL_Rect>& rects) {
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects.size() && !merged; ++i)
            for (size_t j = i + 1; j < rects.size() && !merged; ++j) {
                const SDL_Rect& a = rects[i];
                const SDL_Rect& b = rects[j];
                if (a.x > b.x + b.w || b.x > a.x + a.w || a.y > b.y + b.h || b.y > a.y + a.h)
                    continue;
                SDL_Rect u;
                SDL_UnionRect(&a, &b, &u);
                rects[i] = u;
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
}

}  // namespace

SDL_Rect itemBounds(const DrawItem& item) {
    if (item.axisAligned) return snappedRect(item);
    // Filtering reaches a pixel past the edges.
    const int left = static_cast<int>(std::floor(item.minX)) - 1;
    const int top = static_cast<int>(std::floor(item.minY)) - 1;
    return {left, top, static_cast<int>(std::ceil(item.maxX)) + 1 - left,
            static_cast<int>(std::ceil(item.maxY)) + 1 - top};
}

bool DrawnFrame::Quad::looksAs(const DrawItem& item) const {
    if (kind != item.kind || color != item.color || opacity != item.opacity) return false;
    if (kind != DrawKind::Text) return item.file && image == *item.file;
    return align == item.label->getHAlign() && edge == item.label->getEdge() &&
           text == item.label->getString() && font == item.label->getFontFile();
}

bool DrawnFrame::Quad::sameAs(const DrawItem& item) const {
    for (int k = 0; k < 4; ++k)
        if (!(corner[k] == item.corner[k])) return false;
    if (kind == DrawKind::Text && textPixels != item.textPixels) return false;
    return looksAs(item);
}

bool DrawnFrame::onlyNudged(const std::vector<DrawItem>& items, int w, int h, float slack) const {
    if (!known_ || w != w_ || h != h_ || items.size() != quads_.size()) return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!quads_[i].looksAs(items[i])) return false;
        for (int k = 0; k < 4; ++k)
            if (!(std::fabs(items[i].corner[k].x - quads_[i].corner[k].x) < slack &&
                  std::fabs(items[i].corner[k].y - quads_[i].corner[k].y) < slack))
                return false;
    }
    return true;
}

bool DrawnFrame::damage(const std::vector<DrawItem>& items, int w, int h,
                        std::vector<SDL_Rect>& out) const {
    const SDL_Rect whole{0, 0, w, h};
    if (!known_ || w != w_ || h != h_) {
        out.push_back(whole);
        return true;
    }
    size_t head = 0;
    while (head < items.size() && head < quads_.size() && quads_[head].sameAs(items[head])) ++head;
    if (head == items.size() && head == quads_.size()) return false;
    size_t tail = 0;
    while (tail < items.size() - head && tail < quads_.size() - head &&
           quads_[quads_.size() - 1 - tail].sameAs(items[items.size() - 1 - tail]))
        ++tail;
    std::vector<SDL_Rect> rects;
    auto add = [&](const SDL_Rect& r) {
        SDL_Rect shown;
        if (SDL_IntersectRect(&r, &whole, &shown)) rects.push_back(shown);
    };
    for (size_t i = head; i < quads_.size() - tail; ++i) add(quads_[i].bounds);
    for (size_t i = head; i < items.size() - tail; ++i) add(itemBounds(items[i]));
    if (rects.empty()) return false;  // what changed lies wholly off the output
    merge(rects);
    out.insert(out.end(), rects.begin(), rects.end());
    return true;
}

void DrawnFrame::remember(const std::vector<DrawItem>& items, int w, int h) {
    quads_.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        Quad& q = quads_[i];
        if (q.sameAs(item)) continue;  // most of a frame is as it was: keep its strings
        q.kind = item.kind;
        if (item.kind == DrawKind::Text) {
            q.image.clear();
            q.text = item.label->getString();
            q.font = item.label->getFontFile();
            q.align = item.label->getHAlign();
            q.edge = item.label->getEdge();
            q.textPixels = item.textPixels;
        } else {
            q.image = item.file ? *item.file : std::string();
            q.text.clear();
            q.font.clear();
        }
        for (int k = 0; k < 4; ++k) q.corner[k] = item.corner[k];
        q.color = item.color;
        q.opacity = item.opacity;
        q.bounds = itemBounds(item);
    }
    w_ = w;
    h_ = h;
    known_ = true;
}

}  // namespace eng::render
