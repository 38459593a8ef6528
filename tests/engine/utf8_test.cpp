// The engine's UTF-8 reader: what a label's text is drawn as, code point by code point.
#include "engine/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using eng::utf8::kReplacement;

// Malformed input costs one replacement per byte, not one per sequence: the three bytes of an
// encoded surrogate give three. A byte that is valid by itself is never swallowed, so the z after
// a lone lead byte still comes out.
TEST(Utf8, DecodesEveryWellFormedLengthAndOneStandInPerBadByte) {
    struct Case {
        const char* what;
        std::string in;
        std::vector<uint32_t> out;
    };
    const Case cases[] = {
        {"ascii", "Go", {'G', 'o'}},
        {"two, three and four bytes", "\u00E9\u4F60\U0001F3B9", {0xE9, 0x4F60, 0x1F3B9}},
        {"overlong slash", "\xC0\xAF", {kReplacement, kReplacement}},
        {"overlong three-byte", "\xE0\x80\xAF", {kReplacement, kReplacement, kReplacement}},
        {"cut at the end", "a\xE4\xBD", {'a', kReplacement, kReplacement}},
        {"surrogate", "\xED\xA0\x80", {kReplacement, kReplacement, kReplacement}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::vector<uint32_t>(4, kReplacement)},
        {"lead byte then ascii", "\xC3z", {kReplacement, 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(eng::utf8::decode(c.in), c.out);
    }
}

TEST(Utf8, WritesBackWhatItReads) {
    // The values sit at the edges of the encoded lengths: 0x7FF is the last of two bytes, 0x800
    // the first of three, 0x10000 the first of four and 0x10FFFF the last code point.
    for (uint32_t cp : {0x41u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        SCOPED_TRACE(cp);
        std::string s;
        eng::utf8::append(s, cp);
        EXPECT_EQ(eng::utf8::decode(s), std::vector<uint32_t>{cp});
    }
}

TEST(Utf8, CutsBetweenCharactersOnly) {
    const std::string s = "a\u4F60b";  // 'a', three bytes, 'b'
    struct Case {
        std::size_t max, cut;
    };
    // The middle character fills bytes 1 to 3, so a limit of 2 or 3 falls back to 1. A limit
    // beyond the text gives its length, 5.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {5, 5}, {99, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        EXPECT_EQ(eng::utf8::cutLength(s, c.max), c.cut);
    }
}

}  // namespace
