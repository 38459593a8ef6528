// Frames written as PNG files, fast: screenshots and the demo write many of them, and the
// general-purpose writer spends most of a screenshot searching for a better compression.
#pragma once

#include <string>

struct SDL_Surface;

namespace eng::render {

/// Writes frame's colour channels to path as an 8-bit RGB PNG (frames are opaque: any alpha
/// channel is left out). Any surface format SDL knows; the pixels read back exactly as they
/// are. Returns false when the file cannot be written.
bool writePng(SDL_Surface* frame, const std::string& path);

}  // namespace eng::render
