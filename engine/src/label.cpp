// Text labels, measured lazily with the renderer's own text metrics.
#include "engine/label.h"

#include "engine/log.h"
#include "engine/utf8.h"

namespace eng {
namespace {

// The text itself, or its first kMaxTextBytes cut at a character's start (one log line).
std::string capped(const std::string& text) {
    if (text.size() <= Label::kMaxTextBytes) return text;
    // The cut may fall short of the limit, so that no multi-byte character is split.
    const std::size_t cut = utf8::cutLength(text, Label::kMaxTextBytes);
    log("TEXT: a label's text of %zu bytes is cut to its first %zu", text.size(), cut);
    return text.substr(0, cut);
}

}  // namespace

std::unique_ptr<Label> Label::create(const std::string& text, const std::string& fontFile,
                                     float fontSize, TextHAlign h, TextVAlign v) {
    return std::make_unique<Label>(text, fontFile, fontSize, h, v);
}

Label::Label(const std::string& text, const std::string& fontFile, float fontSize, TextHAlign h,
             TextVAlign v)
    : text_(capped(text)), font_(fontFile), size_(fontSize), h_(h), v_(v) {
    setAnchorPoint({0.5f, 0.5f});
}

void Label::setString(const std::string& text) {
    std::string shown = capped(text);
    // Compared after the cut: two long texts that differ only beyond it count as the same, and
    // nothing is measured again.
    if (shown == text_) return;
    text_ = std::move(shown);
    ++revision_;
}

void Label::setEdge(float edge) {
    // A negative edge, or NaN, becomes 0 before the comparison, so repeating it does not bump the
    // revision.
    edge = edge > 0 ? edge : 0;
    if (edge == edge_) return;
    edge_ = edge;
    ++revision_;
}

Size Label::getContentSize() const {
    // Setters only bump revision_; the text is measured here, once per revision, however many
    // setters ran in between.
    if (measuredRevision_ != revision_) {
        measured_ = measureText(text_, font_, size_, edge_);
        measuredRevision_ = revision_;
    }
    return measured_;
}

}  // namespace eng
