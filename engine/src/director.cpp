// The director: scene swaps, the frame step, the action list and point conversion.
#include "engine/director.h"

#include <algorithm>

#include "engine/action.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace eng {

// ---- View ------------------------------------------------------------------------------

std::unique_ptr<View> View::create(std::string name) { return std::make_unique<View>(std::move(name)); }

void View::setDesignResolutionSize(float w, float h, ResolutionPolicy) { design_ = {w, h}; }

// ---- ActionList -----------------------------------------------------------------------

namespace {
struct RunningAction {
    Node* target = nullptr;
    std::unique_ptr<Action> action;
    bool dead = false;
};
}  // namespace

struct ActionList::Impl {
    // Heap entries so a step that adds an action cannot move the one being stepped.
    std::vector<std::unique_ptr<RunningAction>> list;
    bool updating = false;
    void compact() {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const std::unique_ptr<RunningAction>& r) { return r->dead; }),
                   list.end());
    }
};

ActionList::ActionList() : impl_(std::make_unique<Impl>()) {}
ActionList::~ActionList() = default;

Action* ActionList::add(Node* target, std::unique_ptr<Action> a) {
    auto r = std::make_unique<RunningAction>();
    r->target = target;
    r->action = std::move(a);
    Action* raw = r->action.get();
    impl_->list.push_back(std::move(r));
    return raw;
}

void ActionList::removeAll(Node* target) {
    for (auto& r : impl_->list) {
        if (r->target == target) r->dead = true;
    }
    if (!impl_->updating) impl_->compact();
}

void ActionList::removeTagged(Node* target, int tag) {
    for (auto& r : impl_->list) {
        if (r->target == target && r->action->getTag() == tag) r->dead = true;
    }
    if (!impl_->updating) impl_->compact();
}

std::size_t ActionList::count(const Node* target) const {
    return static_cast<std::size_t>(
        std::count_if(impl_->list.begin(), impl_->list.end(),
                      [target](const auto& r) { return !r->dead && r->target == target; }));
}

std::size_t ActionList::size() const {
    return static_cast<std::size_t>(std::count_if(impl_->list.begin(), impl_->list.end(),
                                                  [](const auto& r) { return !r->dead; }));
}

void ActionList::update(float dt) {
    if (impl_->updating) return;
    impl_->updating = true;
    const std::size_t n = impl_->list.size();  // actions added now first step next frame
    for (std::size_t i = 0; i < n; ++i) {
        RunningAction& r = *impl_->list[i];
        if (r.dead) continue;
        if (r.action->step(dt)) r.dead = true;
    }
    impl_->updating = false;
    impl_->compact();
}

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
    scheduler_ = std::make_unique<Scheduler>();
    actions_ = std::make_unique<ActionList>();
    dispatcher_ = std::make_unique<EventDispatcher>();
    view_.reset();  // the platform or the application makes the window's view
    stats_ = false;
    animating_ = true;
    interval_ = 1.0f / 60;
    frames_ = 0;
    time_ = 0;
}

void Director::setView(std::unique_ptr<View> v) {
    if (v) view_ = std::move(v);
}

Size Director::getWinSize() const { return view_ ? view_->getDesignSize() : Size{768, 1024}; }

void Director::runWithScene(std::unique_ptr<Scene> s) { replaceScene(std::move(s)); }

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
    std::unique_ptr<Scene> old = std::move(running_);
    running_ = std::move(pending_);
    trace("scene", {{"screen", running_->screenName()}});
    old.reset();
}

bool Director::stepFrame() {
    if (!animating_) return false;
    ++frames_;
    time_ += static_cast<double>(interval_);
    swapScene();
    actions_->update(interval_);
    scheduler_->update(interval_);
    return true;
}

Vec2 Director::convertToGL(Vec2 v) const {
    const Size design = getWinSize();
    const float sx = view_ ? view_->getScaleX() : 1;
    const float sy = view_ ? view_->getScaleY() : 1;
    return {v.x / sx, design.height - v.y / sy};
}

Vec2 Director::convertToUI(Vec2 gl) const {
    const Size design = getWinSize();
    const float sx = view_ ? view_->getScaleX() : 1;
    const float sy = view_ ? view_->getScaleY() : 1;
    return {gl.x * sx, (design.height - gl.y) * sy};
}

}  // namespace eng
