/*
 * Turns a node and its descendants into nested JSON objects by walking the tree depth first. Each
 * object holds the node's own properties beside a box that viewBox works out through the ancestors
 * and the view, so pos and scale are relative to the parent while box is what a tap can use. The
 * same keys are written for every kind of node, with null for an image or text it does not have.
 */
#include "runner/automation_tree.h"

#include "app/window_fit.h"
#include "engine/label.h"
#include "engine/menu.h"
#include "engine/sprite.h"

namespace automation {

// World y grows upwards, so the top edge comes from the rectangle's maxY. With a design height of
// 1024, a vertical scale of 0.5 and a maxY of 1000, the top is (1024 - 1000) * 0.5 = 12. A rotated
// node gets the upright rectangle around it, which can be larger than its content.
eng::Rect viewBox(const eng::Node& node, const eng::View* view) {
    float sx = view ? view->getScaleX() : 1.0f;
    float sy = view ? view->getScaleY() : 1.0f;
    float designH = view ? view->getDesignSize().height : fit::kDesignSize.height;
    eng::Size cs = node.getContentSize();
    eng::Rect r = node.nodeToWorldTransform().applyToRect(eng::Rect(0, 0, cs.width, cs.height));
    return eng::Rect(r.minX() * sx, (designH - r.maxY()) * sy, r.size.width * sx,
                     r.size.height * sy);
}

namespace {

void writePair(JsonWriter& w, float a, float b) {
    w.StartArray();
    writeFloat(w, a);
    writeFloat(w, b);
    w.EndArray();
}

}  // namespace

void writeTree(JsonWriter& w, const eng::Node& node, const eng::View* view) {
    w.StartObject();
    w.Key("name");
    writeText(w, node.getName());
    w.Key("type");
    writeText(w, node.typeName());
    w.Key("visible");
    w.Bool(node.isVisible());
    w.Key("opacity");
    w.Uint(node.getOpacity());
    w.Key("color");
    eng::Color3B c = node.getColor();
    w.StartArray();
    w.Uint(c.r);
    w.Uint(c.g);
    w.Uint(c.b);
    w.EndArray();
    w.Key("tag");
    w.Int(node.getTag());
    w.Key("z");
    w.Int(node.getLocalZOrder());
    w.Key("pos");
    writePair(w, node.getPositionX(), node.getPositionY());
    w.Key("scale");
    writePair(w, node.getScaleX(), node.getScaleY());
    w.Key("rotation");
    writeFloat(w, node.getRotation());

    eng::Rect box = viewBox(node, view);
    w.Key("box");
    w.StartArray();
    writeFloat(w, box.origin.x);
    writeFloat(w, box.origin.y);
    writeFloat(w, box.size.width);
    writeFloat(w, box.size.height);
    w.EndArray();

    // A button's normal image: the name its code gave it, steady while it is pressed.
    w.Key("image");
    if (const auto* sprite = dynamic_cast<const eng::Sprite*>(&node))
        writeText(w, sprite->getImage());
    else if (const auto* button = dynamic_cast<const eng::ImageButton*>(&node))
        writeText(w, button->getNormalImage());
    else
        w.Null();

    w.Key("text");
    if (const auto* label = dynamic_cast<const eng::Label*>(&node))
        writeText(w, label->getString());
    else
        w.Null();

    w.Key("children");
    w.StartArray();
    // Hidden nodes are written too, with their subtrees. The visible field is the node's own flag,
    // so a reader has to check the ancestors as well to know whether a node shows.
    for (const eng::Node* child : node.getChildren())
        if (child) writeTree(w, *child, view);
    w.EndArray();
    w.EndObject();
}

}  // namespace automation
