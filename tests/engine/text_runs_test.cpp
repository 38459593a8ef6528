// The directions, scripts and visual order of lines that mix Arabic with Latin and digits,
// as the Unicode Bidirectional Algorithm resolves them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/utf8.h"
#include "script_runs.h"

namespace {

using eng::text::Kind;
using eng::text::scriptTag;

// Each line is resolved as a whole paragraph, so its first strong character sets the base level: 1
// after Arabic, 0 after Latin, and 0 for digits alone. The cases are hand-worked answers that pin
// both the levels and the order drawn from them.
TEST(TextRunsTest, MixedLinesGetTheLevelsAndOrderOfTheBidiAlgorithm) {
    struct Case {
        const char* what;
        const char* line;
        // An even level reads left to right, an odd one right to left; a number inside Arabic sits
        // at 2, one deeper than the text around it.
        std::vector<int> levels;  // per character
        // Runs are reversed from the deepest level down. In the first case the digits at 4 to 6
        // are turned once at level 2 and again with the whole line at level 1, so they end up as
        // 4, 5, 6 between reversed Arabic.
        std::vector<int> visual;  // logical index at each position, left to right
    };
    const Case cases[] = {
        {"a number inside Arabic reads left to right inside the right-to-left line",
         "سجل 123 نقطة",
         {1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1},
         {11, 10, 9, 8, 7, 4, 5, 6, 3, 2, 1, 0}},
        {"a time after Arabic stays one number, its colon between its digits",
         "الساعة 12:30",
         {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2},
         {7, 8, 9, 10, 11, 6, 5, 4, 3, 2, 1, 0}},
        {"Arabic-Indic digits read left to right too",
         "النتيجة ١٢",
         {1, 1, 1, 1, 1, 1, 1, 1, 2, 2},
         {8, 9, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"Latin and its number inside Arabic keep their own order, as one block",
         "أفضل Best 10",
         {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2},
         {5, 6, 7, 8, 9, 10, 11, 4, 3, 2, 1, 0}},
        {"a line that starts in Latin is left to right, its Arabic reversed",
         "Level 5 مستوى",
         {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1},
         {0, 1, 2, 3, 4, 5, 6, 7, 12, 11, 10, 9, 8}},
        {"a number after Arabic in a Latin line goes with the Arabic",
         "Hi سجل 42",
         {0, 0, 0, 1, 1, 1, 1, 2, 2},
         {0, 1, 2, 7, 8, 6, 5, 4, 3}},
        {"brackets around Latin in an Arabic line take the line's direction",
         "عدد (Top 10)",
         {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1},
         {11, 5, 6, 7, 8, 9, 10, 4, 3, 2, 1, 0}},
        {"a line of digits alone is left to right: they follow the line's start",
         "2048",
         {0, 0, 0, 0},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Decoding comes first so that indexes count code points, not UTF-8 bytes; an Arabic
        // letter takes two bytes but one entry.
        const eng::text::BidiLine bidi = eng::text::resolveBidi(eng::utf8::decode(c.line));
        // Checked apart from the order, which can hide a wrong level: "2048" at level 2 throughout
        // would still be drawn 0, 1, 2, 3.
        EXPECT_EQ(bidi.levels, c.levels);
        EXPECT_EQ(bidi.visual, c.visual);
    }
}

TEST(TextRunsTest, CharactersGetTheirDirectionAndScript) {
    struct Case {
        uint32_t cp;
        Kind kind;
        // Kind does not decide this: '7' and 0x0663 are both digits, yet only the second carries a
        // script of its own.
        uint32_t script;  // 0: the neighbours'
    };
    const Case cases[] = {
        {'a', Kind::Ltr, scriptTag("Latn")},
        {0x00E9, Kind::Ltr, scriptTag("Latn")},
        {'7', Kind::Digit, 0},
        {' ', Kind::Neutral, 0},
        {':', Kind::Neutral, 0},
        {0x0628, Kind::Rtl, scriptTag("Arab")},
        {0x0663, Kind::Digit, scriptTag("Arab")},
        {0x064E, Kind::Neutral, 0},
        {0x05D0, Kind::Rtl, scriptTag("Hebr")},
        {0x0915, Kind::Ltr, scriptTag("Deva")},
        {0x0E01, Kind::Ltr, scriptTag("Thai")},
        {0xD55C, Kind::Ltr, scriptTag("Hang")},
        {0x03B1, Kind::Ltr, scriptTag("Grek")},
        {0x0436, Kind::Ltr, scriptTag("Cyrl")},
        // Kana and ideographs are one run, shaped as Han.
        {0x3042, Kind::Ltr, scriptTag("Hani")},
        {0x30B2, Kind::Ltr, scriptTag("Hani")},
        {0x9ED2, Kind::Ltr, scriptTag("Hani")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.cp);
        const eng::text::CharClass cls = eng::text::classify(c.cp);
        EXPECT_EQ(cls.kind, c.kind);
        EXPECT_EQ(cls.script, c.script);
    }
}

TEST(TextRunsTest, MarksAndJoinersStayWithTheGlyphBefore) {
    for (uint32_t cp : {0x0301u, 0x064Eu, 0x093Fu, 0x200Du, 0x200Cu, 0xFE0Fu})
        EXPECT_TRUE(eng::text::bindsToPrevious(cp)) << std::hex << cp;
    // 0x0628 and 0x0915 are base letters of the same scripts as the marks 0x064E and 0x093F above,
    // so script alone cannot decide what binds.
    for (uint32_t cp : {uint32_t{'a'}, uint32_t{' '}, 0x0628u, 0x0915u})
        EXPECT_FALSE(eng::text::bindsToPrevious(cp)) << std::hex << cp;
}

}  // namespace
