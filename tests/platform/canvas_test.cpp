#include "platform/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/bitmap.h"
#include "platform/random.h"

namespace boids {
namespace {

using Pixels = std::set<std::pair<int, int>>;

// Every pixel of the bitmap that differs from `background`.
Pixels PaintedPixels(const TBitmap& bitmap, TColor background) {
    Pixels painted;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) != background) {
                painted.insert({x, y});
            }
        }
    }
    return painted;
}

Pixels PixelsOfColor(const TBitmap& bitmap, TColor color) {
    Pixels found;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) == color) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// A colour that no test draws with, so every change of the bitmap shows.
constexpr TColor Background = RGB(10, 20, 30);

TEST(CanvasTest, StartsWithBlackPenAndWhiteBrushAndClipRectIsTheBitmap) {
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    EXPECT_EQ(canvas.Pen.Color, clBlack);
    EXPECT_EQ(canvas.Brush.Color, clWhite);
    EXPECT_EQ(canvas.ClipRect(), (TRect{0, 0, 528, 387}));
}

TEST(CanvasTest, FillRectPaintsTheRectangleWithoutItsRightAndBottomEdges) {
    TBitmap bitmap(40, 30, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clBlue;
    canvas.FillRect({5, 7, 12, 10});
    Pixels expected;
    for (int y = 7; y < 10; ++y) {
        for (int x = 5; x < 12; ++x) {
            expected.insert({x, y});
        }
    }
    EXPECT_EQ(PaintedPixels(bitmap, Background), expected);
    EXPECT_EQ(PixelsOfColor(bitmap, clBlue), expected);  // the brush, never the pen
}

TEST(CanvasTest, FillRectIsClippedToTheBitmapAndEmptyRectanglesPaintNothing) {
    struct Case {
        TRect Rect;
        int Painted;  // pixels expected on a 40 x 30 bitmap
    };
    const Case cases[] = {
        {{-5, -5, 3, 2}, 3 * 2}, {{38, 28, 100, 100}, 2 * 2}, {{10, 10, 10, 20}, 0},
        {{10, 10, 20, 10}, 0},   {{20, 20, 10, 10}, 0},       {{-10, -10, 0, 0}, 0},
        {{40, 0, 50, 30}, 0},    {{-100, 5, 100, 6}, 40},     {{-1, -1, 41, 31}, 40 * 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rect " << c.Rect.Left << "," << c.Rect.Top << " - "
                                          << c.Rect.Right << "," << c.Rect.Bottom);
        TBitmap bitmap(40, 30, Background);
        TCanvas canvas(bitmap);
        canvas.Brush.Color = clGreen;
        canvas.FillRect(c.Rect);
        EXPECT_EQ(static_cast<int>(PixelsOfColor(bitmap, clGreen).size()), c.Painted);
        EXPECT_EQ(PaintedPixels(bitmap, Background), PixelsOfColor(bitmap, clGreen));
    }
}

TEST(CanvasTest, LineToPaintsEveryPixelButTheEndPointAndMovesThePen) {
    struct Case {
        TPoint From;
        TPoint To;
        Pixels Expected;
    };
    const Case cases[] = {
        {{2, 5}, {7, 5}, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
        {{7, 5}, {2, 5}, {{7, 5}, {6, 5}, {5, 5}, {4, 5}, {3, 5}}},
        {{4, 1}, {4, 4}, {{4, 1}, {4, 2}, {4, 3}}},
        {{1, 1}, {4, 4}, {{1, 1}, {2, 2}, {3, 3}}},
        {{4, 1}, {1, 4}, {{4, 1}, {3, 2}, {2, 3}}},
        {{3, 3}, {3, 3}, {}},  // a line of no length paints nothing
        {{0, 0}, {1, 0}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.From.X << "," << c.From.Y << ") to ("
                                          << c.To.X << "," << c.To.Y << ")");
        TBitmap bitmap(10, 10, Background);
        TCanvas canvas(bitmap);
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = clBlue;
        canvas.MoveTo(c.From.X, c.From.Y);
        canvas.LineTo(c.To.X, c.To.Y);
        EXPECT_EQ(PaintedPixels(bitmap, Background), c.Expected);
        EXPECT_EQ(PixelsOfColor(bitmap, clRed), c.Expected);
        EXPECT_EQ(canvas.PenPos(), c.To);
    }
}

TEST(CanvasTest, ConsecutiveLinesShareTheirCornerWithoutGaps) {
    TBitmap bitmap(10, 10, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clWhite;
    canvas.MoveTo(1, 1);
    canvas.LineTo(5, 1);
    canvas.LineTo(5, 4);
    const Pixels expected{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}};
    EXPECT_EQ(PaintedPixels(bitmap, Background), expected);
}

// A line clipped by the bitmap's edges paints exactly the pixels that the same line paints
// inside a larger bitmap: clipping never shifts the pixels of the part that is visible.
TEST(CanvasTest, LineToClippedAtTheEdgesPaintsTheSamePixelsAsTheWholeLine) {
    constexpr int W = 23;
    constexpr int H = 17;
    constexpr int Margin = 60;
    TRandom rng(20240611);
    for (int round = 0; round < 400; ++round) {
        const int x0 = rng.Next(W + 2 * 40) - 40;
        const int y0 = rng.Next(H + 2 * 40) - 40;
        const int x1 = rng.Next(W + 2 * 40) - 40;
        const int y1 = rng.Next(H + 2 * 40) - 40;
        SCOPED_TRACE(::testing::Message()
                     << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ")");
        TBitmap small(W, H, Background);
        TCanvas smallCanvas(small);
        TBitmap large(W + 2 * Margin, H + 2 * Margin, Background);
        TCanvas largeCanvas(large);
        smallCanvas.Pen.Color = clWhite;
        largeCanvas.Pen.Color = clWhite;
        smallCanvas.MoveTo(x0, y0);
        smallCanvas.LineTo(x1, y1);
        largeCanvas.MoveTo(x0 + Margin, y0 + Margin);
        largeCanvas.LineTo(x1 + Margin, y1 + Margin);
        Pixels window;
        for (const auto& [x, y] : PaintedPixels(large, Background)) {
            if (x >= Margin && x < Margin + W && y >= Margin && y < Margin + H) {
                window.insert({x - Margin, y - Margin});
            }
        }
        ASSERT_EQ(PaintedPixels(small, Background), window);
    }
}

TEST(CanvasTest, LineToFarOutsideTheBitmapPaintsNothingAndCrossesCleanly) {
    TBitmap bitmap(20, 20, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clWhite;
    canvas.MoveTo(-5, -3);
    canvas.LineTo(-5, 30);
    canvas.MoveTo(25, 10);
    canvas.LineTo(1000, 10);
    EXPECT_TRUE(PaintedPixels(bitmap, Background).empty());
    canvas.MoveTo(-3, 7);
    canvas.LineTo(30, 7);  // through the whole bitmap: all 20 pixels of row 7
    EXPECT_EQ(PixelsOfColor(bitmap, clWhite).size(), 20u);
}

// Bresenham's walk from (x0, y0) to (x1, y1), end point left out, taken pixel by pixel from
// the start: the pixels of it that lie inside `clip`, in the order walked.
std::vector<TPoint> WholeWalkInside(int x0, int y0, int x1, int y1, const TRect& clip) {
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = -std::llabs(static_cast<long long>(y1) - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    long long err = dx + dy;
    std::vector<TPoint> inside;
    for (int x = x0, y = y0; x != x1 || y != y1;) {
        if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) {
            inside.push_back({x, y});
        }
        const long long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return inside;
}

std::vector<TPoint> ClippedWalk(int x0, int y0, int x1, int y1, const TRect& clip) {
    TLineWalk walk(x0, y0, x1, y1);
    walk.Clip(clip);
    std::vector<TPoint> pixels;
    for (; !walk.Done(); walk.Step()) {
        pixels.push_back(walk.Pixel());
    }
    return pixels;
}

std::string LineName(int x0, int y0, int x1, int y1, const TRect& clip) {
    return "(" + std::to_string(x0) + "," + std::to_string(y0) + ") to (" + std::to_string(x1) +
           "," + std::to_string(y1) + ") in [" + std::to_string(clip.Left) + "," +
           std::to_string(clip.Top) + " - " + std::to_string(clip.Right) + "," +
           std::to_string(clip.Bottom) + ")";
}

TEST(LineWalkTest, ClippedWalkIsThePartOfTheWholeWalkInsideTheRectangle) {
    TRandom rng(77);
    const auto coordinate = [&rng](int range) { return rng.Next(2 * range + 1) - range; };
    for (int round = 0; round < 3000; ++round) {
        // Lines of every slope: short ones around the rectangle, long ones that start and end
        // far outside it; rectangles of every shape, empty and inverted ones included.
        const int reach = round % 3 == 0 ? 3000 : 60;
        const int x0 = coordinate(reach);
        const int y0 = coordinate(reach);
        const int x1 = coordinate(reach);
        const int y1 = coordinate(reach);
        const int left = coordinate(40);
        const int top = coordinate(40);
        const TRect clip{left, top, left + coordinate(45), top + coordinate(45)};
        SCOPED_TRACE(LineName(x0, y0, x1, y1, clip));
        ASSERT_EQ(ClippedWalk(x0, y0, x1, y1, clip), WholeWalkInside(x0, y0, x1, y1, clip));
    }
    // Unclipped, the walk is the whole walk.
    const TRect everything{-100, -100, 100, 100};
    for (const auto& [x0, y0, x1, y1] : {std::tuple{-3, 7, 40, -9}, std::tuple{5, 5, 5, 5},
                                         std::tuple{0, 0, -17, 60}, std::tuple{9, -2, 9, 30}}) {
        TLineWalk walk(x0, y0, x1, y1);
        std::vector<TPoint> pixels;
        for (; !walk.Done(); walk.Step()) {
            pixels.push_back(walk.Pixel());
        }
        EXPECT_EQ(pixels, WholeWalkInside(x0, y0, x1, y1, everything))
            << LineName(x0, y0, x1, y1, everything);
    }
}

TEST(LineWalkTest, LinesAcrossTheWhole32BitRangeClipExactly) {
    // A line from P to P + n (p, q) passes the same pixels in each of its n periods, so
    // inside a small rectangle it paints what a short piece of it around the rectangle
    // paints: a piece from P + m (p, q) to P + m' (p, q) that covers the rectangle.
    constexpr std::int64_t Far = 2000000000;
    TRandom rng(5);
    for (int round = 0; round < 300; ++round) {
        const int p = rng.Next(25) - 12;
        const int q = rng.Next(25) - 12;
        if (p == 0 && q == 0) {
            continue;
        }
        const std::int64_t major = std::max(std::abs(p), std::abs(q));
        const std::int64_t periods = Far / major;  // from about -Far to about +Far
        const std::int64_t startPeriod = -periods + rng.Next(3);
        const std::int64_t endPeriod = periods - rng.Next(3);
        const auto at = [&](std::int64_t m) {
            return std::pair{static_cast<int>(m * p), static_cast<int>(m * q)};
        };
        const TRect clip{rng.Next(41) - 20, rng.Next(41) - 20, rng.Next(41) - 20 + 25,
                         rng.Next(41) - 20 + 25};
        // 60 / major periods before and after the origin cover the rectangle with room.
        const std::int64_t cover = 60 / major + 2;
        const auto [x0, y0] = at(startPeriod);
        const auto [x1, y1] = at(endPeriod);
        const auto [a0, b0] = at(-cover);
        const auto [a1, b1] = at(cover);
        SCOPED_TRACE(LineName(x0, y0, x1, y1, clip));
        ASSERT_EQ(ClippedWalk(x0, y0, x1, y1, clip), WholeWalkInside(a0, b0, a1, b1, clip));
    }
}

TEST(CanvasTest, LineToBetweenTheEndsOfThe32BitRangePaintsOnlyTheBitmapsPart) {
    constexpr int Low = std::numeric_limits<int>::min();
    constexpr int High = std::numeric_limits<int>::max();
    TBitmap bitmap(20, 20, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clWhite;
    canvas.MoveTo(Low, Low);
    canvas.LineTo(High, High);  // the diagonal (t, t)
    canvas.MoveTo(High, 5);
    canvas.LineTo(Low, 5);  // the whole of row 5
    Pixels expected;
    for (int t = 0; t < 20; ++t) {
        expected.insert({t, t});
        expected.insert({t, 5});
    }
    EXPECT_EQ(PaintedPixels(bitmap, Background), expected);
}

// The ellipse in the box (x1, y1)-(x2, y2), right and bottom edges excluded, covers every
// pixel whose centre lies inside or on the ellipse inscribed in the box. Pixels of it that
// have a 4-neighbour outside it form the outline (pen); the others are filled (brush).
struct ReferenceEllipse {
    Pixels Outline;
    Pixels Fill;
};

bool CentreInside(int px, int py, int x1, int y1, int x2, int y2) {
    const std::int64_t w = x2 - x1;
    const std::int64_t h = y2 - y1;
    const std::int64_t dx = 2 * std::int64_t{px} + 1 - x1 - x2;  // twice the offset from the centre
    const std::int64_t dy = 2 * std::int64_t{py} + 1 - y1 - y2;
    return dx * dx * h * h + dy * dy * w * w <= w * w * h * h;
}

ReferenceEllipse MakeReferenceEllipse(int x1, int y1, int x2, int y2, int width, int height) {
    ReferenceEllipse e;
    for (int py = std::max(y1, 0); py < std::min(y2, height); ++py) {
        for (int px = std::max(x1, 0); px < std::min(x2, width); ++px) {
            if (!CentreInside(px, py, x1, y1, x2, y2)) {
                continue;
            }
            const bool edge = !CentreInside(px - 1, py, x1, y1, x2, y2) ||
                              !CentreInside(px + 1, py, x1, y1, x2, y2) ||
                              !CentreInside(px, py - 1, x1, y1, x2, y2) ||
                              !CentreInside(px, py + 1, x1, y1, x2, y2);
            (edge ? e.Outline : e.Fill).insert({px, py});
        }
    }
    return e;
}

TEST(CanvasTest, EllipseIsOutlinedWithThePenAndFilledWithTheBrush) {
    TBitmap bitmap(40, 40, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clBlue;
    canvas.Ellipse(10, 10, 20, 20);
    const Pixels red = PixelsOfColor(bitmap, clRed);
    const Pixels blue = PixelsOfColor(bitmap, clBlue);
    const Pixels painted = PaintedPixels(bitmap, Background);
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    EXPECT_EQ(red.size() + blue.size(), painted.size());
    for (const auto& [x, y] : painted) {
        EXPECT_TRUE(x >= 10 && x < 20 && y >= 10 && y < 20) << x << "," << y;
        // The picture is symmetric about the centre of the box, (15, 15).
        EXPECT_EQ(bitmap.Pixel(x, y), bitmap.Pixel(29 - x, y)) << x << "," << y;
        EXPECT_EQ(bitmap.Pixel(x, y), bitmap.Pixel(x, 29 - y)) << x << "," << y;
    }
    // The disc reaches all four sides of the box, the outline is closed and the middle is
    // brush.
    EXPECT_TRUE(red.count({10, 14}) && red.count({19, 14}) && red.count({14, 10}) &&
                red.count({14, 19}));
    for (const auto& [x, y] : blue) {
        const std::pair<int, int> neighbours[] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& [nx, ny] : neighbours) {
            EXPECT_TRUE(painted.count({nx, ny}))
                << "fill pixel " << x << "," << y << " touches the outside";
        }
    }
    EXPECT_TRUE(blue.count({14, 14}) && blue.count({15, 15}));
    EXPECT_EQ(canvas.Pen.Color, clRed);
    EXPECT_EQ(canvas.Brush.Color, clBlue);
}

TEST(CanvasTest, EllipseMatchesThePixelCentreRuleAlsoWhenPartlyOutside) {
    constexpr int W = 37;
    constexpr int H = 29;
    TRandom rng(7);
    for (int round = 0; round < 600; ++round) {
        int x1 = rng.Next(W + 40) - 20;
        int y1 = rng.Next(H + 40) - 20;
        int x2 = x1 + rng.Next(45);
        int y2 = y1 + rng.Next(45);
        const bool reversed = rng.Next(2) == 1;  // corners given the other way round
        SCOPED_TRACE(::testing::Message() << "box " << x1 << "," << y1 << " - " << x2 << "," << y2
                                          << (reversed ? " reversed" : ""));
        TBitmap bitmap(W, H, Background);
        TCanvas canvas(bitmap);
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = clBlue;
        if (reversed) {
            canvas.Ellipse(x2, y2, x1, y1);
        } else {
            canvas.Ellipse(x1, y1, x2, y2);
        }
        const ReferenceEllipse expected = MakeReferenceEllipse(x1, y1, x2, y2, W, H);
        ASSERT_EQ(PixelsOfColor(bitmap, clRed), expected.Outline);
        ASSERT_EQ(PixelsOfColor(bitmap, clBlue), expected.Fill);
        ASSERT_EQ(PaintedPixels(bitmap, Background).size(),
                  expected.Outline.size() + expected.Fill.size());
    }
}

TEST(CanvasTest, LargeEllipsesMatchThePixelCentreRuleToo) {
    constexpr int W = 64;
    constexpr int H = 48;
    TRandom rng(8);
    for (int round = 0; round < 80; ++round) {
        const int x1 = rng.Next(400) - 350;
        const int y1 = rng.Next(300) - 260;
        const int x2 = x1 + 1 + rng.Next(700);
        const int y2 = y1 + 1 + rng.Next(500);
        SCOPED_TRACE(::testing::Message() << "box " << x1 << "," << y1 << " - " << x2 << "," << y2);
        TBitmap bitmap(W, H, Background);
        TCanvas canvas(bitmap);
        canvas.Pen.Color = clRed;
        canvas.Brush.Color = clBlue;
        canvas.Ellipse(x1, y1, x2, y2);
        const ReferenceEllipse expected = MakeReferenceEllipse(x1, y1, x2, y2, W, H);
        ASSERT_EQ(PixelsOfColor(bitmap, clRed), expected.Outline);
        ASSERT_EQ(PixelsOfColor(bitmap, clBlue), expected.Fill);
    }
}

TEST(CanvasTest, EllipseInABoxWithoutAreaPaintsNothing) {
    TBitmap bitmap(30, 30, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clBlue;
    canvas.Ellipse(10, 10, 10, 10);
    canvas.Ellipse(5, 5, 20, 5);
    canvas.Ellipse(5, 5, 5, 20);
    EXPECT_TRUE(PaintedPixels(bitmap, Background).empty());
}

// The canvas repaints only the tiles drawn on since the last full fill when the whole
// bitmap is filled again with the same colour. Whatever was drawn in between, a full fill
// must leave exactly the pixels of a plain fill of every pixel.
class CanvasDirtyTileTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(CanvasDirtyTileTest, FullFillAfterArbitraryDrawingEqualsAPlainFill) {
    // Plain names, not a structured binding: clang 14 cannot capture those in the lambdas.
    const int w = GetParam().first;
    const int h = GetParam().second;
    const TColor colors[] = {clBlack, clBlack, clBlack, clWhite, clYellow};
    TBitmap bitmap(w, h, Background);
    TCanvas canvas(bitmap);
    TRandom rng(static_cast<std::uint64_t>(w) * 1000 + static_cast<std::uint64_t>(h));
    const auto anyX = [&] { return rng.Next(w + 60) - 30; };
    const auto anyY = [&] { return rng.Next(h + 60) - 30; };
    const auto anyColor = [&] { return RGB(static_cast<std::uint8_t>(rng.Next(256)), 77, 99); };
    for (int round = 0; round < 1500; ++round) {
        const int op = rng.Next(9);
        if (op == 0 || op == 1) {
            canvas.Pen.Color = anyColor();
            canvas.MoveTo(anyX(), anyY());
            canvas.LineTo(anyX(), anyY());
        } else if (op == 2) {
            canvas.Pen.Color = anyColor();
            canvas.Brush.Color = anyColor();
            const int x = anyX();
            const int y = anyY();
            canvas.Ellipse(x, y, x + rng.Next(40), y + rng.Next(40));
        } else if (op == 3) {
            canvas.Brush.Color = anyColor();
            const int x = anyX();
            const int y = anyY();
            canvas.FillRect({x, y, x + rng.Next(w), y + rng.Next(h)});
        } else if (op == 4) {
            // Changed behind the canvas's back, which it is told of.
            for (int k = 0; k < 5; ++k) {
                bitmap.SetPixel(rng.Next(w), rng.Next(h), anyColor());
            }
            canvas.Invalidate();
        } else {
            const TColor color = colors[rng.Next(5)];
            canvas.Brush.Color = color;
            canvas.Pen.Color = anyColor();
            // The whole bitmap, given exactly or by a larger rectangle.
            const TRect rect = op == 5 ? TRect{-3, -2, w + 4, h + 1} : canvas.ClipRect();
            canvas.FillRect(rect);
            const std::vector<TColor> plain(
                static_cast<std::size_t>(w) * static_cast<std::size_t>(h), color);
            ASSERT_EQ(bitmap.Pixels(), plain) << "after round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasDirtyTileTest,
                         ::testing::Values(std::pair{528, 387}, std::pair{37, 23},
                                           std::pair{16, 16}, std::pair{17, 1}, std::pair{1, 1}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& size) {
                             return std::to_string(size.param.first) + "x" +
                                    std::to_string(size.param.second);
                         });

TEST(CanvasTest, FullFillRepaintsWhatEachKindOfDrawingLeft) {
    struct Case {
        const char* Name;
        void (*Draw)(TCanvas&, TBitmap&);
    };
    const Case cases[] = {
        {"line across tiles",
         [](TCanvas& c, TBitmap&) {
             c.MoveTo(3, 3);
             c.LineTo(100, 60);
         }},
        {"line partly outside",
         [](TCanvas& c, TBitmap&) {
             c.MoveTo(-40, 130);
             c.LineTo(60, 70);
         }},
        {"ellipse partly outside", [](TCanvas& c, TBitmap&) { c.Ellipse(110, -10, 140, 20); }},
        {"partial fill",
         [](TCanvas& c, TBitmap&) {
             c.FillRect({15, 15, 49, 18});
         }},
        {"partial fill reaching outside",
         [](TCanvas& c, TBitmap&) {
             c.FillRect({120, 70, 200, 200});
         }},
        {"full fill of another colour",
         [](TCanvas& c, TBitmap&) {
             c.Brush.Color = clRed;
             c.FillRect(c.ClipRect());
         }},
        {"pixels set directly, then Invalidate",
         [](TCanvas& c, TBitmap& b) {
             b.SetPixel(0, 0, clRed);
             b.SetPixel(127, 79, clRed);
             c.Invalidate();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap(128, 80, Background);
        TCanvas canvas(bitmap);
        canvas.Brush.Color = clBlack;
        canvas.FillRect(canvas.ClipRect());
        canvas.Pen.Color = clWhite;
        canvas.Brush.Color = clWhite;
        c.Draw(canvas, bitmap);
        ASSERT_FALSE(PixelsOfColor(bitmap, clBlack).size() == 128u * 80u)
            << "the case drew nothing";
        canvas.Brush.Color = clBlack;
        canvas.FillRect(canvas.ClipRect());
        EXPECT_EQ(PixelsOfColor(bitmap, clBlack).size(), 128u * 80u);
        // And once more, so that the record of painted tiles was reset properly.
        canvas.Pen.Color = clWhite;
        canvas.MoveTo(0, 79);
        canvas.LineTo(127, 0);
        canvas.FillRect(canvas.ClipRect());
        EXPECT_EQ(PixelsOfColor(bitmap, clBlack).size(), 128u * 80u);
    }
}

TEST(CanvasTest, BandsOfRowsGivenTheSameDrawingLeaveThePixelsOfOneCanvas) {
    // Lines of every slope across the band edges and beyond the bitmap, overlapping in
    // several colours, and ellipses cut by band edges; then a blank and a second frame, so
    // that the record of painted tiles the bands hand back is the one a whole canvas keeps.
    const auto frame = [](TCanvas& c, int shift) {
        for (int i = 0; i < 40; ++i) {
            c.Pen.Color = i % 3 == 0 ? clRed : (i % 3 == 1 ? clWhite : clBlue);
            c.MoveTo((i * 37 + shift) % 150 - 10, (i * 23) % 100 - 10);
            c.LineTo((i * 53) % 150 - 10, (i * 41 + shift) % 100 - 10);
        }
        c.Pen.Color = clYellow;
        c.Brush.Color = clGreen;
        c.Ellipse(20 + shift, 15, 60 + shift, 47);
        c.Ellipse(90, -12, 140, 30);
    };
    TBitmap wholeBitmap(128, 80, Background);
    TCanvas whole(wholeBitmap);
    frame(whole, 0);
    // Alone, a band paints its own rows as the whole canvas does, and nothing else.
    for (const auto& [top, bottom] : {std::pair{0, 13}, std::pair{13, 14}, std::pair{14, 80}}) {
        TBitmap alone(128, 80, Background);
        TCanvas band(alone);
        band.SetBand(top, bottom);
        frame(band, 0);
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 128; ++x) {
                ASSERT_EQ(alone.Pixel(x, y),
                          y >= top && y < bottom ? wholeBitmap.Pixel(x, y) : Background)
                    << x << ", " << y << " in the band from " << top << " to " << bottom;
            }
        }
    }
    TBitmap bandedBitmap(128, 80, Background);
    TCanvas banded(bandedBitmap);
    std::vector<TCanvas> bands;
    for (const auto& [top, bottom] : {std::pair{0, 13}, std::pair{13, 14}, std::pair{14, 80}}) {
        bands.emplace_back(bandedBitmap);
        bands.back().SetBand(top, bottom);
    }
    for (int shift = 0; shift < 3; ++shift) {
        SCOPED_TRACE(shift);
        for (TCanvas* c : {&whole, &banded}) {
            c->Brush.Color = clBlack;
            c->FillRect(c->ClipRect());
        }
        frame(whole, shift * 7);
        for (TCanvas& band : bands) {
            band.BeginBand(banded);
            frame(band, shift * 7);
        }
        banded.EndBands(bands.data(), static_cast<int>(bands.size()));
        EXPECT_EQ(bandedBitmap.Pixels(), wholeBitmap.Pixels());
        EXPECT_EQ(banded.PenPos(), whole.PenPos());
        EXPECT_EQ(banded.Pen.Color, whole.Pen.Color);
    }
}

// A bitmap given a new size under its canvas: the clip rectangle and the record of painted
// tiles follow, growing and shrinking, so a full fill still repaints every drawn pixel.
TEST(CanvasTest, BitmapResizedFollowsTheNewSize) {
    TBitmap bitmap(64, 40, Background);
    TCanvas canvas(bitmap);
    canvas.Brush.Color = clBlack;
    canvas.FillRect(canvas.ClipRect());
    for (const auto& [width, height] :
         {std::pair{200, 150}, std::pair{30, 20}, std::pair{97, 61}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        bitmap = TBitmap(width, height, Background);
        canvas.BitmapResized();
        EXPECT_EQ(canvas.ClipRect(), (TRect{0, 0, width, height}));
        canvas.Brush.Color = clBlack;
        canvas.FillRect(canvas.ClipRect());  // the new bitmap is all Background before it
        // A few pixels in the far corner, beyond the old size's tiles when it grew: with
        // few tiles painted, the next full fill repaints only those.
        canvas.Pen.Color = clWhite;
        canvas.MoveTo(width - 6, height - 1);
        canvas.LineTo(width - 1, height - 4);
        canvas.Ellipse(width - 5, height - 5, width + 4, height + 4);
        ASSERT_LT(PixelsOfColor(bitmap, clBlack).size(), static_cast<std::size_t>(width * height));
        canvas.Brush.Color = clBlack;
        canvas.FillRect(canvas.ClipRect());
        EXPECT_EQ(PixelsOfColor(bitmap, clBlack).size(), static_cast<std::size_t>(width * height));
    }
}

TEST(CanvasTest, AnEmptyBitmapTakesEveryOperation) {
    TBitmap bitmap(0, 0);
    TCanvas canvas(bitmap);
    EXPECT_EQ(canvas.ClipRect(), (TRect{0, 0, 0, 0}));
    canvas.MoveTo(-1, -1);
    canvas.LineTo(5, 5);
    canvas.Ellipse(0, 0, 10, 10);
    canvas.FillRect({0, 0, 10, 10});
    canvas.FillRect(canvas.ClipRect());
    EXPECT_TRUE(bitmap.Pixels().empty());
}

}  // namespace
}  // namespace boids
