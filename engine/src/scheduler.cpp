// Timed callbacks. Entries live in one list in order of scheduling; removal during a frame
// only marks an entry dead, and the list is compacted when no frame is running, so a
// callback can cancel or reschedule anything (itself included) safely.
#include "engine/scheduler.h"

#include <algorithm>

#include "deferred_list.h"

namespace eng {

namespace {
struct Entry {
    Node* target = nullptr;
    CallbackKey key;
    std::function<void(float)> fn;
    double interval = 0;
    double delay = 0;
    unsigned repeat = 0;   // calls after the first; kRepeatForever for endless
    unsigned calls = 0;
    double elapsed = 0;
    bool dead = false;
};
}  // namespace

struct Scheduler::Impl {
    DeferredList<std::shared_ptr<Entry>> entries;

    bool pending(const Node* target, const CallbackKey& key) const {
        return entries.anyLive([&](const Entry& e) { return e.target == target && e.key == key; });
    }
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Node* target, CallbackKey key, std::function<void(float)> fn,
                         float interval, unsigned repeat, float delay) {
    if (!fn || impl_->pending(target, key)) return;
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->key = key;
    e->fn = std::move(fn);
    e->interval = std::max(0.0f, interval);
    e->delay = std::max(0.0f, delay);
    e->repeat = repeat;
    impl_->entries.add(std::move(e));
}

void Scheduler::unschedule(Node* target, CallbackKey key) {
    // At most one live entry per (target, key): schedule() refuses a second.
    impl_->entries.removeIf([&](const Entry& e) { return e.target == target && e.key == key; });
}

void Scheduler::unscheduleAll(Node* target) {
    impl_->entries.removeIf([target](const Entry& e) { return e.target == target; });
}

bool Scheduler::isScheduled(const Node* target, CallbackKey key) const {
    return impl_->pending(target, key);
}

std::size_t Scheduler::pendingCount() const { return impl_->entries.liveCount(); }

void Scheduler::update(float dt) {
    // A callback cannot run a nested frame (walk refuses); entries it schedules now are
    // appended past the walk's end, so their first step is next frame. The walk holds each
    // entry, so fn stays alive while it runs.
    impl_->entries.walk([dt](Entry& e) {
        e.elapsed += static_cast<double>(dt);
        // The first call waits for the delay when there is one, else for one interval.
        const double due = (e.calls == 0 && e.delay > 0) ? e.delay : e.interval;
        if (e.elapsed < due) return;
        e.elapsed -= due;
        ++e.calls;
        // A finished entry leaves before its last call, so the callback may schedule
        // itself again.
        if (e.repeat != kRepeatForever && e.calls > e.repeat) e.dead = true;
        e.fn(dt);
    });
}

}  // namespace eng
