#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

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

struct TSpan {
    int Left = 0;
    int Right = -1;  // inclusive; Right < Left means empty
    [[nodiscard]] bool Empty() const noexcept { return Right < Left; }
    [[nodiscard]] bool Holds(int x) const noexcept { return x >= Left && x <= Right; }
};

// The pixels of row py whose centres lie inside the ellipse.
TSpan EllipseRow(int py, int x1, int y1, int x2, int y2) noexcept {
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

// Division rounded down and up, for a positive divisor.
Wide FloorDiv(Wide n, Wide d) noexcept {
    const Wide q = n / d;
    return q * d > n ? q - 1 : q;
}

Wide CeilDiv(Wide n, Wide d) noexcept {
    return -FloorDiv(-n, d);
}

// Along a line whose major axis advances one pixel in every step of the walk, the minor
// axis has advanced floor((2 minor k + major) / (2 major)) pixels after k steps (major > 0,
// 0 <= minor <= major; ties go to the later pixel, as in the walk).
Wide MinorAfter(Wide k, Wide major, Wide minor) noexcept {
    return FloorDiv(2 * minor * k + major, 2 * major);
}

// The steps k at which the minor axis has advanced from `low` to `high` pixels (inclusive),
// as an inclusive range; empty when first > last.
std::pair<Wide, Wide> StepsWithMinorIn(Wide low, Wide high, Wide major, Wide minor,
                                       Wide steps) noexcept {
    if (minor == 0) {
        return low <= 0 && 0 <= high ? std::pair<Wide, Wide>{0, steps - 1}
                                     : std::pair<Wide, Wide>{0, -1};
    }
    // MinorAfter(k) >= low  <=>  2 minor k >= major (2 low - 1);
    // MinorAfter(k) <= high <=>  2 minor k <= major (2 high + 1) - 1.
    return {CeilDiv(major * (2 * low - 1), 2 * minor),
            FloorDiv(major * (2 * high + 1) - 1, 2 * minor)};
}

}  // namespace

TLineWalk::TLineWalk(int x0, int y0, int x1, int y1) noexcept
    : m_x0(x0),
      m_y0(y0),
      m_dx(std::llabs(static_cast<long long>(x1) - x0)),
      m_dy(-std::llabs(static_cast<long long>(y1) - y0)),
      m_sx(x0 < x1 ? 1 : -1),
      m_sy(y0 < y1 ? 1 : -1),
      m_err(m_dx + m_dy),
      m_x(x0),
      m_y(y0),
      m_left(std::max(m_dx, -m_dy)) {}

void TLineWalk::Paint(TBitmap& bitmap, TColor color) const noexcept {
    // Step's walk on locals: stores into the bitmap may alias the walk's own fields, which
    // would keep them out of registers (measured: a short line took twice as long).
    long long err = m_err;
    int x = m_x;
    int y = m_y;
    const long long dx = m_dx;
    const long long dy = m_dy;
    for (long long left = m_left; left > 0; --left) {
        bitmap.SetPixel(x, y, color);
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += m_sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += m_sy;
        }
    }
}

void TLineWalk::Step() noexcept {
    const long long e2 = 2 * m_err;
    if (e2 >= m_dy) {
        m_err += m_dy;
        m_x += m_sx;
    }
    if (e2 <= m_dx) {
        m_err += m_dx;
        m_y += m_sy;
    }
    --m_left;
}

// The state of the walk after `step` steps from its start, found without walking: with i
// steps along X and j along Y taken, the error term is dx (1 + j) + dy (1 + i).
void TLineWalk::JumpTo(long long step) noexcept {
    const Wide a = m_dx;
    const Wide b = -m_dy;
    const Wide i = a >= b ? Wide{step} : MinorAfter(step, b, a);
    const Wide j = a >= b ? MinorAfter(step, a, b) : Wide{step};
    m_x = static_cast<int>(m_x0 + m_sx * i);
    m_y = static_cast<int>(m_y0 + m_sy * j);
    m_err = static_cast<long long>(a * (1 + j) - b * (1 + i));
    m_left -= step;
}

void TLineWalk::Clip(const TRect& clip) noexcept {
    const Wide steps = m_left;
    if (steps == 0) {
        return;
    }
    // The offsets from the start, in the direction of the walk, that lie inside the clip
    // rectangle on each axis.
    const auto offsets = [](int origin, int sign, int low, int end) {
        const Wide first = Wide{low} - origin;
        const Wide last = Wide{end} - 1 - origin;
        return sign > 0 ? std::pair<Wide, Wide>{first, last} : std::pair<Wide, Wide>{-last, -first};
    };
    const auto [xLow, xHigh] = offsets(m_x0, m_sx, clip.Left, clip.Right);
    const auto [yLow, yHigh] = offsets(m_y0, m_sy, clip.Top, clip.Bottom);
    const Wide a = m_dx;
    const Wide b = -m_dy;
    // The major axis moves one pixel per step, so its offset is the step itself.
    const auto [majorFirst, majorLast] =
        a >= b ? std::pair<Wide, Wide>{xLow, xHigh} : std::pair<Wide, Wide>{yLow, yHigh};
    const auto [minorFirst, minorLast] = a >= b ? StepsWithMinorIn(yLow, yHigh, a, b, steps)
                                                : StepsWithMinorIn(xLow, xHigh, b, a, steps);
    const Wide first = std::max({Wide{0}, majorFirst, minorFirst});
    const Wide last = std::min({steps - 1, majorLast, minorLast});
    if (first > last) {
        m_left = 0;
        return;
    }
    JumpTo(static_cast<long long>(first));
    m_left = static_cast<long long>(last - first + 1);
}

TCanvas::TCanvas(TBitmap& bitmap)
    : m_bitmap(bitmap),
      m_tilesX((bitmap.Width() + TileSize - 1) / TileSize),
      m_tilesY((bitmap.Height() + TileSize - 1) / TileSize),
      m_tileDirty(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), 0) {
    m_bandBottom = bitmap.Height();
    m_dirtyTiles.reserve(m_tileDirty.size());
}

void TCanvas::SetBand(int top, int bottom) noexcept {
    m_bandTop = std::max(top, 0);
    m_bandBottom = std::min(bottom, m_bitmap.Height());
}

void TCanvas::BeginBand(const TCanvas& whole) noexcept {
    Pen = whole.Pen;
    Brush = whole.Brush;
    m_penPos = whole.m_penPos;
    m_uniform = whole.m_uniform;
    m_uniformColor = whole.m_uniformColor;
    for (const auto index : m_dirtyTiles) {
        m_tileDirty[static_cast<std::size_t>(index)] = 0;
    }
    m_dirtyTiles.clear();
}

void TCanvas::EndBands(TCanvas* bands, int count) noexcept {
    for (int b = 0; b < count; ++b) {
        if (m_uniform) {
            for (const auto index : bands[b].m_dirtyTiles) {
                auto& flag = m_tileDirty[static_cast<std::size_t>(index)];
                if (flag == 0) {
                    flag = 1;
                    m_dirtyTiles.push_back(index);
                }
            }
        }
    }
    if (count > 0) {
        const TCanvas& last = bands[count - 1];
        Pen = last.Pen;
        Brush = last.Brush;
        m_penPos = last.m_penPos;
    }
}

void TCanvas::BitmapResized() {
    // A canvas of a resized bitmap paints all its rows again; bands are made anew for it.
    m_bandTop = 0;
    m_bandBottom = m_bitmap.Height();
    m_tilesX = (m_bitmap.Width() + TileSize - 1) / TileSize;
    m_tilesY = (m_bitmap.Height() + TileSize - 1) / TileSize;
    m_tileDirty.assign(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), 0);
    m_dirtyTiles.clear();
    m_dirtyTiles.reserve(m_tileDirty.size());
    m_uniform = false;
}

void TCanvas::Plot(int x, int y, TColor c) noexcept {
    if (m_bitmap.Contains(x, y) && InBand(y)) {
        m_bitmap.SetPixel(x, y, c);
    }
}

void TCanvas::MarkDirty(int x1, int y1, int x2, int y2) noexcept {
    if (!m_uniform) {
        return;  // the next full fill repaints everything anyway
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, m_bandTop);
    x2 = std::min(x2, m_bitmap.Width() - 1);
    y2 = std::min(y2, m_bandBottom - 1);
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
    if (std::max(y0, y) < m_bandTop || std::min(y0, y) >= m_bandBottom) {
        return;  // wholly above or below the band (or the bitmap)
    }
    MarkDirty(std::min(x0, x), std::min(y0, y), std::max(x0, x), std::max(y0, y));
    if (m_bitmap.Contains(x0, y0) && m_bitmap.Contains(x, y) && InBand(y0) && InBand(y)) {
        TLineWalk(x0, y0, x, y).Paint(m_bitmap, Pen.Color);  // inside, as the band is convex
    } else {
        LineToClipped(x0, y0, x, y);
    }
}

void TCanvas::LineToClipped(int x0, int y0, int x, int y) noexcept {
    TLineWalk walk(x0, y0, x, y);
    walk.Clip({0, m_bandTop, m_bitmap.Width(), m_bandBottom});
    walk.Paint(m_bitmap, Pen.Color);
}

void TCanvas::FillSpan(int y, int x1, int x2, TColor c) noexcept {
    if (y < 0 || y >= m_bitmap.Height() || !InBand(y)) {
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
    const int rowFirst = std::max(y1, m_bandTop);
    const int rowLast = std::min(y2, m_bandBottom) - 1;
    if (rowFirst > rowLast) {
        return;
    }
    TSpan above = EllipseRow(rowFirst - 1, x1, y1, x2, y2);
    TSpan row = EllipseRow(rowFirst, x1, y1, x2, y2);
    for (int py = rowFirst; py <= rowLast; ++py) {
        const TSpan below = EllipseRow(py + 1, x1, y1, x2, y2);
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
