// Scripts from HarfBuzz, directions and order from FriBidi.
#include "script_runs.h"

#include <fribidi.h>
#include <hb.h>

#include <cstddef>

namespace eng::text {
namespace {

// HarfBuzz owns this shared default object, so it is fetched once and not destroyed here.
hb_unicode_funcs_t* unicode() {
    static hb_unicode_funcs_t* const funcs = hb_unicode_funcs_get_default();
    return funcs;
}

}  // namespace

// Direction and script are judged separately: Latin A gives Ltr with Latn, the digit 5 gives Digit
// with 0, and a space gives Neutral with 0. Script 0 means the character has none of its own.
CharClass classify(uint32_t cp) {
    const FriBidiCharType type = fribidi_get_bidi_type(cp);
    const Kind kind = FRIBIDI_IS_NUMBER(type)    ? Kind::Digit
                      : !FRIBIDI_IS_LETTER(type) ? Kind::Neutral
                      : FRIBIDI_IS_RTL(type)     ? Kind::Rtl
                                                 : Kind::Ltr;
    switch (const hb_script_t script = hb_unicode_script(unicode(), cp)) {
        case HB_SCRIPT_COMMON:
        case HB_SCRIPT_INHERITED:
        case HB_SCRIPT_UNKNOWN:
            return {kind, 0};
        // Kana and ideographs share one run: one font covers them and nothing shapes across.
        case HB_SCRIPT_HIRAGANA:
        case HB_SCRIPT_KATAKANA:
            // Hiragana U+304B and the ideograph U+6F22 therefore both return Hani.
            return {kind, hb_script_to_iso15924_tag(HB_SCRIPT_HAN)};
        default:
            return {kind, hb_script_to_iso15924_tag(script)};
    }
}

// True for a combining accent such as U+0301 and for the zero width joiner U+200D, which is a
// format character.
bool bindsToPrevious(uint32_t cp) {
    switch (hb_unicode_general_category(unicode(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
        case HB_UNICODE_GENERAL_CATEGORY_FORMAT:
            return true;
        default:
            return false;
    }
}

BidiLine resolveBidi(const std::vector<uint32_t>& cps) {
    BidiLine line;
    const auto n = static_cast<FriBidiStrIndex>(cps.size());
    std::vector<FriBidiCharType> types(cps.size());
    fribidi_get_bidi_types(cps.data(), n, types.data());
    std::vector<FriBidiBracketType> brackets(cps.size());
    fribidi_get_bracket_types(cps.data(), n, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(cps.size(), 0);
    std::vector<FriBidiStrIndex> map(cps.size());
    // FriBidi reorders this map in place, so it must start as the identity.
    for (FriBidiStrIndex i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
    // The line is its own paragraph, its direction that of its first strong character.
    FriBidiParType direction = FRIBIDI_PAR_ON;
    // Both calls return 0 on failure, and an empty line skips them. Two Latin letters followed by
    // two Hebrew ones get levels 0 0 1 1 and the map 0 1 3 2: each visual position holds the index
    // of the character shown there.
    if (n > 0 && (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction,
                                                      levels.data()) == 0 ||
                  fribidi_reorder_line(0, types.data(), n, 0, direction, levels.data(), nullptr,
                                       map.data()) == 0)) {
        // Out of memory: drawn left to right as stored.
        levels.assign(cps.size(), 0);
        // Reset as well as the levels, so that the two agree.
        for (FriBidiStrIndex i = 0; i < n; ++i) map[static_cast<size_t>(i)] = i;
    }
    // Copied only now because reordering also resets the levels of trailing white space.
    line.levels.assign(levels.begin(), levels.end());
    line.visual.assign(map.begin(), map.end());
    return line;
}

}  // namespace eng::text
