// Touch and key delivery. Listeners are ordered at each touch-down by where their owners
// are drawn in the running scene, topmost first. Records are shared so that a listener
// removed (or its owner destroyed) while an event is being delivered stays alive until the
// delivery ends, and is skipped from then on.
#include "engine/input.h"

#include <algorithm>
#include <unordered_map>

#include "deferred_list.h"
#include "engine/director.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"

namespace eng {

namespace {

struct TouchRecord {
    Node* owner = nullptr;
    TouchListener listener;
    bool dead = false;
};

struct KeyRecord {
    Node* owner = nullptr;
    KeyListener listener;
    bool dead = false;
};

void numberInDrawingOrder(const Node* n, std::unordered_map<const Node*, std::size_t>& order) {
    n->inDrawingOrder([&](const Node* child) { numberInDrawingOrder(child, order); },
                      [&] { order.emplace(n, order.size()); });
}

// Records whose owners are in the running scene, topmost owner first; among listeners of
// one node, the earlier added comes first.
template <class Record>
std::vector<std::shared_ptr<Record>> inDrawingOrder(const DeferredList<std::shared_ptr<Record>>& all) {
    std::vector<std::shared_ptr<Record>> out;
    const Scene* scene = Director::instance().getRunningScene();
    if (!scene) return out;
    std::unordered_map<const Node*, std::size_t> order;
    numberInDrawingOrder(scene, order);
    std::vector<std::pair<std::size_t, std::shared_ptr<Record>>> ranked;
    for (const auto& r : all.items()) {
        if (r->dead) continue;
        auto it = order.find(r->owner);
        if (it != order.end()) ranked.emplace_back(it->second, r);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
    for (auto& p : ranked) out.push_back(std::move(p.second));
    return out;
}

}  // namespace

struct EventDispatcher::Impl {
    // Never walked in place: a delivery works on its own copy of the records, so a removal
    // marks a record dead (for that copy to see) and drops it at once.
    DeferredList<std::shared_ptr<TouchRecord>> touch;
    DeferredList<std::shared_ptr<KeyRecord>> keys;
    std::vector<std::shared_ptr<TouchRecord>> claimed;  // of the touch in progress
    bool enabled = true;
};

EventDispatcher::EventDispatcher() : impl_(std::make_unique<Impl>()) {}
EventDispatcher::~EventDispatcher() = default;

void EventDispatcher::addTouchListener(Node* owner, TouchListener listener) {
    auto r = std::make_shared<TouchRecord>();
    r->owner = owner;
    r->listener = std::move(listener);
    impl_->touch.add(std::move(r));
}

void EventDispatcher::addKeyListener(Node* owner, KeyListener listener) {
    auto r = std::make_shared<KeyRecord>();
    r->owner = owner;
    r->listener = std::move(listener);
    impl_->keys.add(std::move(r));
}

void EventDispatcher::removeListeners(Node* owner) {
    auto owned = [owner](const auto& r) { return r.owner == owner; };
    impl_->touch.removeIf(owned);
    impl_->keys.removeIf(owned);
    auto& claimed = impl_->claimed;  // its records are touch records, marked just above
    claimed.erase(std::remove_if(claimed.begin(), claimed.end(),
                                 [](const auto& r) { return r->dead; }),
                  claimed.end());
}

void EventDispatcher::setEnabled(bool on) {
    impl_->enabled = on;
    trace("input", {{"enabled", on}});
}

bool EventDispatcher::isEnabled() const { return impl_->enabled; }

// A screen that has asked for the next one is leaving. An event that still reached it (a
// quick second tap, two events queued in one frame) could switch input off and leave the
// callback that switches it on again to die with it, and the next screen would stay deaf.
static bool leavingScreen() { return Director::instance().hasPendingScene(); }

bool EventDispatcher::dispatchTouch(TouchPhase phase, Vec2 viewPoint) {
    if (!impl_->enabled || leavingScreen()) return false;
    Touch t;
    t.view = viewPoint;
    t.location = Director::instance().convertToGL(viewPoint);

    if (phase == TouchPhase::Down) {
        // One touch at a time: a new touch-down ends whatever the last one left claimed.
        impl_->claimed.clear();
        for (const auto& r : inDrawingOrder(impl_->touch)) {
            if (!impl_->enabled) break;  // a handler switched input off
            if (r->dead || !r->listener.onBegan) continue;
            Touch copy = t;
            if (!r->listener.onBegan(copy)) continue;
            if (r->dead) continue;
            impl_->claimed.push_back(r);
            if (r->listener.swallow) break;
        }
        return true;
    }

    const std::vector<std::shared_ptr<TouchRecord>> claimed = impl_->claimed;
    if (phase == TouchPhase::Up || phase == TouchPhase::Cancel) impl_->claimed.clear();
    for (const auto& r : claimed) {
        if (!impl_->enabled) break;
        if (r->dead) continue;
        const auto& fn = phase == TouchPhase::Move ? r->listener.onMoved
                         : phase == TouchPhase::Up ? r->listener.onEnded
                                                   : r->listener.onCancelled;
        if (!fn) continue;
        Touch copy = t;
        std::function<void(Touch&)> call = fn;  // the record may lose its listener meanwhile
        call(copy);
    }
    return true;
}

bool EventDispatcher::dispatchKey(KeyCode code, bool pressed) {
    if (!impl_->enabled || leavingScreen()) return false;
    if (pressed) return true;  // a key acts when it is let go, as the back key does
    for (const auto& r : inDrawingOrder(impl_->keys)) {
        if (!impl_->enabled) break;
        if (r->dead) continue;
        if (r->listener.onReleased) r->listener.onReleased(code);
    }
    return true;
}

void setInputEnabled(bool on) { Director::instance().dispatcher().setEnabled(on); }
bool isInputEnabled() { return Director::instance().dispatcher().isEnabled(); }

}  // namespace eng
