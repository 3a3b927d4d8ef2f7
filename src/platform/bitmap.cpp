/*
 * Allocates every pixel in one colour; a negative side counts as 0, leaving no pixels.
 */
#include "bitmap.h"

namespace boids {

TBitmap::TBitmap(int width, int height, TColor fill)
    : m_width(width > 0 ? width : 0),
      m_height(height > 0 ? height : 0),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill) {}

}  // namespace boids
