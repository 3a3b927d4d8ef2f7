/*
 * Holds the pixels in one contiguous block, where Index turns a column and row into a position.
 * Pixel, SetPixel and Row check no range, so callers must test Contains or clip beforehand.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "color.h"

namespace boids {

/// A 32-bit bitmap of TColor pixels, row by row from the top left corner.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, TColor fill = clBlack);

    [[nodiscard]] int Width() const noexcept { return m_width; }
    [[nodiscard]] int Height() const noexcept { return m_height; }
    [[nodiscard]] bool Contains(int x, int y) const noexcept {
        return x >= 0 && y >= 0 && x < m_width && y < m_height;
    }
    [[nodiscard]] TColor Pixel(int x, int y) const noexcept { return m_pixels[Index(x, y)]; }
    void SetPixel(int x, int y, TColor c) noexcept { m_pixels[Index(x, y)] = c; }
    // Valid for Width() pixels, and only until the bitmap is assigned or destroyed.
    [[nodiscard]] const TColor* Row(int y) const noexcept { return m_pixels.data() + Index(0, y); }
    [[nodiscard]] TColor* Row(int y) noexcept { return m_pixels.data() + Index(0, y); }
    [[nodiscard]] const std::vector<TColor>& Pixels() const noexcept { return m_pixels; }

private:
    // At width 10, (3, 2) gives 2 * 10 + 3 = 23; widening before the product avoids int overflow.
    [[nodiscard]] std::size_t Index(int x, int y) const noexcept {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
               static_cast<std::size_t>(x);
    }

    int m_width = 0;
    int m_height = 0;
    std::vector<TColor> m_pixels;
};

}  // namespace boids
