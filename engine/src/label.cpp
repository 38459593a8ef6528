// Text labels, measured lazily with the renderer's own text metrics.
#include "engine/label.h"

namespace eng {

std::unique_ptr<Label> Label::create(const std::string& text, const std::string& fontFile,
                                     float fontSize, TextHAlign h, TextVAlign v) {
    return std::make_unique<Label>(text, fontFile, fontSize, h, v);
}

Label::Label(const std::string& text, const std::string& fontFile, float fontSize, TextHAlign h,
             TextVAlign v)
    : text_(text), font_(fontFile), size_(fontSize), h_(h), v_(v) {
    setAnchorPoint({0.5f, 0.5f});
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    ++revision_;
}

void Label::setEdge(float edge) {
    edge = edge > 0 ? edge : 0;
    if (edge == edge_) return;
    edge_ = edge;
    ++revision_;
}

Size Label::getContentSize() const {
    if (measuredRevision_ != revision_) {
        measured_ = measureText(text_, font_, size_, edge_);
        measuredRevision_ = revision_;
    }
    return measured_;
}

}  // namespace eng
