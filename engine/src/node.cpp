// The scene-graph node: tree order, transforms, and its share of the director's lists.
#include "engine/node.h"

#include <algorithm>
#include <cmath>

#include "engine/assert.h"
#include "engine/director.h"

namespace eng {

Node::Node() = default;

// The director's lists hold this node by plain pointer, so all three must let go of it before it
// is gone. Children are destroyed after this body and each does the same for itself.
Node::~Node() {
    Director& d = Director::instance();
    d.actions().removeAll(this);
    d.scheduler().unscheduleAll(this);
    d.dispatcher().removeListeners(this);
}

void Node::addChildNode(std::unique_ptr<Node> child, int z) {
    ENG_ASSERT(child && "children come from create() or make_unique, never null");
    child->parent_ = this;
    child->z_ = z;
    child->arrival_ = nextArrival_++;
    // Kept sorted by z; a newcomer goes after every child of equal z.
    auto at = std::upper_bound(children_.begin(), children_.end(), z,
                               [](int zz, const std::unique_ptr<Node>& c) { return zz < c->z_; });
    // With children at z 0, 0 and 1, a new one at z 0 lands at index 2, behind its equals and
    // before the 1.
    children_.insert(at, std::move(child));
}

std::vector<Node*> Node::getChildren() const {
    std::vector<Node*> v;
    v.reserve(children_.size());
    for (const auto& c : children_) v.push_back(c.get());
    return v;
}

// Example without rotation: size 100 x 40, anchor 0.5, scale 2, position (200, 100). The pivot is
// (50, 20), so tx = 200 - 100 = 100 and ty = 100 - 40 = 60, and the pivot maps back to (200, 100).
Affine Node::nodeToParentTransform() const {
    const Size cs = getContentSize();
    const Vec2 pivot{anchor_.x * cs.width, anchor_.y * cs.height};
    const float rad = rotation_ * 3.14159265358979323846f / 180.0f;
    const float cs_ = rotation_ == 0 ? 1.0f : std::cos(rad);
    const float sn = rotation_ == 0 ? 0.0f : std::sin(rad);
    // Clockwise rotation in a y-up space, applied after the scale.
    Affine m;
    m.a = cs_ * scaleX_;
    // At 90 degrees and scale 1 this is -1: the node's x axis points down, which is clockwise with
    // y up.
    m.b = -sn * scaleX_;
    m.c = sn * scaleY_;
    m.d = cs_ * scaleY_;
    // The pivot stays put; the position places the pivot, or the content's origin when
    // the anchor is ignored for positioning.
    const Vec2 placed = ignoreAnchor_ ? position_ + pivot : position_;
    m.tx = placed.x - (m.a * pivot.x + m.c * pivot.y);
    m.ty = placed.y - (m.b * pivot.x + m.d * pivot.y);
    return m;
}

Affine Node::nodeToWorldTransform() const {
    Affine m = nodeToParentTransform();
    // Each ancestor multiplies from the left, so a point passes through the node's own transform
    // first and the root's last.
    for (const Node* p = parent_; p; p = p->parent_) m = p->nodeToParentTransform() * m;
    return m;
}

Rect Node::getBoundingBox() const {
    const Size cs = getContentSize();
    return nodeToParentTransform().applyToRect(Rect(0, 0, cs.width, cs.height));
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    // Needs a transform that can be inverted; a scale of 0 on the node or an ancestor leaves none.
    return nodeToWorldTransform().inverse().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return nodeToWorldTransform().apply(nodePoint);
}

Action* Node::runAction(std::unique_ptr<Action> a) {
    ENG_ASSERT(a && "actions come from the act:: factories, which never return null");
    // Started before it is handed over, so the list receives an action that already knows its
    // target. The list then owns it, and the returned pointer is only borrowed.
    a->start(this);
    return Director::instance().actions().add(this, std::move(a));
}

void Node::stopAllActions() { Director::instance().actions().removeAll(this); }

void Node::stopActionsByTag(int tag) { Director::instance().actions().removeTagged(this, tag); }

std::size_t Node::runningActionCount() const { return Director::instance().actions().count(this); }


void Node::scheduleKeyed(CallbackKey key, std::function<void(float)> fn, float interval,
                         unsigned repeat, float delay) {
    Director::instance().scheduler().schedule(this, key, std::move(fn), interval, repeat, delay);
}

void Node::unscheduleKeyed(CallbackKey key) { Director::instance().scheduler().unschedule(this, key); }

bool Node::isScheduledKeyed(CallbackKey key) const {
    return Director::instance().scheduler().isScheduled(this, key);
}

void Node::addTouchListener(TouchListener l) {
    Director::instance().dispatcher().addTouchListener(this, std::move(l));
}

void Node::addKeyListener(KeyListener l) {
    Director::instance().dispatcher().addKeyListener(this, std::move(l));
}

}  // namespace eng
