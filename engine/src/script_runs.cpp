// Character classes by Unicode block, and the levels of a line.
#include "script_runs.h"

namespace eng::text {
namespace {
bool inRange(uint32_t cp, uint32_t lo, uint32_t hi) { return cp >= lo && cp <= hi; }
}  // namespace

// The tests run in order and the first match wins, so narrow ranges must stay above the wider
// blocks that contain them.
CharClass classify(uint32_t cp) {
    if (cp < 0x80) {
        // Setting bit 0x20 folds capitals onto small letters: 'A' 0x41 becomes 0x61. '@' becomes
        // 0x60 and '[' becomes 0x7B, both just outside the range.
        if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') return {Kind::Ltr, "Latn"};
        if (cp >= '0' && cp <= '9') return {Kind::Digit, nullptr};
        return {Kind::Neutral, nullptr};
    }
    // 0xD7 and 0xF7 are the multiplication and division signs; they fall through to the neutral
    // test below.
    if (inRange(cp, 0x00C0, 0x024F) && cp != 0xD7 && cp != 0xF7) return {Kind::Ltr, "Latn"};
    if (inRange(cp, 0x1E00, 0x1EFF)) return {Kind::Ltr, "Latn"};
    if (inRange(cp, 0x0370, 0x03FF)) return {Kind::Ltr, "Grek"};
    if (inRange(cp, 0x0400, 0x052F)) return {Kind::Ltr, "Cyrl"};
    if (inRange(cp, 0x0590, 0x05FF)) return {Kind::Rtl, "Hebr"};
    // These digits and the marks after them lie inside 0x0600 to 0x06FF, so moving them below the
    // Arabic test would make them right to left.
    if (inRange(cp, 0x0660, 0x0669) || inRange(cp, 0x06F0, 0x06F9)) return {Kind::Digit, nullptr};
    if (inRange(cp, 0x064B, 0x065F) || cp == 0x0670) return {Kind::Neutral, nullptr};  // marks
    if (inRange(cp, 0x0600, 0x06FF) || inRange(cp, 0x0750, 0x077F) || inRange(cp, 0x08A0, 0x08FF) ||
        inRange(cp, 0xFB50, 0xFDFF) || inRange(cp, 0xFE70, 0xFEFF))
        return {Kind::Rtl, "Arab"};
    if (inRange(cp, 0x0900, 0x097F) || inRange(cp, 0xA8E0, 0xA8FF)) return {Kind::Ltr, "Deva"};
    if (inRange(cp, 0x0E00, 0x0E7F)) return {Kind::Ltr, "Thai"};
    if (inRange(cp, 0x1100, 0x11FF) || inRange(cp, 0x3130, 0x318F) || inRange(cp, 0xAC00, 0xD7AF))
        return {Kind::Ltr, "Hang"};
    // Kana and ideographs share one run: one font covers them and nothing shapes across.
    if (inRange(cp, 0x3040, 0x30FF) || inRange(cp, 0x31F0, 0x31FF) || inRange(cp, 0x3400, 0x4DBF) ||
        inRange(cp, 0x4E00, 0x9FFF) || inRange(cp, 0xF900, 0xFAFF))
        return {Kind::Ltr, "Hani"};
    if (inRange(cp, 0x0080, 0x00BF) || inRange(cp, 0x0300, 0x036F) || inRange(cp, 0x2000, 0x2BFF) ||
        inRange(cp, 0x3000, 0x303F) || inRange(cp, 0xFF00, 0xFFEF) || cp == 0xD7 || cp == 0xF7)
        return {Kind::Neutral, nullptr};
    // Anything unlisted still counts as strong left to right, so it can decide a line's direction,
    // while its script comes from its neighbours.
    return {Kind::Ltr, nullptr};
}

bool bindsToPrevious(uint32_t cp) {
    return inRange(cp, 0x200B, 0x200F) || inRange(cp, 0x0300, 0x036F) || cp == 0xFE0F;
}

// cls must hold one class for each entry of cps, in the same order; only the length of cps is
// used. A line with no strong character is left to right.
std::vector<int> resolveLevels(const std::vector<uint32_t>& cps, const std::vector<CharClass>& cls) {
    bool lineRtl = false;
    for (const CharClass& c : cls) {
        if (c.kind == Kind::Ltr || c.kind == Kind::Rtl) {
            lineRtl = c.kind == Kind::Rtl;
            break;
        }
    }
    const size_t n = cps.size();
    // Direction each character counts as for its neutral neighbours: digits count as the
    // strong text before them (so numbers inside Arabic stay inside it).
    std::vector<int> dir(n, 0);  // -1 rtl, +1 ltr, 0 neutral
    // Digits ahead of any strong character take the line's direction.
    int lastStrong = lineRtl ? -1 : +1;
    for (size_t i = 0; i < n; ++i) {
        if (cls[i].kind == Kind::Ltr) lastStrong = dir[i] = +1;
        else if (cls[i].kind == Kind::Rtl) lastStrong = dir[i] = -1;
        else if (cls[i].kind == Kind::Digit) dir[i] = lastStrong;
    }
    std::vector<int> levels(n, 0);
    const int base = lineRtl ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        int d = dir[i];
        if (cls[i].kind == Kind::Neutral) {
            // A side with no strong character or digit counts as the line's direction. Neutrals
            // are passed over in both scans, so a whole stretch of them gets the same answer.
            int before = lineRtl ? -1 : +1, after = before;
            for (size_t k = i; k-- > 0;)
                if (dir[k] != 0 && cls[k].kind != Kind::Neutral) { before = dir[k]; break; }
            for (size_t k = i + 1; k < n; ++k)
                if (dir[k] != 0 && cls[k].kind != Kind::Neutral) { after = dir[k]; break; }
            // Between opposite directions the line wins: in a left-to-right line, a space between
            // Latin and Hebrew stays at level 0.
            d = before == after ? before : (lineRtl ? -1 : +1);
        }
        // Digits need an even level to keep their order, even inside right-to-left text. For a
        // Latin letter, space, Hebrew letter, space and '1', the levels are 0, 0, 1, 1, 2: the
        // second space has -1 on both sides, and the digit took -1 from the Hebrew letter.
        if (cls[i].kind == Kind::Digit) levels[i] = (base == 1 || d < 0) ? 2 : 0;
        else if (d < 0) levels[i] = 1;
        else levels[i] = base == 1 ? 2 : 0;
    }
    return levels;
}

}  // namespace eng::text
