#pragma once

#include <cstdint>
#include <vector>

#include "bitmap.h"
#include "color.h"

namespace boids {

/// A rectangle of integer pixels; Right and Bottom lie just outside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TPen {
    TColor Color = clBlack;  // solid, 1 pixel wide, paints over what is there
};

struct TBrush {
    TColor Color = clWhite;  // solid
};

/// The pixels of a line from (x0, y0) towards (x1, y1), end point left out, one per step:
/// Bresenham's walk, which LineTo paints. Clip narrows the walk to the pixels inside a
/// rectangle by jumping to where the line enters it and stopping where it leaves, so a line
/// of any length costs only its visible part; the pixels are exactly those of the whole
/// walk that lie inside.
class TLineWalk {
public:
    TLineWalk(int x0, int y0, int x1, int y1) noexcept;

    /// Keeps only the pixels inside `clip` (right and bottom edges excluded). Only on a
    /// walk that has not stepped yet.
    void Clip(const TRect& clip) noexcept;

    [[nodiscard]] bool Done() const noexcept { return m_left == 0; }
    [[nodiscard]] TPoint Pixel() const noexcept { return {m_x, m_y}; }
    void Step() noexcept;
    /// Paints every pixel still to come; they must lie inside the bitmap (Clip to it).
    void Paint(TBitmap& bitmap, TColor color) const noexcept;

private:
    void JumpTo(long long step) noexcept;

    int m_x0 = 0;
    int m_y0 = 0;
    long long m_dx = 0;  // |x1 - x0|
    long long m_dy = 0;  // -|y1 - y0|
    int m_sx = 1;
    int m_sy = 1;
    long long m_err = 0;
    int m_x = 0;
    int m_y = 0;
    long long m_left = 0;  // pixels still to come, the current one included
};

/// The drawing surface of a bitmap, with the operations the agents and the engine use.
///
/// The canvas remembers which tiles of the bitmap were painted since the last fill of the
/// whole bitmap with one colour. Filling the whole bitmap again with that same colour then
/// repaints only those tiles: the pixels are exactly those of a full fill, at a fraction of
/// the cost when little was drawn.
class TCanvas {
public:
    /// The canvas draws on `bitmap`, which must outlive it. The bitmap may hold anything.
    explicit TCanvas(TBitmap& bitmap);

    TPen Pen;
    TBrush Brush;

    /// The whole bitmap: (0, 0) to (width, height).
    [[nodiscard]] TRect ClipRect() const noexcept {
        return {0, 0, m_bitmap.Width(), m_bitmap.Height()};
    }
    [[nodiscard]] TPoint PenPos() const noexcept { return m_penPos; }
    [[nodiscard]] TBitmap& Bitmap() noexcept { return m_bitmap; }
    [[nodiscard]] const TBitmap& Bitmap() const noexcept { return m_bitmap; }

    void MoveTo(int x, int y) noexcept;
    /// Draws a line with the pen from the pen position to (x, y); (x, y) itself is not
    /// painted. The pen position becomes (x, y).
    void LineTo(int x, int y) noexcept;
    /// An ellipse inscribed in the box from (x1, y1) to (x2, y2), right and bottom edges
    /// excluded: filled with the brush, outlined with the pen. A box without area paints
    /// nothing.
    void Ellipse(int x1, int y1, int x2, int y2) noexcept;
    /// Fills `rect` (right and bottom edges excluded) with the brush.
    void FillRect(const TRect& rect) noexcept;

    /// Tells the canvas that the bitmap was changed behind its back.
    void Invalidate() noexcept { m_uniform = false; }
    /// Tells the canvas that its bitmap now has another size (it was assigned a new one):
    /// the clip rectangle follows, the record of painted tiles starts afresh, and a band
    /// becomes the whole bitmap again.
    void BitmapResized();

    /// For drawing on several threads at once: this canvas paints only the rows from `top`
    /// to `bottom` (excluded) of its bitmap, every pixel exactly as a canvas of the whole
    /// bitmap would, so that canvases of bands that cover the bitmap, each given the same
    /// drawing calls in the same order, leave the pixels of one canvas given them all.
    /// ClipRect stays the whole bitmap.
    void SetBand(int top, int bottom) noexcept;
    /// Starts a band's drawing from `whole` (a canvas of the same bitmap): its pen, brush,
    /// pen position and record of painted tiles.
    void BeginBand(const TCanvas& whole) noexcept;
    /// Takes back what the `count` canvases of `bands` drew: their record of painted tiles,
    /// and the pen, brush and pen position they end with (all bands end with the same ones).
    void EndBands(TCanvas* bands, int count) noexcept;

private:
    // Side of a tile of the record of painted areas, pixels. A boid's line of a few pixels
    // dirties one or two tiles; smaller tiles repaint less, larger ones cost less to mark.
    static constexpr int TileSize = 8;

    void Plot(int x, int y, TColor c) noexcept;
    // A line with an end outside the bitmap. Kept out of line: inlined, its clipping
    // arithmetic made every short line inside the bitmap twice as slow.
    [[gnu::noinline]] void LineToClipped(int x0, int y0, int x, int y) noexcept;
    void MarkDirty(int x1, int y1, int x2, int y2) noexcept;  // inclusive pixel box
    void FillSpan(int y, int x1, int x2, TColor c) noexcept;  // x2 excluded

    [[nodiscard]] bool InBand(int y) const noexcept { return y >= m_bandTop && y < m_bandBottom; }

    TBitmap& m_bitmap;
    TPoint m_penPos;
    int m_bandTop = 0;     // the rows painted: all of them unless SetBand
    int m_bandBottom = 0;  // excluded
    int m_tilesX = 0;
    int m_tilesY = 0;
    bool m_uniform = false;  // the bitmap is m_uniformColor except for the dirty tiles
    TColor m_uniformColor = clBlack;
    std::vector<std::uint8_t> m_tileDirty;
    std::vector<std::int32_t> m_dirtyTiles;  // indices of the dirty tiles, each once
};

}  // namespace boids
