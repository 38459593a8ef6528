// Timed changes of a node: moves, scales, rotations, delays, sequences, repeats and easing.
// Actions are owned by the director's action list once run on a node (Node::runAction).
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "engine/types.h"

namespace eng {

class Node;

/// One action. start() is called when the action is run on its target (Node::runAction),
/// step() once per frame afterwards with the frame's time step, until it reports done.
class Action {
public:
    virtual ~Action() = default;
    explicit Action(float duration) : duration_(duration) {}
    float duration() const { return duration_; }
    /// Binds the target and captures the start values (a move-to fixes its displacement here).
    virtual void start(Node* target);
    /// Advances by dt seconds. Returns true once the action has reached its end.
    virtual bool step(float dt);
    /// Applies the progress t in [0, 1] (eased actions may pass t outside it).
    virtual void update(float t) = 0;
    /// A fresh copy, not started (repeat-forever and sequences restart their children through
    /// start()).
    virtual std::unique_ptr<Action> clone() const = 0;
    Node* target() const { return target_; }
    /// A number the game gives an action so it can stop that kind of action alone
    /// (Node::stopActionsByTag); kNoTag until set.
    static constexpr int kNoTag = -1;
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

protected:
    Node* target_ = nullptr;
    float duration_ = 0;
    /// Summed in double precision so that n frames of 1/60 s end an n/60 s action on frame n.
    double elapsed_ = 0;
    bool done_ = false;
    int tag_ = kNoTag;
};

namespace act {

/// Move to p over d seconds. The displacement p - start is fixed at start() and applied
/// incrementally relative to wherever the node is, so overlapping moves on one node add up.
std::unique_ptr<Action> moveTo(float d, Vec2 p);
/// Scale to s (both axes) or (sx, sy) over d seconds; absolute, last writer wins each frame.
std::unique_ptr<Action> scaleTo(float d, float s);
std::unique_ptr<Action> scaleTo(float d, float sx, float sy);
/// Rotate by deg degrees (clockwise positive) over d seconds, relative like moveTo.
std::unique_ptr<Action> rotateBy(float d, float deg);
/// Does nothing for d seconds.
std::unique_ptr<Action> delay(float d);
/// Runs the actions one after another; a zero-length action completes in the step it is reached.
std::unique_ptr<Action> sequence(std::vector<std::unique_ptr<Action>> actions);
template <class... A>
std::unique_ptr<Action> sequence(std::unique_ptr<A>... actions) {
    std::vector<std::unique_ptr<Action>> v;
    (v.push_back(std::move(actions)), ...);
    return sequence(std::move(v));
}
/// Restarts its inner action each time it ends; never done.
std::unique_ptr<Action> repeatForever(std::unique_ptr<Action> inner);
/// The inner action with its progress remapped by easeBackInOut().
std::unique_ptr<Action> easeBackInOut(std::unique_ptr<Action> inner);

/// Back ease-in-out with s = 1.70158 * 1.525: overshoots slightly at both ends.
float easeBackInOut(float t);

}  // namespace act
}  // namespace eng
