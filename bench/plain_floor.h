// The floor the bench sets our drawing against: quads drawn the way a good plain SDL program
// draws them. Each image is scaled and tinted once for each size and colour it shows at (only
// the part inside the frame), converted to the frame's format, and blitted; only translucent
// pixels blend, and an image whose pixels are either clear or opaque gets a colour key
// (run-length encoded, so its clear margins cost nothing). Plain SDL, SDL_image and SDL_ttf:
// no engine.
#pragma once

#include <SDL.h>

#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace bench {

/// What a quad shows: an image file, or a line or lines of text in a font at a pixel size.
struct QuadSource {
    std::string file;
    std::string text, font;
    int px = 0;
};

/// One quad: its source (an index), where it goes in the frame, its colour and opacity.
struct Quad {
    int source = 0;
    SDL_Rect rect{};
    uint8_t r = 255, g = 255, b = 255, a = 255;
};

/// A played game's frames of quads, as `quaverly_process_bench alert-quads` writes them.
struct QuadRecord {
    int width = 0, height = 0;
    std::vector<QuadSource> sources;
    std::vector<std::vector<Quad>> frames;
};

/// Reads a record; false (with a line on stderr) when it cannot.
bool readQuads(const std::string& path, QuadRecord& out);
/// Writes a record as JSON; false when it cannot.
bool writeQuads(const std::string& path, const QuadRecord& record);

class PlainFloor {
public:
    PlainFloor() = default;
    PlainFloor(const PlainFloor&) = delete;
    PlainFloor& operator=(const PlainFloor&) = delete;
    ~PlainFloor();

    /// Makes the copies the quads need for a frame like target (a game's loading: not timed).
    void prepare(const std::vector<QuadSource>& sources, const std::vector<Quad>& quads,
                 const SDL_Surface* target);
    /// Blits the prepared copies onto target; quads not prepared are skipped.
    void draw(const std::vector<Quad>& quads, SDL_Surface* target);

private:
    // Source, the quad's size, the shown part's place and size in it, colour and opacity.
    using Key = std::tuple<int, int, int, int, int, int, int, uint32_t>;
    static Key keyOf(const Quad& q, const SDL_Rect& shown);
    SDL_Surface* make(const QuadSource& source, const Quad& q, const SDL_Rect& shown,
                      const SDL_Surface* target);
    SDL_Surface* imageOf(const std::string& file);

    std::map<Key, SDL_Surface*> copies_;
    std::unordered_map<std::string, SDL_Surface*> images_;
};

}  // namespace bench
