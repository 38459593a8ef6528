// Frames written as PNG files for the player (screenshots, the demo's pictures): encoded in
// memory, then written beside the target and renamed into place, never over a file the game
// reads and never into anything that is not a regular file.
#include <SDL_image.h>

#include <string>

#include "engine/file_io.h"
#include "engine/log.h"
#include "render_scene.h"

namespace eng::render {
namespace {

// An SDL output stream that appends to a string.
size_t SDLCALL appendWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    return count;
}

Sint64 SDLCALL appendSize(SDL_RWops* rw) {
    return static_cast<Sint64>(static_cast<std::string*>(rw->hidden.unknown.data1)->size());
}

Sint64 SDLCALL appendSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    // Only "where am I" is answered: the stream is written front to back.
    if (offset != 0 || whence == RW_SEEK_SET) return -1;
    return appendSize(rw);
}

int SDLCALL appendClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

bool encodePng(SDL_Surface* frame, std::string& png) {
    png.clear();
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return false;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &png;
    rw->write = appendWrite;
    rw->size = appendSize;
    rw->seek = appendSeek;
    rw->read = nullptr;
    rw->close = appendClose;
    return IMG_SavePNG_RW(frame, rw, 1) == 0 && !png.empty();
}

bool savePngFile(SDL_Surface* frame, const std::string& path) {
    std::string why, png;
    bool ok = io::mayWriteAt(path, why);
    if (ok && !encodePng(frame, png)) {
        why = std::string("cannot encode the picture: ") + SDL_GetError();
        ok = false;
    }
    if (ok) ok = io::replaceFile(path, png, io::everydayMode(), false, why);
    if (!ok) log("RENDER: cannot write '%s' (%s)", path.c_str(), why.c_str());
    return ok;
}

}  // namespace eng::render
