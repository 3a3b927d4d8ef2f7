#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace boids {

namespace {

using Wide = __int128;

// Whether the centre of pixel (px, py) lies inside the ellipse inscribed in the box
// (x1, y1)-(x2, y2), in doubled coordinates so that everything stays an exact integer.
bool InsideEllipse(int px, int py, int x1, int y1, int x2, int y2) noexcept {
    const Wide w = Wide{x2} - x1;
    const Wide h = Wide{y2} - y1;
    const Wide dx = Wide{2} * px + 1 - (Wide{x1} + x2);
    const Wide dy = Wide{2} * py + 1 - (Wide{y1} + y2);
    return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

struct Span {
    int Left = 0;
    int Right = -1;  // inclusive; Right < Left means empty
    [[nodiscard]] bool Empty() const noexcept { return Right < Left; }
    [[nodiscard]] bool Holds(int x) const noexcept { return x >= Left && x <= Right; }
};

// The pixels of row py whose centres lie inside the ellipse.
Span EllipseRow(int py, int x1, int y1, int x2, int y2) noexcept {
    if (py < y1 || py >= y2) {
        return {};
    }
    const double cx = (static_cast<double>(x1) + x2) * 0.5;
    const double cy = (static_cast<double>(y1) + y2) * 0.5;
    const double rx = (static_cast<double>(x2) - x1) * 0.5;
    const double ry = (static_cast<double>(y2) - y1) * 0.5;
    const double t = (py + 0.5 - cy) / ry;
    const double q = 1.0 - t * t;
    const double half = q > 0.0 ? rx * std::sqrt(q) : 0.0;
    // Start from the floating-point estimate and settle each end with the exact test.
    int left = static_cast<int>(std::floor(cx - half - 0.5));
    int right = static_cast<int>(std::ceil(cx + half - 0.5));
    left = std::max(left, x1);
    right = std::min(right, x2 - 1);
    while (left <= right && !InsideEllipse(left, py, x1, y1, x2, y2)) {
        ++left;
    }
    while (left > x1 && InsideEllipse(left - 1, py, x1, y1, x2, y2)) {
        --left;
    }
    while (right >= left && !InsideEllipse(right, py, x1, y1, x2, y2)) {
        --right;
    }
    while (right < x2 - 1 && right >= left && InsideEllipse(right + 1, py, x1, y1, x2, y2)) {
        ++right;
    }
    return {left, right};
}

}  // namespace

TCanvas::TCanvas(TBitmap& bitmap)
    : m_bitmap(bitmap),
      m_tilesX((bitmap.Width() + TileSize - 1) / TileSize),
      m_tilesY((bitmap.Height() + TileSize - 1) / TileSize),
      m_tileDirty(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), 0) {
    m_dirtyTiles.reserve(m_tileDirty.size());
}

void TCanvas::Plot(int x, int y, TColor c) noexcept {
    if (m_bitmap.Contains(x, y)) {
        m_bitmap.SetPixel(x, y, c);
    }
}

void TCanvas::MarkDirty(int x1, int y1, int x2, int y2) noexcept {
    if (!m_uniform) {
        return;  // the next full fill repaints everything anyway
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, m_bitmap.Width() - 1);
    y2 = std::min(y2, m_bitmap.Height() - 1);
    if (x1 > x2 || y1 > y2) {
        return;
    }
    for (int ty = y1 / TileSize; ty <= y2 / TileSize; ++ty) {
        for (int tx = x1 / TileSize; tx <= x2 / TileSize; ++tx) {
            const auto index = ty * m_tilesX + tx;
            auto& flag = m_tileDirty[static_cast<std::size_t>(index)];
            if (flag == 0) {
                flag = 1;
                m_dirtyTiles.push_back(index);
            }
        }
    }
}

void TCanvas::MoveTo(int x, int y) noexcept {
    m_penPos = {x, y};
}

void TCanvas::LineTo(int x, int y) noexcept {
    const int x0 = m_penPos.X;
    const int y0 = m_penPos.Y;
    m_penPos = {x, y};
    MarkDirty(std::min(x0, x), std::min(y0, y), std::max(x0, x), std::max(y0, y));
    // Bresenham's line from (x0, y0) towards (x, y), the end point left out.
    const long long dx = std::llabs(static_cast<long long>(x) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y) - y0);
    const int sx = x0 < x ? 1 : -1;
    const int sy = y0 < y ? 1 : -1;
    long long err = dx + dy;
    int cx = x0;
    int cy = y0;
    const TColor color = Pen.Color;
    while (cx != x || cy != y) {
        Plot(cx, cy, color);
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            cx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            cy += sy;
        }
    }
}

void TCanvas::FillSpan(int y, int x1, int x2, TColor c) noexcept {
    if (y < 0 || y >= m_bitmap.Height()) {
        return;
    }
    x1 = std::max(x1, 0);
    x2 = std::min(x2, m_bitmap.Width());
    if (x1 >= x2) {
        return;
    }
    TColor* row = m_bitmap.Row(y);
    std::fill(row + x1, row + x2, c);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) noexcept {
    if (x2 < x1) {
        std::swap(x1, x2);
    }
    if (y2 < y1) {
        std::swap(y1, y2);
    }
    if (x2 == x1 || y2 == y1) {
        return;
    }
    MarkDirty(x1, y1, x2 - 1, y2 - 1);
    const int rowFirst = std::max(y1, 0);
    const int rowLast = std::min(y2, m_bitmap.Height()) - 1;
    if (rowFirst > rowLast) {
        return;
    }
    Span above = EllipseRow(rowFirst - 1, x1, y1, x2, y2);
    Span row = EllipseRow(rowFirst, x1, y1, x2, y2);
    for (int py = rowFirst; py <= rowLast; ++py) {
        const Span below = EllipseRow(py + 1, x1, y1, x2, y2);
        if (!row.Empty()) {
            FillSpan(py, row.Left, row.Right + 1, Brush.Color);
            // The outline: pixels of the ellipse with a 4-neighbour outside it.
            const int first = std::max(row.Left, 0);
            const int last = std::min(row.Right, m_bitmap.Width() - 1);
            for (int px = first; px <= last; ++px) {
                if (px == row.Left || px == row.Right || !above.Holds(px) || !below.Holds(px)) {
                    Plot(px, py, Pen.Color);
                }
            }
        }
        above = row;
        row = below;
    }
}

void TCanvas::FillRect(const TRect& rect) noexcept {
    const int x1 = std::max(rect.Left, 0);
    const int y1 = std::max(rect.Top, 0);
    const int x2 = std::min(rect.Right, m_bitmap.Width());
    const int y2 = std::min(rect.Bottom, m_bitmap.Height());
    if (x1 >= x2 || y1 >= y2) {
        return;
    }
    const TColor color = Brush.Color;
    const bool whole = x1 == 0 && y1 == 0 && x2 == m_bitmap.Width() && y2 == m_bitmap.Height();
    if (!whole) {
        MarkDirty(x1, y1, x2 - 1, y2 - 1);
        for (int y = y1; y < y2; ++y) {
            FillSpan(y, x1, x2, color);
        }
        return;
    }
    // Once half the tiles are dirty, whole rows are filled faster than tile by tile.
    const bool fewDirty = m_dirtyTiles.size() * 2 < m_tileDirty.size();
    if (m_uniform && color == m_uniformColor && fewDirty) {
        // Everything outside the dirty tiles already has this colour.
        for (const auto index : m_dirtyTiles) {
            const int tx = (index % m_tilesX) * TileSize;
            const int ty = (index / m_tilesX) * TileSize;
            const int yEnd = std::min(ty + TileSize, y2);
            for (int y = ty; y < yEnd; ++y) {
                FillSpan(y, tx, tx + TileSize, color);
            }
        }
    } else {
        for (int y = 0; y < y2; ++y) {
            FillSpan(y, 0, x2, color);
        }
    }
    for (const auto index : m_dirtyTiles) {
        m_tileDirty[static_cast<std::size_t>(index)] = 0;
    }
    m_dirtyTiles.clear();
    m_uniform = true;
    m_uniformColor = color;
}

}  // namespace boids
