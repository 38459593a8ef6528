// UTF-8 as the engine reads and writes it. A byte that does not start a well-formed
// sequence (a stray or missing continuation byte, an overlong form, a surrogate, a code
// point past U+10FFFF) stands for one U+FFFD and the reading goes on at the next byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng::utf8 {

constexpr uint32_t kReplacement = 0xFFFD;

/// The code point that starts at s[at] and the bytes it takes; a malformed start gives
/// kReplacement over one byte, with valid false.
struct Decoded {
    uint32_t codePoint = kReplacement;
    std::size_t bytes = 1;
    bool valid = false;
};
Decoded decodeAt(std::string_view s, std::size_t at);

/// Every code point of s in order.
std::vector<uint32_t> decode(std::string_view s);
/// Appends the UTF-8 form of cp (at most U+10FFFF) to out.
void append(std::string& out, uint32_t cp);
/// s with each malformed byte replaced by U+FFFD: always valid UTF-8.
std::string valid(std::string_view s);
/// The largest length of at most maxBytes that ends s between two characters.
std::size_t cutLength(std::string_view s, std::size_t maxBytes);

}  // namespace eng::utf8
