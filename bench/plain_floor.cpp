/*
 * Draws recorded quads with one SDL blit each, after preparing a scaled and tinted copy for every
 * distinct look. prepare must run before draw with the same quads and a target of the same size,
 * because both build the lookup key from the part of the quad that falls inside the target. Images
 * are loaded once per file and kept, while text is rendered anew for each new copy. The reader and
 * writer below carry the same quads and sources through a JSON file, where a quad names its source
 * by index.
 */
#include "bench/plain_floor.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <rapidjson/document.h>
#include <rapidjson/istreamwrapper.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// How an ARGB8888 copy lets what is under it show: not at all (copied, never blended),
// only through fully clear pixels (a colour key: clear pixels skipped, the rest copied, in
// runs), or through pixels in between (blended).
enum class Alpha { Opaque, Keyed, Blended };

// Stops at the first pixel that is partly clear, since that alone decides for blending. Alphas of
// only 0 and 255 give Keyed; only 255 gives Opaque.
Alpha alphaOf(const SDL_Surface* s) {
    bool clear = false;
    for (int y = 0; y < s->h; ++y) {
        const auto* px = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                           y * s->pitch);
        for (const uint32_t* p = px; p < px + s->w; ++p) {
            const uint32_t a = *p >> 24;
            if (a != 0 && a != 0xFF) return Alpha::Blended;
            clear = clear || a == 0;
        }
    }
    return clear ? Alpha::Keyed : Alpha::Opaque;
}

// A colour no opaque pixel of s has, painted into its clear pixels: the key to skip them by.
uint32_t paintKey(SDL_Surface* s) {
    // If magenta is taken, the search steps on and wraps within 24 bits: 0xFF00FF + 0x010203 is
    // 0x1000302, which the mask cuts to 0x000302.
    uint32_t key = 0x00FF00FFu;  // magenta, the usual choice, unless the picture uses it
    auto used = [s](uint32_t rgb) {
        for (int y = 0; y < s->h; ++y) {
            const auto* px = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
            if (std::any_of(px, px + s->w,
                            [rgb](uint32_t p) { return p >> 24 && (p & 0xFFFFFFu) == rgb; }))
                return true;
        }
        return false;
    };
    while (used(key)) key = (key + 0x010203u) & 0xFFFFFFu;
    // The painted pixels become opaque, so the key colour survives the conversion to a target
    // format without alpha.
    for (int y = 0; y < s->h; ++y) {
        auto* px = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
        for (uint32_t* p = px; p < px + s->w; ++p)
            if (!(*p >> 24)) *p = 0xFF000000u | key;
    }
    return key;
}

// Each line of text centred under the one before, white on transparency (ARGB8888).
SDL_Surface* renderText(const QuadSource& source) {
    if (!TTF_WasInit() && TTF_Init() != 0) return nullptr;
    TTF_Font* font = TTF_OpenFont(source.font.c_str(), source.px);
    if (!font) return nullptr;
    std::vector<SDL_Surface*> lines;
    std::istringstream text(source.text);
    int w = 1, h = 0;
    for (std::string line; std::getline(text, line);) {
        // An empty line is rendered as a space so that it still takes up a line's height.
        SDL_Surface* s =
            TTF_RenderUTF8_Blended(font, line.empty() ? " " : line.c_str(), {255, 255, 255, 255});
        if (!s) continue;
        w = std::max(w, s->w);
        h += s->h;
        lines.push_back(s);
    }
    TTF_CloseFont(font);
    // At least 1 x 1, so empty text still gives a surface. New pixels start fully clear.
    SDL_Surface* out =
        SDL_CreateRGBSurfaceWithFormat(0, w, std::max(1, h), 32, SDL_PIXELFORMAT_ARGB8888);
    int y = 0;
    for (SDL_Surface* s : lines) {
        if (out) {
            // Without blending, the glyphs' alpha is copied as it is instead of being mixed into
            // the clear background.
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            // With a widest line of 100 pixels, a line of 60 starts at x = 20.
            SDL_Rect at{(w - s->w) / 2, y, s->w, s->h};
            SDL_BlitSurface(s, nullptr, out, &at);
        }
        y += s->h;
        SDL_FreeSurface(s);
    }
    return out;
}

}  // namespace

// Sources and frames are appended to out, so a caller that wants only this record passes an empty
// one. A file that cannot be opened ends here too, as a parse error. Past the check on the
// top-level keys, the fields are taken to have the expected types.
bool readQuads(const std::string& path, QuadRecord& out) {
    std::ifstream in(path);
    rapidjson::IStreamWrapper stream(in);
    rapidjson::Document doc;
    doc.ParseStream(stream);
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("frames") ||
        !doc.HasMember("sources")) {
        std::fprintf(stderr, "floor: '%s' is not a record of quads\n", path.c_str());
        return false;
    }
    out.width = doc["width"].GetInt();
    out.height = doc["height"].GetInt();
    for (const auto& s : doc["sources"].GetArray()) {
        QuadSource source;
        if (s.HasMember("file")) source.file = s["file"].GetString();
        if (s.HasMember("text")) {
            source.text = s["text"].GetString();
            source.font = s["font"].GetString();
            source.px = s["px"].GetInt();
        }
        out.sources.push_back(source);
    }
    for (const auto& frame : doc["frames"].GetArray()) {
        std::vector<Quad> quads;
        for (const auto& q : frame.GetArray()) {
            // Nine numbers in the order writeQuads puts them: source, x, y, width, height, red,
            // green, blue, alpha. So 0, 10, 20, 64, 64, 255, 255, 255, 128 is source 0 at (10,
            // 20), untinted and half clear.
            auto at = [&q](unsigned i) { return q[i].GetInt(); };
            quads.push_back({at(0),
                             {at(1), at(2), at(3), at(4)},
                             static_cast<uint8_t>(at(5)),
                             static_cast<uint8_t>(at(6)),
                             static_cast<uint8_t>(at(7)),
                             static_cast<uint8_t>(at(8))});
        }
        out.frames.push_back(std::move(quads));
    }
    return true;
}

// The whole text is built in memory before the file is opened.
bool writeQuads(const std::string& path, const QuadRecord& record) {
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> out(text);
    out.StartObject();
    out.Key("width");
    out.Int(record.width);
    out.Key("height");
    out.Int(record.height);
    out.Key("frames");
    out.StartArray();
    for (const auto& frame : record.frames) {
        out.StartArray();
        for (const Quad& q : frame) {
            out.StartArray();
            for (int v : {q.source, q.rect.x, q.rect.y, q.rect.w, q.rect.h, int{q.r}, int{q.g},
                          int{q.b}, int{q.a}})
                out.Int(v);
            out.EndArray();
        }
        out.EndArray();
    }
    out.EndArray();
    out.Key("sources");
    out.StartArray();
    for (const QuadSource& s : record.sources) {
        out.StartObject();
        // An empty file name is what marks a source as text, here and in make.
        if (s.file.empty()) {
            out.Key("text");
            out.String(s.text.c_str());
            out.Key("font");
            out.String(s.font.c_str());
            out.Key("px");
            out.Int(s.px);
        } else {
            out.Key("file");
            out.String(s.file.c_str());
        }
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    std::ofstream file(path, std::ios::binary);
    file << text.GetString() << "\n";
    // Closing flushes the buffer, so a write that fails only then still shows in the returned
    // state.
    file.close();
    return static_cast<bool>(file);
}

// Failed copies and images are held as null entries, which SDL_FreeSurface accepts.
PlainFloor::~PlainFloor() {
    for (auto& c : copies_) SDL_FreeSurface(c.second);
    for (auto& i : images_) SDL_FreeSurface(i.second);
}

// The position enters only through what is cut off, so a gliding tile reuses one copy while it is
// wholly in view. At x = -10 and 100 wide, the key holds offset 10 and width 90, which needs a
// copy of its own.
PlainFloor::Key PlainFloor::keyOf(const Quad& q, const SDL_Rect& shown) {
    const uint32_t colour = static_cast<uint32_t>(q.r) << 24 | static_cast<uint32_t>(q.g) << 16 |
                            static_cast<uint32_t>(q.b) << 8 | q.a;
    return {q.source,           q.rect.w, q.rect.h, shown.x - q.rect.x,
            shown.y - q.rect.y, shown.w,  shown.h,  colour};
}

void PlainFloor::prepare(const std::vector<QuadSource>& sources, const std::vector<Quad>& quads,
                         const SDL_Surface* target) {
    const SDL_Rect whole{0, 0, target->w, target->h};
    for (const Quad& q : quads) {
        // An empty rectangle has no intersection, so make never divides by a zero width or height.
        SDL_Rect shown;
        if (q.source < 0 || static_cast<size_t>(q.source) >= sources.size() ||
            !SDL_IntersectRect(&q.rect, &whole, &shown))
            continue;
        const Key key = keyOf(q, shown);
        // A failed make leaves a null entry, so the same look is not tried again on later frames.
        if (!copies_.count(key))
            copies_[key] = make(sources[static_cast<size_t>(q.source)], q, shown, target);
    }
}

void PlainFloor::draw(const std::vector<Quad>& quads, SDL_Surface* target) {
    const SDL_Rect whole{0, 0, target->w, target->h};
    for (const Quad& q : quads) {
        SDL_Rect shown;
        if (!SDL_IntersectRect(&q.rect, &whole, &shown)) continue;
        auto found = copies_.find(keyOf(q, shown));
        // The blit may write the clipped rectangle back into shown, which is this quad's own local
        // copy.
        if (found != copies_.end() && found->second)
            SDL_BlitSurface(found->second, nullptr, target, &shown);
    }
}

// The caller owns the returned surface. Its blend settings are fixed here, so draw has nothing to
// set for each quad.
SDL_Surface* PlainFloor::make(const QuadSource& source, const Quad& q, const SDL_Rect& shown,
                              const SDL_Surface* target) {
    const bool text = source.file.empty();
    SDL_Surface* image = text ? renderText(source) : imageOf(source.file);
    if (!image) return nullptr;
    // The part of the image that shows, scaled to the part of the quad that shows.
    const float fx = static_cast<float>(image->w) / static_cast<float>(q.rect.w);
    // For an image 200 high in a quad 100 high, fy is 2. If the top 20 rows are cut off, the
    // source starts at row 40 and spans 160.
    const float fy = static_cast<float>(image->h) / static_cast<float>(q.rect.h);
    SDL_Rect from{static_cast<int>(static_cast<float>(shown.x - q.rect.x) * fx),
                  static_cast<int>(static_cast<float>(shown.y - q.rect.y) * fy),
                  std::max(1, static_cast<int>(static_cast<float>(shown.w) * fx)),
                  std::max(1, static_cast<int>(static_cast<float>(shown.h) * fy))};
    SDL_Surface* scaled =
        SDL_CreateRGBSurfaceWithFormat(0, shown.w, shown.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (scaled) {
        // Unblended, so the image's alpha reaches the copy unchanged for alphaOf to judge.
        SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
        SDL_SetSurfaceColorMod(image, q.r, q.g, q.b);
        SDL_BlitScaled(image, &from, scaled, nullptr);
        // A file's image is shared by later copies, so this quad's tint must not stay on it.
        SDL_SetSurfaceColorMod(image, 255, 255, 255);
    }
    // Rendered text belongs to this call, whereas a file's image stays in images_.
    if (text) SDL_FreeSurface(image);
    if (!scaled) return nullptr;
    // Judged after scaling, because the pixels of the copy are the ones that will be drawn.
    const Alpha alpha = alphaOf(scaled);
    if (alpha == Alpha::Blended) {
        SDL_SetSurfaceBlendMode(scaled, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(scaled, q.a);
        return scaled;
    }
    // The frame's own format: a plain copy (of the keyed pixels' complement, in runs) unless
    // the node itself is see-through.
    const uint32_t key = alpha == Alpha::Keyed ? paintKey(scaled) : 0;
    SDL_Surface* plain = SDL_ConvertSurface(scaled, target->format, 0);
    SDL_FreeSurface(scaled);
    if (!plain) return nullptr;
    if (alpha == Alpha::Keyed) {
        // The key is mapped through the converted surface's format, since its pixel values need
        // not match the ARGB ones.
        SDL_SetColorKey(plain, SDL_TRUE,
                        SDL_MapRGB(plain->format, key >> 16 & 0xFF, key >> 8 & 0xFF, key & 0xFF));
        SDL_SetSurfaceRLE(plain, 1);
    }
    // The key skips clear pixels in either mode; blending is needed only when the quad's own alpha
    // is below 255.
    SDL_SetSurfaceBlendMode(plain, q.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(plain, q.a);
    return plain;
}

// The returned surface stays owned by images_ and must not be freed by the caller.
SDL_Surface* PlainFloor::imageOf(const std::string& file) {
    auto found = images_.find(file);
    if (found != images_.end()) return found->second;
    SDL_Surface* image = nullptr;
    if (SDL_Surface* raw = IMG_Load(file.c_str())) {
        image = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(raw);
    }
    // A failed load is stored as null too, so the file is not read again.
    images_.emplace(file, image);
    return image;
}

}  // namespace bench
