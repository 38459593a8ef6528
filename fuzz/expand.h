// Inputs that stand for much larger ones, so the fuzzers reach what only size brings out
// (nesting hundreds of thousands deep, texts of a million bytes) without mutating megabytes:
// the bytes 0xFE c n u1..un anywhere in an input become the n-byte unit u (n = 1 to 8)
// repeated c x 1024 times. Everything else is taken as it is. The whole is capped a little
// past the readers' own 1 MiB limits, so both sides of those are reached.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

constexpr std::size_t kMaxExpanded = (1u << 20) + (64u << 10);

inline std::string expand(const uint8_t* data, std::size_t size) {
    std::string out;
    std::size_t i = 0;
    while (i < size && out.size() < kMaxExpanded) {
        if (data[i] == 0xFE && i + 2 < size) {
            const std::size_t count = std::size_t(data[i + 1]) * 1024;
            const std::size_t unit = data[i + 2] % 8 + 1;
            if (i + 3 + unit <= size) {
                const std::string u(reinterpret_cast<const char*>(data + i + 3), unit);
                const std::size_t room = (kMaxExpanded - out.size()) / unit;
                for (std::size_t k = std::min(count, room); k > 0; --k) out += u;
                i += 3 + unit;
                continue;
            }
        }
        out += static_cast<char>(data[i++]);
    }
    return out;
}

}  // namespace fuzz
