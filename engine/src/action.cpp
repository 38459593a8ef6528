// The actions. Moves and rotations are relative: each step adds only its own increment, so
// actions overlapping on one node add up instead of overwriting each other.
#include "engine/action.h"

#include <algorithm>

#include "engine/assert.h"
#include "engine/node.h"

namespace eng {

// Changes nodes over time. start() binds an action to its node and resets its clock; from then on
// step() adds the frame's time to that clock and passes update() the progress made. The plain
// actions implement only update(), the sequence and the repeat override step() to hand time to the
// actions they own, and the ease drives its inner action through update() alone. start() must come
// before step(), because the updates use the stored node without a check.
void Action::start(Node* target) {
    target_ = target;
    elapsed_ = 0;
    done_ = false;
}

// Progress is capped, so the last update gets exactly 1 however far the frame overshoots: with a
// duration of 0.5, two steps of 0.3 give about 0.6 and then 1. A duration of 0 goes to 1 on the
// first step. Once done, further steps change nothing.
bool Action::step(float dt) {
    if (done_) return true;
    elapsed_ += static_cast<double>(dt);
    const float t =
        duration_ > 0 ? static_cast<float>(std::min(1.0, elapsed_ / static_cast<double>(duration_))) : 1.0f;
    update(t);
    if (elapsed_ >= static_cast<double>(duration_)) done_ = true;
    return done_;
}

namespace act {
namespace {

class MoveTo : public Action {
public:
    MoveTo(float d, Vec2 end) : Action(d), end_(end) {}
    void start(Node* target) override {
        Action::start(target);
        // origin_ stays as it is after this, so update() can tell by comparing it with start_
        // whether anything else has moved the node.
        start_ = origin_ = previous_ = target->getPosition();
        delta_ = end_ - start_;
    }
    void update(float t) override {
        // Whatever moved the node since our last step moves our path with it.
        const Vec2 now = target_->getPosition();
        // For a move from x = 0 to 100 that left the node at 50, a push to 60 by something else
        // shifts start_ to 10, and the move then ends at 110.
        start_ = start_ + (now - previous_);
        Vec2 next = start_ + delta_ * t;
        // Undisturbed, land exactly on the end point rather than a rounding error off it.
        if (t == 1 && start_ == origin_) next = end_;
        target_->setPosition(next);
        previous_ = next;
    }
    std::unique_ptr<Action> clone() const override { return std::make_unique<MoveTo>(duration_, end_); }

private:
    Vec2 end_, start_, origin_, previous_, delta_;
};

class ScaleTo : public Action {
public:
    ScaleTo(float d, float sx, float sy) : Action(d), endX_(sx), endY_(sy) {}
    void start(Node* target) override {
        Action::start(target);
        startX_ = target->getScaleX();
        startY_ = target->getScaleY();
    }
    void update(float t) override {
        // The end scale is set directly because start + (end - start) may round to something else.
        // Scales are absolute, so unlike moves, two of these on one node overwrite each other.
        if (t == 1) {
            target_->setScale(endX_, endY_);
            return;
        }
        target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
    }
    std::unique_ptr<Action> clone() const override {
        return std::make_unique<ScaleTo>(duration_, endX_, endY_);
    }

private:
    float endX_, endY_, startX_ = 1, startY_ = 1;
};

class RotateBy : public Action {
public:
    RotateBy(float d, float deg) : Action(d), deg_(deg) {}
    void start(Node* target) override {
        Action::start(target);
        applied_ = 0;
    }
    void update(float t) override {
        // Only the difference from the share already applied is added: for 90 degrees, progress
        // 0.25 adds 22.5 and progress 0.5 adds another 22.5. If an ease takes progress backwards,
        // the difference is negative and turns the node back.
        const float want = deg_ * t;
        target_->setRotation(target_->getRotation() + (want - applied_));
        applied_ = want;
    }
    std::unique_ptr<Action> clone() const override { return std::make_unique<RotateBy>(duration_, deg_); }

private:
    float deg_;
    float applied_ = 0;
};

class Delay : public Action {
public:
    explicit Delay(float d) : Action(d) {}
    void update(float) override {}
    std::unique_ptr<Action> clone() const override { return std::make_unique<Delay>(duration_); }
};

float totalDuration(const std::vector<std::unique_ptr<Action>>& v) {
    float d = 0;
    for (const auto& a : v) d += a->duration();
    return d;
}

class Sequence : public Action {
public:
    // The base class is initialised before the members, so the durations are summed while v still
    // holds the actions.
    explicit Sequence(std::vector<std::unique_ptr<Action>> v)
        : Action(totalDuration(v)), actions_(std::move(v)) {}
    void start(Node* target) override {
        Action::start(target);
        index_ = 0;
        childElapsed_ = 0;
        // Only the first action starts here. Each later one starts when its predecessor ends, so a
        // move reads the position the node has by then.
        if (!actions_.empty()) actions_[0]->start(target);
    }
    bool step(float dt) override {
        if (done_) return true;
        elapsed_ += static_cast<double>(dt);
        double remaining = dt;
        // One call can finish several actions. If the first lasts 0.25 and has had 0.3, the
        // remaining 0.05 goes to the second within the same frame, and actions of zero length all
        // complete on the way.
        while (index_ < actions_.size()) {
            Action& cur = *actions_[index_];
            childElapsed_ += remaining;
            if (!cur.step(static_cast<float>(remaining))) break;
            // The time the finished action did not use goes to the next one.
            remaining = std::max(0.0, childElapsed_ - static_cast<double>(cur.duration()));
            childElapsed_ = 0;
            if (++index_ < actions_.size()) actions_[index_]->start(target_);
        }
        done_ = index_ >= actions_.size();
        return done_;
    }
    // Driven by a progress value (inside an ease): runs forward to that point in time.
    void update(float t) override {
        // An ease can pass values below 0 or above 1, and a sequence has no points in time there,
        // hence the clamp.
        const double want = static_cast<double>(std::clamp(t, 0.0f, 1.0f)) * duration_;
        const double behind = want - elapsed_;
        // Time only runs forward: when an ease dips back, behind is negative and the sequence
        // waits until progress catches up. A sequence of zero duration is never behind, so it gets
        // a step of 0 to let its actions run.
        if (behind > 0 || (duration_ == 0 && !done_)) step(static_cast<float>(std::max(0.0, behind)));
    }
    std::unique_ptr<Action> clone() const override {
        std::vector<std::unique_ptr<Action>> v;
        for (const auto& a : actions_) v.push_back(a->clone());
        return std::make_unique<Sequence>(std::move(v));
    }

private:
    std::vector<std::unique_ptr<Action>> actions_;
    std::size_t index_ = 0;
    double childElapsed_ = 0;
};

class RepeatForever : public Action {
public:
    explicit RepeatForever(std::unique_ptr<Action> inner) : Action(0), proto_(std::move(inner)) {}
    void start(Node* target) override {
        Action::start(target);
        // The prototype itself is never started. Each round runs a fresh clone, which takes its
        // starting values from the node as the last round left it.
        current_ = proto_->clone();
        current_->start(target);
        innerElapsed_ = 0;
    }
    bool step(float dt) override {
        if (!current_) return true;
        innerElapsed_ += static_cast<double>(dt);
        // The overshoot carries into the next round, so the rhythm does not drift: an inner action
        // of 1 s that has had 1.05 s gives its successor 0.05 s at once.
        if (current_->step(dt)) {
            // One restart per frame: a zero-length inner must not spin forever.
            const double rest = std::max(0.0, innerElapsed_ - static_cast<double>(current_->duration()));
            current_ = proto_->clone();
            current_->start(target_);
            innerElapsed_ = rest;
            if (rest > 0) current_->step(static_cast<float>(rest));
        }
        // Reporting false for ever means that a sequence never gets past a repeat.
        return false;
    }
    void update(float) override {}
    std::unique_ptr<Action> clone() const override {
        return std::make_unique<RepeatForever>(proto_->clone());
    }

private:
    std::unique_ptr<Action> proto_;
    std::unique_ptr<Action> current_;
    double innerElapsed_ = 0;
};

class EaseBackInOut : public Action {
public:
    // The duration is read before inner is moved into inner_, since the base class is initialised
    // first.
    explicit EaseBackInOut(std::unique_ptr<Action> inner)
        : Action(inner->duration()), inner_(std::move(inner)) {}
    void start(Node* target) override {
        Action::start(target);
        inner_->start(target);
    }
    // The inner action's own step() is not called here, so this action's clock alone decides when
    // the ease ends.
    void update(float t) override { inner_->update(easeBackInOut(t)); }
    std::unique_ptr<Action> clone() const override {
        return std::make_unique<EaseBackInOut>(inner_->clone());
    }

private:
    std::unique_ptr<Action> inner_;
};

}  // namespace

std::unique_ptr<Action> moveTo(float d, Vec2 p) { return std::make_unique<MoveTo>(d, p); }
std::unique_ptr<Action> scaleTo(float d, float s) { return std::make_unique<ScaleTo>(d, s, s); }
std::unique_ptr<Action> scaleTo(float d, float sx, float sy) {
    return std::make_unique<ScaleTo>(d, sx, sy);
}
std::unique_ptr<Action> rotateBy(float d, float deg) { return std::make_unique<RotateBy>(d, deg); }
std::unique_ptr<Action> delay(float d) { return std::make_unique<Delay>(d); }
// The parts always come from the factories here, which never return null.
std::unique_ptr<Action> sequence(std::vector<std::unique_ptr<Action>> actions) {
    ENG_ASSERT(std::find(actions.begin(), actions.end(), nullptr) == actions.end() &&
               "every part of a sequence is an action");
    return std::make_unique<Sequence>(std::move(actions));
}
std::unique_ptr<Action> repeatForever(std::unique_ptr<Action> inner) {
    ENG_ASSERT(inner && "a repeat has an action to repeat");
    return std::make_unique<RepeatForever>(std::move(inner));
}
std::unique_ptr<Action> easeBackInOut(std::unique_ptr<Action> inner) {
    ENG_ASSERT(inner && "an ease has an action to ease");
    return std::make_unique<EaseBackInOut>(std::move(inner));
}

// The curve runs past both ends: 0.1 gives about -0.04 and 0.9 about 1.04. An input of 1 gives
// exactly 1, which the move and the scale test for to land on their end values.
float easeBackInOut(float t) {
    const float s = 1.70158f * 1.525f;
    t *= 2;
    if (t < 1) return t * t * ((s + 1) * t - s) / 2;
    t -= 2;
    return t * t * ((s + 1) * t + s) / 2 + 1;
}

}  // namespace act
}  // namespace eng
