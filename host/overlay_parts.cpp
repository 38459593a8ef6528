/*
 * Fits one image or one line of text into a given space by measuring the new node and scaling it,
 * then places it by its centre.
 */
#include "host/overlay_parts.h"

#include <algorithm>

#include "engine/label.h"
#include "engine/sprite.h"

namespace overlay {

void addBox(eng::Node* parent, const eng::Rect& r, eng::Color3B colour, const char* image) {
    auto* box = parent->addChild(eng::Sprite::create(image));
    const eng::Size size = box->getContentSize();
    // An image with no size keeps its scale, which avoids a division by zero.
    if (size.width > 0 && size.height > 0)
        box->setScale(r.size.width / size.width, r.size.height / size.height);
    box->setPosition(r.minX() + r.size.width / 2, r.minY() + r.size.height / 2);
    box->setColor(colour);
}

void addText(eng::Node* parent, const std::string& text, float pixels, float room, float x, float y,
             eng::Color3B colour) {
    auto* label = parent->addChild(eng::Label::create(text, kFont, std::max(1.0f, pixels)));
    const float width = label->getContentSize().width;
    // Only shrinks: 400 pixels of text in a room of 300 gets scale 0.75.
    if (width > room && width > 0) label->setScale(room / width);
    label->setColor(colour);
    label->setPosition(x, y);
}

}  // namespace overlay
