#pragma once

#include <string>

#include "platform/bitmap.h"

namespace boids {

/// The bitmap as a PNG file's bytes: 8-bit RGB, no interlacing, every pixel as it stands.
/// Throws std::invalid_argument for a bitmap without pixels, which PNG cannot hold, and
/// std::runtime_error when the compressor fails.
[[nodiscard]] std::string EncodePng(const TBitmap& bitmap);

}  // namespace boids
