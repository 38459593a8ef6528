// Text layout over SDL_ttf + HarfBuzz. The bidi handling is deliberately small: a line is
// right to left when its first strong character is; neutrals take the direction of the strong
// characters around them (else the line's); digits always read left to right; runs are then
// reordered by level. That is enough for whole-line Arabic with Latin words or numbers in it.
#include "text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "engine/file_io.h"
#include "engine/files.h"
#include "engine/log.h"

namespace eng::text {
namespace {

// Tried in this order for a glyph the label's font lacks; the first also stands in for a
// label font that cannot be opened. Each face is taken bold where that file is there (the
// game's captions are bold), else regular.
struct FallbackFace {
    const char* bold;
    const char* regular;
};
constexpr FallbackFace kFallbackFiles[] = {
    {"NotoSans-Bold.ttf", "NotoSans-Regular.ttf"},
    {"NotoSansArabic-Bold.ttf", "NotoSansArabic-Regular.ttf"},
    {"NotoSansDevanagari-Bold.ttf", "NotoSansDevanagari-Regular.ttf"},
    {"NotoSansCJK-Bold.ttc", "NotoSansCJK-Regular.ttc"},
    {"NotoSansHebrew-Bold.ttf", "NotoSansHebrew-Regular.ttf"},
    {"NotoSansThai-Bold.ttf", "NotoSansThai-Regular.ttf"},
};
constexpr const char* kSystemFontDirs[] = {
    "/usr/share/fonts/truetype/noto/",
    "/usr/share/fonts/opentype/noto/",
};

bool fileReadable(const std::string& path) {
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    if (!rw) return false;
    SDL_RWclose(rw);
    return true;
}

class FontCache {
public:
    static FontCache& instance() {
        // Never destroyed: the fonts stay open, and reachable, until the process ends.
        static FontCache& cache = *new FontCache;
        return cache;
    }

    /// The label's font at px, or the first fallback when it cannot be opened.
    TTF_Font* primary(const std::string& fontFile, int px) {
        if (!ready()) return nullptr;
        refreshForRoot();
        auto found = primaryPaths_.find(fontFile);
        if (found == primaryPaths_.end())
            found = primaryPaths_.emplace(fontFile, FileUtils::instance().fullPathFor(fontFile)).first;
        TTF_Font* font = found->second.empty() ? nullptr : open(found->second, px);
        if (font) return font;
        if (warned_.insert(fontFile).second)
            log("TEXT: cannot open font '%s', using fallback", fontFile.c_str());
        for (size_t i = 0; i < fallbackCount(); ++i)
            if (TTF_Font* backup = fallbackAt(i, px)) return backup;
        return nullptr;
    }

    /// Fallback fonts are opened only when a glyph is looked up in them: most texts never
    /// need the large CJK face.
    size_t fallbackCount() {
        refreshForRoot();
        return fallbackPaths_.size();
    }
    TTF_Font* fallbackAt(size_t i, int px) { return i < fallbackPaths_.size() ? open(fallbackPaths_[i], px) : nullptr; }

    void closeAll() {
        for (auto& entry : fonts_)
            if (entry.second.font) TTF_CloseFont(entry.second.font);
        fonts_.clear();
        primaryPaths_.clear();
        fallbackRoot_.clear();
        fallbackResolved_ = false;
    }

private:
    bool ready() {
        if (!initTried_) {
            initTried_ = true;
            initOk_ = TTF_WasInit() > 0 || TTF_Init() == 0;
            if (!initOk_) log("TEXT: cannot start the font library: %s", TTF_GetError());
        }
        return initOk_;
    }

    // Paths depend on the asset folder (its fonts/fallback/ comes first), so a new folder
    // means looking again.
    void refreshForRoot() {
        const std::string& root = FileUtils::instance().assetRoot();
        if (fallbackResolved_ && root == fallbackRoot_) return;
        fallbackResolved_ = true;
        fallbackRoot_ = root;
        primaryPaths_.clear();
        fallbackPaths_.clear();
        for (const FallbackFace& face : kFallbackFiles) {
            std::string path;
            for (const char* file : {face.bold, face.regular}) {
                if (path.empty()) path = FileUtils::instance().fullPathFor(std::string("fonts/fallback/") + file);
                for (const char* dir : kSystemFontDirs) {
                    if (!path.empty()) break;
                    if (fileReadable(std::string(dir) + file)) path = std::string(dir) + file;
                }
            }
            if (!path.empty()) fallbackPaths_.push_back(path);
        }
    }

    // One face per file, resized as needed: a face per size would hold its own copy of the
    // shaping tables, megabytes each for the CJK font. A layout runs at one size throughout.
    TTF_Font* open(const std::string& path, int px) {
        auto found = fonts_.find(path);
        if (found == fonts_.end()) {
            OpenFont f;
            f.font = TTF_OpenFont(path.c_str(), px);  // a failure is remembered too
            if (f.font) io::noteOpened(path);
            f.px = px;
            found = fonts_.emplace(path, f).first;
        }
        OpenFont& f = found->second;
        if (f.font && f.px != px && TTF_SetFontSize(f.font, px) == 0) f.px = px;
        return f.font;
    }

    struct OpenFont {
        TTF_Font* font = nullptr;
        int px = 0;
    };
    std::map<std::string, OpenFont> fonts_;
    std::map<std::string, std::string> primaryPaths_;
    std::set<std::string> warned_;
    std::string fallbackRoot_;
    bool fallbackResolved_ = false;
    std::vector<std::string> fallbackPaths_;
    bool initTried_ = false;
    bool initOk_ = false;
};

// ---- characters -------------------------------------------------------------------------

enum class Kind { Neutral, Ltr, Rtl, Digit };

struct CharClass {
    Kind kind;
    const char* script;  // ISO 15924 tag for shaping; nullptr: take the neighbours'
};

bool inRange(uint32_t cp, uint32_t lo, uint32_t hi) { return cp >= lo && cp <= hi; }

CharClass classify(uint32_t cp) {
    if (cp < 0x80) {
        if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z') return {Kind::Ltr, "Latn"};
        if (cp >= '0' && cp <= '9') return {Kind::Digit, nullptr};
        return {Kind::Neutral, nullptr};
    }
    if (inRange(cp, 0x00C0, 0x024F) && cp != 0xD7 && cp != 0xF7) return {Kind::Ltr, "Latn"};
    if (inRange(cp, 0x1E00, 0x1EFF)) return {Kind::Ltr, "Latn"};
    if (inRange(cp, 0x0370, 0x03FF)) return {Kind::Ltr, "Grek"};
    if (inRange(cp, 0x0400, 0x052F)) return {Kind::Ltr, "Cyrl"};
    if (inRange(cp, 0x0590, 0x05FF)) return {Kind::Rtl, "Hebr"};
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
    return {Kind::Ltr, nullptr};
}

// Joiners and marks stay with the glyph before them even if that font does not list them.
bool bindsToPrevious(uint32_t cp) {
    return inRange(cp, 0x200B, 0x200F) || inRange(cp, 0x0300, 0x036F) || cp == 0xFE0F;
}

std::vector<uint32_t> decodeUtf8(const std::string& s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc >> 6) != 2) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || cp > 0x10FFFF || inRange(cp, 0xD800, 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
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

// ---- layout -----------------------------------------------------------------------------

struct Run {
    TTF_Font* font = nullptr;
    const char* script = "Zyyy";
    int level = 0;  // odd: shaped right to left
    std::string utf8;
    int x = 0;
    int width = 0;
};

struct Line {
    std::vector<Run> runs;  // in visual order, left to right
    int width = 0;
    int height = 0;
    int ascent = 0;
};

struct Layout {
    std::vector<Line> lines;
    int width = 0;
    int height = 0;
};

void shapeAs(TTF_Font* font, const Run& run) {
    TTF_SetFontScriptName(font, run.script);
    TTF_SetFontDirection(font, (run.level & 1) ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
}

// The fallback fonts at one pixel size, opened on first use.
struct Fallbacks {
    int px;
    size_t count() const { return FontCache::instance().fallbackCount(); }
    TTF_Font* at(size_t i) const { return FontCache::instance().fallbackAt(i, px); }
};

TTF_Font* fontFor(uint32_t cp, bool weak, TTF_Font* previous, TTF_Font* primary, const Fallbacks& fallbacks) {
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

// Embedding level of every character (0/1 for a left-to-right/right-to-left line, one more
// for text running against the line).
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
            int before = lineRtl ? -1 : +1, after = before;
            for (size_t k = i; k-- > 0;)
                if (dir[k] != 0 && cls[k].kind != Kind::Neutral) { before = dir[k]; break; }
            for (size_t k = i + 1; k < n; ++k)
                if (dir[k] != 0 && cls[k].kind != Kind::Neutral) { after = dir[k]; break; }
            d = before == after ? before : (lineRtl ? -1 : +1);
        }
        if (cls[i].kind == Kind::Digit) levels[i] = (base == 1 || d < 0) ? 2 : 0;
        else if (d < 0) levels[i] = 1;
        else levels[i] = base == 1 ? 2 : 0;
    }
    return levels;
}

// Reverses every stretch of runs at each level from the highest down to the lowest odd one.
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

Line layoutLine(const std::string& textLine, TTF_Font* primary, const Fallbacks& fallbacks) {
    Line line;
    std::vector<uint32_t> cps = decodeUtf8(textLine);
    std::vector<CharClass> cls;
    cls.reserve(cps.size());
    for (uint32_t cp : cps) cls.push_back(classify(cp));
    std::vector<int> levels = resolveLevels(cps, cls);

    // Scripts of neutrals and digits come from the text before them, or else after them.
    std::vector<const char*> scripts(cps.size(), nullptr);
    const char* current = nullptr;
    for (size_t i = 0; i < cps.size(); ++i) scripts[i] = current = cls[i].script ? cls[i].script : current;
    current = "Zyyy";
    for (size_t i = cps.size(); i-- > 0;) {
        if (cls[i].script) current = cls[i].script;
        else if (!scripts[i]) scripts[i] = current;
    }

    TTF_Font* previous = nullptr;
    for (size_t i = 0; i < cps.size(); ++i) {
        bool weak = cls[i].kind == Kind::Neutral || cls[i].kind == Kind::Digit;
        TTF_Font* font = fontFor(cps[i], weak, previous, primary, fallbacks);
        previous = font;
        if (line.runs.empty() || line.runs.back().font != font || line.runs.back().level != levels[i] ||
            std::string(line.runs.back().script) != scripts[i]) {
            Run run;
            run.font = font;
            run.script = scripts[i];
            run.level = levels[i];
            line.runs.push_back(std::move(run));
        }
        appendUtf8(line.runs.back().utf8, cps[i]);
    }
    reorderRuns(line.runs);

    // A line is as tall as the label's face makes it, and taller only where a fallback
    // face's letters really reach: fallback faces declare room for stacked marks (Arabic's
    // is twice its size), which would make a two-line caption twice as tall as it looks.
    const int gap = TTF_FontLineSkip(primary) - (TTF_FontAscent(primary) - TTF_FontDescent(primary));
    int ascent = TTF_FontAscent(primary), descent = -TTF_FontDescent(primary);
    for (Run& run : line.runs) {
        shapeAs(run.font, run);
        int w = 0, h = 0;
        if (TTF_SizeUTF8(run.font, run.utf8.c_str(), &w, &h) != 0) w = 0;
        run.x = line.width;
        run.width = w;
        line.width += w;
        if (run.font == primary) continue;
        for (uint32_t cp : decodeUtf8(run.utf8)) {
            int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
            if (TTF_GlyphMetrics32(run.font, cp, &minX, &maxX, &minY, &maxY, &advance) != 0) continue;
            ascent = std::max(ascent, maxY);
            descent = std::max(descent, -minY);
        }
    }
    line.ascent = ascent;
    line.height = ascent + descent + std::max(0, gap);
    return line;
}

// Spaces that stand beside a line feed are dropped: "Tap \n Fast" is centred as "Tap" and
// "Fast", not as "Tap " and " Fast".
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n') lines.emplace_back();
        else if (c != '\r') lines.back() += c;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        if (i + 1 < lines.size()) line.erase(line.find_last_not_of(" \t") + 1);
        if (i > 0) line.erase(0, std::min(line.find_first_not_of(" \t"), line.size()));
    }
    return lines;
}

// The surface in 32-bit ARGB, the layout the blend below reads (the one SDL_ttf's blended
// text comes in); the original is freed.
SDL_Surface* argb(SDL_Surface* s) {
    if (!s || s->format->format == SDL_PIXELFORMAT_ARGB8888) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return converted;
}

// src over dst where dst may be transparent (straight, not premultiplied, alpha), so a rim's
// soft border stays as dark as the rim instead of taking the empty surface's colour.
void blendOver(const SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    for (int sy = 0; sy < src->h; ++sy) {
        const int dy = y + sy;
        if (dy < 0 || dy >= dst->h) continue;
        const auto* s = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + sy * src->pitch);
        auto* d = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(dst->pixels) + dy * dst->pitch);
        for (int sx = 0; sx < src->w; ++sx) {
            const int dx = x + sx;
            const uint32_t sp = s[sx];
            const uint32_t sa = sp >> 24;
            if (dx < 0 || dx >= dst->w || sa == 0) continue;
            const uint32_t dp = d[dx];
            const uint32_t da = dp >> 24;
            const uint32_t keep = da * (255 - sa);  // dst's share, in 255ths squared
            const uint32_t outA = sa * 255 + keep;  // 255ths squared
            uint32_t out = (outA / 255) << 24;
            for (int shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (((sp >> shift) & 0xFF) * sa * 255 + ((dp >> shift) & 0xFF) * keep + outA / 2) / outA;
                out |= std::min(c, 255u) << shift;
            }
            d[dx] = out;
        }
    }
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

int clampPixels(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

}  // namespace

int edgePixels(float edge, int pixelSize) {
    if (!(edge > 0)) return 0;
    return std::clamp(static_cast<int>(std::lround(edge * static_cast<float>(pixelSize))), 1, 64);
}

Size measurePixels(const std::string& text, const std::string& fontFile, int pixelSize,
                   int edgePixels) {
    Layout layout;
    pixelSize = std::max(1, pixelSize);
    const float rim = 2.0f * static_cast<float>(std::max(0, edgePixels));
    if (!layoutText(text, fontFile, pixelSize, layout)) {
        // No font at all: a rough box so layouts that depend on sizes still behave.
        size_t widest = 0;
        std::vector<std::string> lines = splitLines(text);
        for (const std::string& s : lines) widest = std::max(widest, decodeUtf8(s).size());
        return {static_cast<float>(widest) * pixelSize * 0.5f + rim,
                static_cast<float>(lines.size()) * pixelSize * 1.2f + rim};
    }
    return {static_cast<float>(layout.width) + rim, static_cast<float>(layout.height) + rim};
}

SDL_Surface* renderWhite(const std::string& text, const std::string& fontFile, int pixelSize,
                         TextHAlign align, int edgePixels) {
    Layout layout;
    if (!layoutText(text, fontFile, std::max(1, pixelSize), layout) || layout.width <= 0 ||
        layout.height <= 0)
        return nullptr;
    const int rim = std::max(0, edgePixels);
    const int surfaceW = layout.width + 2 * rim, surfaceH = layout.height + 2 * rim;
    if (surfaceW > kMaxSurfaceSide || surfaceH > kMaxSurfaceSide ||
        static_cast<long long>(surfaceW) * surfaceH > kMaxSurfacePixels) {
        log("TEXT: a text of %dx%d pixels is too large to draw", surfaceW, surfaceH);
        return nullptr;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, surfaceW, surfaceH, 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    if (!target) return nullptr;
    SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};
    const SDL_Color black{0, 0, 0, 255};
    int top = rim;
    for (const Line& line : layout.lines) {
        int left = rim + (align == TextHAlign::Left     ? 0
                          : align == TextHAlign::Right ? layout.width - line.width
                                                       : (layout.width - line.width) / 2);
        for (const Run& run : line.runs) {
            if (run.utf8.empty()) continue;
            const int x = left + run.x, y = top + line.ascent - TTF_FontAscent(run.font);
            if (rim > 0) {
                // The face's own outline (a stroke of the glyph shapes), so the rim is as wide
                // for a fallback face as for the label's. The label's colour tints the picture
                // later: the rim stays black for every colour.
                TTF_SetFontOutline(run.font, rim);
                shapeAs(run.font, run);
                SDL_Surface* outline = argb(TTF_RenderUTF8_Blended(run.font, run.utf8.c_str(), black));
                TTF_SetFontOutline(run.font, 0);
                if (outline) {
                    blendOver(outline, target, x - rim, y - rim);
                    SDL_FreeSurface(outline);
                }
            }
            shapeAs(run.font, run);
            SDL_Surface* glyphs = argb(TTF_RenderUTF8_Blended(run.font, run.utf8.c_str(), white));
            if (!glyphs) continue;
            blendOver(glyphs, target, x, y);
            SDL_FreeSurface(glyphs);
        }
        top += line.height;
    }
    return target;
}

std::vector<std::string> visualRuns(const std::string& line, const std::string& fontFile,
                                    int pixelSize) {
    std::vector<std::string> runs;
    FontCache& cache = FontCache::instance();
    TTF_Font* primary = cache.primary(fontFile, std::max(1, pixelSize));
    if (!primary) return runs;
    for (const Run& run : layoutLine(line, primary, Fallbacks{std::max(1, pixelSize)}).runs)
        runs.push_back(run.utf8);
    return runs;
}

void closeFonts() { FontCache::instance().closeAll(); }

}  // namespace eng::text

namespace eng {

Size measureText(const std::string& text, const std::string& fontFile, float fontSize, float edge) {
    const int px = text::clampPixels(fontSize);
    return text::measurePixels(text, fontFile, px, text::edgePixels(edge, px));
}

}  // namespace eng
