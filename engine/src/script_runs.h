// What each character is for laying out a line: its direction class and its script (from
// HarfBuzz's Unicode tables), the embedding levels of a line and its visual order (from
// FriBidi's Unicode Bidirectional Algorithm, the line as one paragraph whose direction is
// that of its first strong character).
#pragma once

#include <cstdint>
#include <vector>

namespace eng::text {

enum class Kind { Neutral, Ltr, Rtl, Digit };

/// An ISO 15924 script tag packed as HarfBuzz packs it ('Latn' is 0x4C61746E).
constexpr uint32_t scriptTag(const char (&s)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

struct CharClass {
    Kind kind;
    uint32_t script;  // ISO 15924 tag for shaping; 0: take the neighbours'
};

CharClass classify(uint32_t cp);

/// Joiners, marks and variation selectors stay with the glyph before them even if that font
/// does not list them.
bool bindsToPrevious(uint32_t cp);

struct BidiLine {
    /// Embedding level of every character (0/1 for a left-to-right/right-to-left line, one
    /// more for text running against the line, and so on).
    std::vector<int> levels;
    /// The logical index of the character at each visual position, left to right.
    std::vector<int> visual;
};

BidiLine resolveBidi(const std::vector<uint32_t>& cps);

}  // namespace eng::text
