// The fonts a text is drawn with: the label's own face and the fallback faces tried for a
// glyph it lacks, each file opened once and resized to the size a layout asks for.
#pragma once

#include <SDL_ttf.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace eng::text {

class FontCache {
public:
    static FontCache& instance();

    /// The label's font at px, or the first fallback when it cannot be opened.
    TTF_Font* primary(const std::string& fontFile, int px);

    /// Fallback fonts are opened only when a glyph is looked up in them: most texts never
    /// need the large CJK face.
    size_t fallbackCount();
    TTF_Font* fallbackAt(size_t i, int px);

    void closeAll();

private:
    bool ready();
    void refreshForRoot();
    TTF_Font* open(const std::string& path, int px);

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

}  // namespace eng::text
