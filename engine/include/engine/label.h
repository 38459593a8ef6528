// A text label: UTF-8 text in a font file at a size. Its content size is the size of the
// drawn text (multi-line on line feeds), measured with the same fonts the renderer uses.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/node.h"

namespace eng {

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

class Label : public Node {
public:
    /// Longer texts are cut there, at a character's start: no caption comes near it, and
    /// laying out a text costs more than its length (a tampered language file).
    static constexpr std::size_t kMaxTextBytes = 1024;

    static std::unique_ptr<Label> create(const std::string& text, const std::string& fontFile,
                                         float fontSize, TextHAlign h = TextHAlign::Center,
                                         TextVAlign v = TextVAlign::Top);
    Label(const std::string& text, const std::string& fontFile, float fontSize, TextHAlign h,
          TextVAlign v);
    const char* typeName() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    const std::string& getFontFile() const { return font_; }
    float getFontSize() const { return size_; }
    TextHAlign getHAlign() const { return h_; }
    TextVAlign getVAlign() const { return v_; }
    /// A dark rim around every glyph, whichever face draws it, as wide as edge times the
    /// size the text is drawn at (so the same at every window size); 0, the default, draws
    /// none. The label's colour tints the glyphs, not the rim: light text then reads over
    /// a light background. The content size grows by the rim on every side.
    void setEdge(float edge);
    float getEdge() const { return edge_; }
    /// Bumped on every text or edge change; the renderer remakes its texture only when it
    /// moves.
    unsigned revision() const { return revision_; }
    Size getContentSize() const override;

private:
    std::string text_;
    std::string font_;
    float size_;
    TextHAlign h_;
    TextVAlign v_;
    float edge_ = 0;
    unsigned revision_ = 0;
    mutable unsigned measuredRevision_ = ~0u;
    mutable Size measured_;
};

/// Size of text as drawn in fontFile at fontSize (line feeds make lines) with a rim of
/// edge times fontSize. Used by Label and the renderer so both agree.
Size measureText(const std::string& text, const std::string& fontFile, float fontSize,
                 float edge = 0);

}  // namespace eng
