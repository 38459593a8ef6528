// Timed callbacks. Entries live in one list in order of scheduling; removal during a frame
// only marks an entry dead, and the list is compacted when no frame is running, so a
// callback can cancel or reschedule anything (itself included) safely.
#include "engine/scheduler.h"

#include <algorithm>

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
    std::vector<std::shared_ptr<Entry>> entries;
    bool updating = false;

    std::shared_ptr<Entry> find(const Node* target, const CallbackKey& key) const {
        for (const auto& e : entries) {
            if (!e->dead && e->target == target && e->key == key) return e;
        }
        return nullptr;
    }
    void compact() {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [](const std::shared_ptr<Entry>& e) { return e->dead; }),
                      entries.end());
    }
};

Scheduler::Scheduler() : impl_(std::make_unique<Impl>()) {}
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Node* target, CallbackKey key, std::function<void(float)> fn,
                         float interval, unsigned repeat, float delay) {
    if (!fn || impl_->find(target, key)) return;
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->key = key;
    e->fn = std::move(fn);
    e->interval = std::max(0.0f, interval);
    e->delay = std::max(0.0f, delay);
    e->repeat = repeat;
    impl_->entries.push_back(std::move(e));
}

void Scheduler::unschedule(Node* target, CallbackKey key) {
    if (auto e = impl_->find(target, key)) e->dead = true;
    if (!impl_->updating) impl_->compact();
}

void Scheduler::unscheduleAll(Node* target) {
    for (auto& e : impl_->entries) {
        if (e->target == target) e->dead = true;
    }
    if (!impl_->updating) impl_->compact();
}

bool Scheduler::isScheduled(const Node* target, CallbackKey key) const {
    return impl_->find(target, key) != nullptr;
}

std::size_t Scheduler::pendingCount() const {
    return static_cast<std::size_t>(std::count_if(
        impl_->entries.begin(), impl_->entries.end(),
        [](const std::shared_ptr<Entry>& e) { return !e->dead; }));
}

void Scheduler::update(float dt) {
    if (impl_->updating) return;  // a callback cannot run a nested frame
    impl_->updating = true;
    // Entries that callbacks schedule now are appended past n: their first step is next frame.
    const std::size_t n = impl_->entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::shared_ptr<Entry> e = impl_->entries[i];  // keeps fn alive while it runs
        if (e->dead) continue;
        e->elapsed += static_cast<double>(dt);
        // The first call waits for the delay when there is one, else for one interval.
        const double due = (e->calls == 0 && e->delay > 0) ? e->delay : e->interval;
        if (e->elapsed < due) continue;
        e->elapsed -= due;
        ++e->calls;
        // A finished entry leaves before its last call, so the callback may schedule
        // itself again.
        if (e->repeat != kRepeatForever && e->calls > e->repeat) e->dead = true;
        e->fn(dt);
    }
    impl_->updating = false;
    impl_->compact();
}

}  // namespace eng
