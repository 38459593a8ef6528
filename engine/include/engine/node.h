// The scene-graph node: transform, colour, children, and the node's share of the director's
// actions, scheduler and input listeners. A node owns its children; when it dies, its
// children, actions, scheduled callbacks and listeners die with it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/action.h"
#include "engine/input.h"
#include "engine/scheduler.h"
#include "engine/types.h"

namespace eng {

class Node {
public:
    /// The tag a node has until the game sets one.
    static constexpr int kDefaultTag = -1;

    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// "Node", "Scene", "Layer", "Sprite", "Label", "Menu" or "MenuItem".
    virtual const char* typeName() const { return "Node"; }

    // --- tree ---------------------------------------------------------------------------
    /// Takes ownership of child and returns it, so a member can keep the raw pointer.
    /// Children are drawn by z-order, then by order of arrival among equal z.
    template <class T>
    T* addChild(std::unique_ptr<T> child, int z = 0) {
        T* raw = child.get();
        addChildNode(std::unique_ptr<Node>(std::move(child)), z);
        return raw;
    }
    void addChildNode(std::unique_ptr<Node> child, int z);
    Node* getParent() const { return parent_; }
    /// Children in drawing order (z, then arrival).
    std::vector<Node*> getChildren() const;
    /// Drawing order one level deep: child(c) for each child with z < 0, then self(), then
    /// child(c) for the rest. Drawing and touch priority recurse through this one walk.
    template <class Child, class Self>
    void inDrawingOrder(Child&& child, Self&& self) const {
        const std::vector<Node*> kids = getChildren();
        std::size_t i = 0;
        for (; i < kids.size() && kids[i]->getLocalZOrder() < 0; ++i) child(kids[i]);
        self();
        for (; i < kids.size(); ++i) child(kids[i]);
    }
    std::size_t childCount() const { return children_.size(); }
    int getLocalZOrder() const { return z_; }

    // --- identity -----------------------------------------------------------------------
    /// The member that holds the node ("button[2]", "play_button"); the layer's class name.
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }

    // --- look ---------------------------------------------------------------------------
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    /// Applies to this node only, never to its children; only a button menu, a mere holder
    /// of its items, has its colour and opacity reach them when drawn. getColor() always
    /// reports the node's own.
    void setColor(Color3B c) { color_ = c; }
    Color3B getColor() const { return color_; }
    /// 0 (transparent) to 255; applies to this node only (button menus: see setColor).
    void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }

    // --- transform ----------------------------------------------------------------------
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    /// Normalised anchor in the content rectangle: (0.5, 0.5) is the centre.
    void setAnchorPoint(Vec2 a) { anchor_ = a; }
    Vec2 getAnchorPoint() const { return anchor_; }
    /// When true (layers and scenes) the position places the content's origin, not the
    /// anchor; scale and rotation still pivot about the anchor.
    void setIgnoreAnchorForPosition(bool v) { ignoreAnchor_ = v; }
    bool isIgnoreAnchorForPosition() const { return ignoreAnchor_; }
    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) { scaleX_ = sx; scaleY_ = sy; }
    void setScaleX(float s) { scaleX_ = s; }
    void setScaleY(float s) { scaleY_ = s; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// Degrees, clockwise positive.
    void setRotation(float deg) { rotation_ = deg; }
    float getRotation() const { return rotation_; }
    virtual Size getContentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }

    /// This node's content space to its parent's space.
    Affine nodeToParentTransform() const;
    /// This node's content space to the scene's (design) space.
    Affine nodeToWorldTransform() const;
    /// The content rectangle through nodeToParentTransform(), axis-aligned.
    Rect getBoundingBox() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    Vec2 convertTouchToNodeSpace(const Touch& t) const { return convertToNodeSpace(t.location); }

    // --- actions ------------------------------------------------------------------------
    /// Starts a (the action's start() runs now; its first step comes with the next frame).
    Action* runAction(std::unique_ptr<Action> a);
    void stopAllActions();
    /// Stops this node's running actions that carry tag and leaves its others running.
    void stopActionsByTag(int tag);
    std::size_t runningActionCount() const;

    // --- scheduler (timing rules in scheduler.h) ----------------------------------------
    template <class T>
    void schedule(void (T::*fn)(float), float interval = 0, unsigned repeat = kRepeatForever,
                  float delay = 0) {
        T* self = static_cast<T*>(this);
        scheduleKeyed(CallbackKey::of(fn), [self, fn](float dt) { (self->*fn)(dt); }, interval,
                      repeat, delay);
    }
    template <class T>
    void scheduleOnce(void (T::*fn)(float), float delay) {
        schedule(fn, 0, 0, delay);
    }
    template <class T>
    void unschedule(void (T::*fn)(float)) {
        unscheduleKeyed(CallbackKey::of(fn));
    }
    template <class T>
    bool isScheduled(void (T::*fn)(float)) const {
        return isScheduledKeyed(CallbackKey::of(fn));
    }

    // --- input --------------------------------------------------------------------------
    void addTouchListener(TouchListener l);
    void addKeyListener(KeyListener l);

private:
    void scheduleKeyed(CallbackKey key, std::function<void(float)> fn, float interval,
                       unsigned repeat, float delay);
    void unscheduleKeyed(CallbackKey key);
    bool isScheduledKeyed(CallbackKey key) const;

    Node* parent_ = nullptr;
    std::vector<std::unique_ptr<Node>> children_;
    unsigned nextArrival_ = 0;
    unsigned arrival_ = 0;
    int z_ = 0;
    std::string name_;
    int tag_ = kDefaultTag;
    bool visible_ = true;
    bool ignoreAnchor_ = false;
    Color3B color_;
    uint8_t opacity_ = 255;
    Vec2 position_;
    Vec2 anchor_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    Size contentSize_;
};

}  // namespace eng
