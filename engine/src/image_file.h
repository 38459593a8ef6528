// PNG files as the game opens them: a regular file only (never blocking on a FIFO), its size
// from the header, refused past the limits before a single pixel is decoded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/types.h"

namespace eng::image {

/// The largest image decoded: each side, and all of its pixels (16 MP, 64 MB decoded), far
/// past any picture a portrait screen shows.
constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;
/// The largest PNG file opened; far past what the largest picture above takes compressed.
constexpr uint64_t kMaxFileBytes = 64ull << 20;

/// Opens the PNG at path and reads its size from the header; the file is left at its start
/// for the decoder. nullptr with why set when it cannot be read, is not a PNG or is too
/// large, or when its pixel data inflates to more than its size can hold (a small file
/// made to inflate to gigabytes would hold up the decoder for seconds).
std::FILE* openPng(const std::string& path, Size& size, std::string& why);

}  // namespace eng::image
