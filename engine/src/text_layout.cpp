// Lines into runs: a font for each character, its script and level, runs in visual order,
// each measured as its font shapes it.
#include "text_layout.h"

#include <hb.h>

#include <algorithm>

#include "engine/utf8.h"

namespace eng::text {
namespace {

TTF_Font* fontFor(uint32_t cp, bool weak, TTF_Font* previous, TTF_Font* primary,
                  const Fallbacks& fallbacks) {
    if (previous && (weak || bindsToPrevious(cp)) &&
        (bindsToPrevious(cp) || TTF_GlyphIsProvided32(previous, cp)))
        return previous;
    if (TTF_GlyphIsProvided32(primary, cp)) return primary;
    for (size_t i = 0; i < fallbacks.count(); ++i) {
        TTF_Font* font = fallbacks.at(i);
        if (font && TTF_GlyphIsProvided32(font, cp)) return font;
    }
    return previous ? previous : primary;
}

}  // namespace

void shapeAs(TTF_Font* font, const Run& run) {
    char name[5] = {};
    hb_tag_to_string(run.script, name);
    TTF_SetFontScriptName(font, name);
    TTF_SetFontDirection(font, (run.level & 1) ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
}

Line layoutLine(const std::string& textLine, TTF_Font* primary, const Fallbacks& fallbacks) {
    Line line;
    std::vector<uint32_t> cps = utf8::decode(textLine);
    std::vector<CharClass> cls;
    cls.reserve(cps.size());
    for (uint32_t cp : cps) cls.push_back(classify(cp));
    const BidiLine bidi = resolveBidi(cps);
    const std::vector<int>& levels = bidi.levels;

    // Scripts of neutrals and digits come from the text before them, or else after them.
    std::vector<uint32_t> scripts(cps.size(), 0);
    uint32_t current = 0;
    for (size_t i = 0; i < cps.size(); ++i)
        scripts[i] = current = cls[i].script ? cls[i].script : current;
    current = scriptTag("Zyyy");
    for (size_t i = cps.size(); i-- > 0;) {
        if (cls[i].script)
            current = cls[i].script;
        else if (!scripts[i])
            scripts[i] = current;
    }

    // Runs in logical order, then in the order their characters are seen in.
    std::vector<Run> logical;
    std::vector<size_t> runOf(cps.size());
    TTF_Font* previous = nullptr;
    for (size_t i = 0; i < cps.size(); ++i) {
        bool weak = cls[i].kind == Kind::Neutral || cls[i].kind == Kind::Digit;
        TTF_Font* font = fontFor(cps[i], weak, previous, primary, fallbacks);
        previous = font;
        if (logical.empty() || logical.back().font != font || logical.back().level != levels[i] ||
            logical.back().script != scripts[i]) {
            Run run;
            run.font = font;
            run.script = scripts[i];
            run.level = levels[i];
            logical.push_back(std::move(run));
        }
        utf8::append(logical.back().utf8, cps[i]);
        runOf[i] = logical.size() - 1;
    }
    // A run is at one level, so its characters stay together when the line is reordered.
    std::vector<bool> placed(logical.size(), false);
    for (int i : bidi.visual) {
        const size_t r = runOf[static_cast<size_t>(i)];
        if (placed[r]) continue;
        placed[r] = true;
        line.runs.push_back(std::move(logical[r]));
    }

    // A line is as tall as the label's face makes it, and taller only where a fallback
    // face's letters really reach: fallback faces declare room for stacked marks (Arabic's
    // is twice its size), which would make a two-line caption twice as tall as it looks.
    const int gap =
        TTF_FontLineSkip(primary) - (TTF_FontAscent(primary) - TTF_FontDescent(primary));
    int ascent = TTF_FontAscent(primary), descent = -TTF_FontDescent(primary);
    for (Run& run : line.runs) {
        shapeAs(run.font, run);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(run.font, run.utf8.c_str(), &w, &h) != 0) w = 0;
        run.x = line.width;
        run.width = w;
        line.width += w;
        if (run.font == primary) continue;
        for (uint32_t cp : utf8::decode(run.utf8)) {
            int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
            if (TTF_GlyphMetrics32(run.font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0)
                continue;
            ascent = std::max(ascent, maxY);
            descent = std::max(descent, -minY);
        }
    }
    line.ascent = ascent;
    line.height = ascent + descent + std::max(0, gap);
    return line;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else if (c != '\r')
            lines.back() += c;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (i + 1 < lines.size()) line.erase(line.find_last_not_of(" \t") + 1);
        if (i > 0) line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    }
    return lines;
}

bool layoutText(const std::string& text, const std::string& fontFile, int px, Layout& out) {
    FontCache& cache = FontCache::instance();
    TTF_Font* primary = cache.primary(fontFile, px);
    if (!primary) return false;
    const Fallbacks fallbacks{px};
    for (const std::string& s : splitLines(text)) {
        out.lines.push_back(layoutLine(s, primary, fallbacks));
        out.width = std::max(out.width, out.lines.back().width);
        out.height += out.lines.back().height;
    }
    return true;
}

}  // namespace eng::text
