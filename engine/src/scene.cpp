// Scenes and layers: full-design-size containers placed by their origin.
#include "engine/scene.h"

#include "engine/director.h"

namespace eng {

// The size is read from the Director once, at construction, so nothing here follows a later change
// of window size. The centre anchor is kept, but ignored for positioning, so a position still
// means the origin corner.
Scene::Scene() {
    setName("scene");
    setContentSize(Director::instance().getWinSize());
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorForPosition(true);
}

// The answer is the name of the first child that is a Layer or derives from it, in child order.
// Other children are skipped, and a scene without a layer gives an empty string.
std::string Scene::screenName() const {
    for (Node* c : getChildren()) {
        if (dynamic_cast<Layer*>(c)) return c->getName();
    }
    return "";
}

std::unique_ptr<Scene> Scene::create() { return std::make_unique<Scene>(); }

Layer::Layer() {
    setContentSize(Director::instance().getWinSize());
    setAnchorPoint({0.5f, 0.5f});
    setIgnoreAnchorForPosition(true);
}

bool Layer::init() { return true; }
bool Layer::onTouchBegan(Touch&) { return false; }
void Layer::onTouchMoved(Touch&) {}
void Layer::onTouchEnded(Touch&) {}
void Layer::onTouchCancelled(Touch&) {}
void Layer::onKeyReleased(KeyCode) {}

// The constructor does not register anything, so a layer that wants touches calls this itself. The
// lambdas hold a plain this pointer: the listener must not outlive the layer.
void Layer::listenForTouches() {
    TouchListener l;
    l.onBegan = [this](Touch& t) { return onTouchBegan(t); };
    l.onMoved = [this](Touch& t) { onTouchMoved(t); };
    l.onEnded = [this](Touch& t) { onTouchEnded(t); };
    l.onCancelled = [this](Touch& t) { onTouchCancelled(t); };
    l.swallow = false;
    addTouchListener(std::move(l));
}

void Layer::listenForKeys() {
    KeyListener l;
    l.onReleased = [this](KeyCode k) { onKeyReleased(k); };
    addKeyListener(std::move(l));
}

}  // namespace eng
