// One UTF-8 decoder for everything that reads text: labels, the automation replies.
#include "engine/utf8.h"

#include <algorithm>

namespace eng::utf8 {
namespace {
// Turns bytes into code points and back, with decodeAt as the single judge of what is well formed.
// decode and valid walk a string by the byte count decodeAt returns, so even a rejected sequence
// must report at least one byte or their loops would not end. append writes the shortest form, and
// cutLength shortens text without splitting a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// at must be below s.size(), since the first byte is read unchecked.
Decoded decodeAt(std::string_view s, std::size_t at) {
    const auto c = static_cast<unsigned char>(s[at]);
    std::size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        return {c, 1, true};
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    }
    // len is still 0 for a stray continuation byte, C0, C1 or F5 and up; the second test catches a
    // sequence cut off by the end of s.
    if (len == 0 || at + len > s.size()) return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[at + k]);
        if (!isContinuation(cc)) return {};
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, len, true};
}

std::vector<uint32_t> decode(std::string_view s) {
    std::vector<uint32_t> out;
    // Each step consumes at least one byte, so the byte count bounds the code points.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        out.push_back(d.codePoint);
        i += d.bytes;
    }
    return out;
}

void append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string valid(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decodeAt(s, i);
        if (d.valid)
            out.append(s.data() + i, d.bytes);
        else
            out += "\xEF\xBF\xBD";
        i += d.bytes;
    }
    return out;
}

// s[cut] is the first byte left out, so cut moves back until that byte starts a character: for C3
// A9 and maxBytes 1, s[1] is a continuation and the result is 0.
std::size_t cutLength(std::string_view s, std::size_t maxBytes) {
    std::size_t cut = std::min(s.size(), maxBytes);
    while (cut < s.size() && cut > 0 && isContinuation(static_cast<unsigned char>(s[cut]))) --cut;
    return cut;
}

}  // namespace eng::utf8
