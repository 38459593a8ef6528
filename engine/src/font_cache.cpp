// Where the faces come from: the asset folder's fonts/fallback/ first, then the system's
// Noto folders. Faces stay open until closeAll().
#include "font_cache.h"

#include <SDL.h>

#include "engine/file_io.h"
#include "engine/files.h"
#include "engine/log.h"

namespace eng::text {
namespace {

// Tried in this order for a glyph the label's font lacks; the first also stands in for a
// label font that cannot be opened. Each face is taken bold where that file is there (captions
// are mostly bold), else regular.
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

// Fonts live in the fonts folder; a label may name one by its bare file name (as the rate
// prompt does), which finds the same file there when the top of the assets has none.
std::string pathOfFont(const std::string& fontFile) {
    const FileUtils& files = FileUtils::instance();
    std::string path = files.fullPathFor(fontFile);
    if (path.empty() && fontFile.find('/') == std::string::npos)
        path = files.fullPathFor("fonts/" + fontFile);
    return path;
}

}  // namespace

FontCache& FontCache::instance() {
    // Never destroyed: the fonts stay open, and reachable, until the process ends.
    static FontCache& cache = *new FontCache;
    return cache;
}

TTF_Font* FontCache::primary(const std::string& fontFile, int px) {
    if (!ready()) return nullptr;
    refreshForRoot();
    auto found = primaryPaths_.find(fontFile);
    if (found == primaryPaths_.end())
        found = primaryPaths_.emplace(fontFile, pathOfFont(fontFile)).first;
    TTF_Font* font = found->second.empty() ? nullptr : open(found->second, px);
    if (font) return font;
    if (warned_.insert(fontFile).second)
        log("TEXT: cannot open font '%s', using fallback", fontFile.c_str());
    for (size_t i = 0; i < fallbackCount(); ++i)
        if (TTF_Font* backup = fallbackAt(i, px)) return backup;
    return nullptr;
}

size_t FontCache::fallbackCount() {
    refreshForRoot();
    return fallbackPaths_.size();
}

TTF_Font* FontCache::fallbackAt(size_t i, int px) {
    return i < fallbackPaths_.size() ? open(fallbackPaths_[i], px) : nullptr;
}

void FontCache::closeAll() {
    for (auto& entry : fonts_)
        if (entry.second.font) TTF_CloseFont(entry.second.font);
    fonts_.clear();
    primaryPaths_.clear();
    fallbackRoot_.clear();
    fallbackResolved_ = false;
}

bool FontCache::ready() {
    if (!initTried_) {
        initTried_ = true;
        initOk_ = TTF_WasInit() > 0 || TTF_Init() == 0;
        if (!initOk_) log("TEXT: cannot start the font library: %s", TTF_GetError());
    }
    return initOk_;
}

// Paths depend on the asset folder (its fonts/fallback/ comes first), so a new folder
// means looking again.
void FontCache::refreshForRoot() {
    const std::string& root = FileUtils::instance().assetRoot();
    if (fallbackResolved_ && root == fallbackRoot_) return;
    fallbackResolved_ = true;
    fallbackRoot_ = root;
    primaryPaths_.clear();
    fallbackPaths_.clear();
    for (const FallbackFace& face : kFallbackFiles) {
        std::string path;
        for (const char* file : {face.bold, face.regular}) {
            if (path.empty())
                path = FileUtils::instance().fullPathFor(std::string("fonts/fallback/") + file);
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
TTF_Font* FontCache::open(const std::string& path, int px) {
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

}  // namespace eng::text
