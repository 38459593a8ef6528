// Scenes and layers, and the screen factory pattern: a layer object starts with its members'
// initialisers, is built by its virtual init(), and is destroyed at once when the build fails.
#pragma once

#include <memory>

#include "engine/node.h"

namespace eng {

/// The root of a running tree. Content size = design size; position places its origin.
class Scene : public Node {
public:
    Scene();
    const char* typeName() const override { return "Scene"; }
    /// Name of the screen it shows: the name of its first layer child ("" if none).
    std::string screenName() const;
    static std::unique_ptr<Scene> create();
};

/// A full-design-size container. Anchor (0.5, 0.5), ignoring the anchor for its position,
/// so a layer at (0, 0) covers the design area and scales about its centre.
/// Screens derive from it and override init() and the input handlers they need.
class Layer : public Node {
public:
    Layer();
    const char* typeName() const override { return "Layer"; }

    /// The build step. Return false to make the factory destroy the object.
    virtual bool init();

    /// Handlers wired by listenForTouches() / listenForKeys().
    virtual bool onTouchBegan(Touch& t);
    virtual void onTouchMoved(Touch& t);
    virtual void onTouchEnded(Touch& t);
    virtual void onTouchCancelled(Touch& t);
    virtual void onKeyReleased(KeyCode code);

    /// One-touch-at-a-time listener with scene-graph priority, not swallowing.
    void listenForTouches();
    /// Key listener delivering releases to onKeyReleased.
    void listenForKeys();
};

/// Layer factory: constructs a T (its constructor and member initialisers set it up; nothing
/// is zero-filled), builds it, and destroys it when the build fails (nullptr then).
template <class T>
std::unique_ptr<T> createLayer() {
    std::unique_ptr<T> layer(new T());
    if (!layer->init()) return nullptr;
    return layer;
}

/// Scene factory: a new scene holding a new T layer named layerName; nullptr if the
/// layer's build failed.
template <class T>
std::unique_ptr<Scene> createSceneWith(const char* layerName) {
    auto layer = createLayer<T>();
    if (!layer) return nullptr;
    layer->setName(layerName);
    auto scene = Scene::create();
    scene->addChild(std::move(layer));
    return scene;
}
/// The same, with the layer named by the class's own kName.
template <class T>
std::unique_ptr<Scene> createSceneWith() {
    return createSceneWith<T>(T::kName);
}

}  // namespace eng
