// Timed callbacks on nodes: repeating, per-frame and one-shot, keyed by (target, callback).
//
// Timing rules (all frames are fixed steps of the director's frame interval):
// - Each pending entry accumulates the frame's time step in double precision, starting
//   with the first frame after it was scheduled (an entry scheduled during a frame, or
//   between frames, does not see that frame).
// - One-shot after delay d: fires in the first frame in which its accumulated time >= d,
//   then is removed. d = 0 fires in the next frame.
// - Repeating with interval i and delay 0: fires whenever accumulated >= i, then subtracts i
//   (at most one call per frame). With delay d > 0 the first call comes at d, then every i.
//   Interval 0 fires every frame. Under 1/60 s frames (the float 0.016666668 s) a 0.1 s
//   repeat fires on the 6th frame after it was scheduled and every 6th frame after that.
// - A callback on a target has at most one pending entry: scheduling it again while it is
//   pending changes nothing (the earlier timing is kept). Unschedule first to restart it.
// - Callbacks may schedule and unschedule (themselves included) while the scheduler runs;
//   an entry unscheduled during a frame does not fire later in that frame.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace eng {

class Node;

constexpr unsigned kRepeatForever = std::numeric_limits<unsigned>::max();

/// Identity of a member callback: the bytes of its member-function pointer.
struct CallbackKey {
    unsigned char bytes[2 * sizeof(void*)] = {};
    bool operator==(const CallbackKey& o) const {
        return std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
    }
    template <class T>
    static CallbackKey of(void (T::*fn)(float)) {
        static_assert(sizeof(fn) <= sizeof(CallbackKey::bytes), "member pointer too large");
        CallbackKey k;
        std::memcpy(k.bytes, &fn, sizeof(fn));
        return k;
    }
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    /// Schedules fn on target. repeat = number of calls after the first (0 = one-shot);
    /// kRepeatForever for an endless repeat. No-op while (target, key) is pending.
    void schedule(Node* target, CallbackKey key, std::function<void(float)> fn, float interval,
                  unsigned repeat, float delay);
    void unschedule(Node* target, CallbackKey key);
    void unscheduleAll(Node* target);
    bool isScheduled(const Node* target, CallbackKey key) const;
    std::size_t pendingCount() const;
    /// Runs one frame of dt seconds.
    void update(float dt);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace eng
