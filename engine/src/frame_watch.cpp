/*
 * Tells whether the scene and overlay would draw differently from the last frame reported as
 * changed, by collecting their draw items afresh and comparing them with that remembered frame.
 */
#include "engine/frame_watch.h"

#include <SDL.h>

#include <vector>

#include "engine/scene.h"
#include "render_scene.h"

namespace eng {

struct FrameWatch::Impl {
    std::vector<render::DrawItem> items;  // this call's, reused
    std::vector<SDL_Rect> damage;
    render::DrawnFrame last;
    bool waited = false;  // the last call let a small move wait
};

FrameWatch::FrameWatch() : impl_(std::make_unique<Impl>()) {}
FrameWatch::~FrameWatch() = default;

bool FrameWatch::changed(const Scene* scene, const Node* overlay, int x, int y, int w, int h,
                         int outputW, int outputH) {
    Impl& m = *impl_;
    m.items.clear();
    m.damage.clear();
    render::collectDrawItems(scene, render::sceneRectWithin({x, y, w, h}, outputW, outputH),
                             m.items);
    render::collectOverlayItems(overlay, outputW, outputH, m.items);
    if (!m.last.damage(m.items, outputW, outputH, m.damage)) {
        m.waited = false;
        return false;
    }
    // With slack set, a nudge waits one call: the first returns false, and a second in a row that
    // still differs returns true.
    if (slack_ > 0 && !m.waited && m.last.onlyNudged(m.items, outputW, outputH, slack_)) {
        m.waited = true;
        return false;
    }
    m.waited = false;
    // Skipped when a nudge waits, so the next call still measures from the last reported frame.
    m.last.remember(m.items, outputW, outputH);
    return true;
}

void FrameWatch::forget() { impl_->last.forget(); }

}  // namespace eng
