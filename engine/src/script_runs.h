// What each character is for laying out a line: its direction class and its script, and the
// embedding levels of a line. The bidi handling is deliberately small: a line is right to
// left when its first strong character is; neutrals take the direction of the strong
// characters around them (else the line's); digits always read left to right; runs are then
// reordered by level. That is enough for whole-line Arabic with Latin words or numbers in it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng::text {

enum class Kind { Neutral, Ltr, Rtl, Digit };

struct CharClass {
    Kind kind;
    const char* script;  // ISO 15924 tag for shaping; nullptr: take the neighbours'
};

CharClass classify(uint32_t cp);

/// Joiners and marks stay with the glyph before them even if that font does not list them.
bool bindsToPrevious(uint32_t cp);

/// Embedding level of every character (0/1 for a left-to-right/right-to-left line, one more
/// for text running against the line).
std::vector<int> resolveLevels(const std::vector<uint32_t>& cps, const std::vector<CharClass>& cls);

/// Reverses every stretch of runs at each level from the highest down to the lowest odd
/// one: runs (anything with a level) from logical to visual order.
template <class Run>
void reorderRuns(std::vector<Run>& runs) {
    int highest = 0, lowestOdd = 99;
    for (const Run& r : runs) {
        highest = std::max(highest, r.level);
        if (r.level & 1) lowestOdd = std::min(lowestOdd, r.level);
    }
    for (int level = highest; level >= lowestOdd && level > 0; --level) {
        size_t i = 0;
        while (i < runs.size()) {
            if (runs[i].level < level) { ++i; continue; }
            size_t j = i;
            while (j < runs.size() && runs[j].level >= level) ++j;
            std::reverse(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(j));
            i = j;
        }
    }
}

}  // namespace eng::text
