// The director: scene swaps, the frame step and point conversion.
#include "engine/director.h"

#include "engine/assert.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace eng {

// ---- View ------------------------------------------------------------------------------

std::unique_ptr<View> View::create(std::string name) {
    return std::make_unique<View>(std::move(name));
}

void View::setDesignResolutionSize(float w, float h, ResolutionPolicy) { design_ = {w, h}; }

// ---- Director -------------------------------------------------------------------------

Director& Director::instance() {
    // Never destroyed: nodes that die during static destruction still find their lists.
    static Director* d = new Director();
    return *d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionList>()),
      dispatcher_(std::make_unique<EventDispatcher>()) {}

void Director::reset() {
    // Scenes first: their nodes unregister from the lists that still exist.
    pending_.reset();
    running_.reset();
    // The old lists are destroyed here, so a reference to one taken before the reset must not be
    // used after it.
    scheduler_ = std::make_unique<Scheduler>();
    actions_ = std::make_unique<ActionList>();
    dispatcher_ = std::make_unique<EventDispatcher>();
    view_.reset();  // the platform or the application makes the window's view
    animating_ = true;
    interval_ = 1.0f / 60;
    frames_ = 0;
    time_ = 0;
}

void Director::setView(std::unique_ptr<View> v) {
    ENG_ASSERT(v && "the platform and the application make a view before they set it");
    view_ = std::move(v);
}

// Without a view the size is zero by zero.
Size Director::getWinSize() const { return view_ ? view_->getDesignSize() : Size{}; }

void Director::runWithScene(std::unique_ptr<Scene> s) { replaceScene(std::move(s)); }

// Only stores the scene; the swap waits for the next stepFrame, so a scene may replace itself from
// its own callback. A second call before that frame destroys the first pending scene, which then
// never runs.
void Director::replaceScene(std::unique_ptr<Scene> s) {
    if (!s) {
        log("DIRECTOR: no scene to show (its build failed); the current one stays");
        return;
    }
    pending_ = std::move(s);
}

void Director::stopAnimation() {
    animating_ = false;
    trace("director", {{"op", std::string("stop_animation")}});
}

void Director::startAnimation() {
    animating_ = true;
    trace("director", {{"op", std::string("start_animation")}});
}

void Director::swapScene() {
    if (!pending_) return;
    // The old scene is held until the new one is in running_, so code run by its destruction
    // already finds the new scene in place.
    std::unique_ptr<Scene> old = std::move(running_);
    running_ = std::move(pending_);
    trace("scene", {{"screen", running_->screenName()}});
    old.reset();
}

// While animation is stopped nothing advances, and a pending scene waits too. Otherwise the swap
// comes first, so the new scene gets this frame's updates, and actions run before scheduled
// callbacks, which see their results. Time grows by the fixed interval, not by a clock: 60 steps
// at 1/60 make about one second.
bool Director::stepFrame() {
    if (!animating_) return false;
    ++frames_;
    time_ += static_cast<double>(interval_);
    swapScene();
    actions_->update(interval_);
    scheduler_->update(interval_);
    return true;
}

// Undoes the view scale, then flips y. With design height 480 and both scales 2, (100, 200)
// becomes (50, 480 - 100) = (50, 380).
Vec2 Director::convertToGL(Vec2 v) const {
    const Size design = getWinSize();
    const float sx = view_ ? view_->getScaleX() : 1;
    const float sy = view_ ? view_->getScaleY() : 1;
    return {v.x / sx, design.height - v.y / sy};
}

// The inverse of convertToGL: it flips y before scaling, so (50, 380) in the same view gives back
// (100, 200).
Vec2 Director::convertToUI(Vec2 gl) const {
    const Size design = getWinSize();
    const float sx = view_ ? view_->getScaleX() : 1;
    const float sy = view_ ? view_->getScaleY() : 1;
    return {gl.x * sx, (design.height - gl.y) * sy};
}

}  // namespace eng
