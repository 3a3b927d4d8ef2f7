#include "agents/obstacle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <utility>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {
namespace {

constexpr TColor Background = RGB(10, 20, 30);

using Pixels = std::set<std::pair<int, int>>;

Pixels PaintedPixels(const TBitmap& bitmap) {
    Pixels painted;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) != Background) {
                painted.insert({x, y});
            }
        }
    }
    return painted;
}

TEST(ObstacleTest, CreationPlacesItAndDerivesItsReach) {
    TRandom random;
    TObstacle o(100, 80, 20, clYellow, nullptr, random);
    EXPECT_EQ(o.X, 100.0);
    EXPECT_EQ(o.Y, 80.0);
    EXPECT_EQ(o.Radius, 20);
    EXPECT_EQ(o.AvoidRangeSquared, 3600.0);
    EXPECT_EQ(o.Speed, 0.0);
    EXPECT_EQ(o.MaxSpeed, 0.0);
    EXPECT_EQ(o.Color, clYellow);
    EXPECT_TRUE(o.Visible);
    EXPECT_EQ(TObstacle(0, 0, 21, clYellow, nullptr, random).AvoidRangeSquared, 3969.0);
    EXPECT_EQ(TObstacle(0, 0, 0, clYellow, nullptr, random).AvoidRangeSquared, 0.0);
    // The largest radius whose reach still fits a 32-bit square, and one beyond it.
    EXPECT_EQ(TObstacle(0, 0, 15000, clYellow, nullptr, random).AvoidRangeSquared, 2025000000.0);
    EXPECT_EQ(TObstacle(0, 0, 100000, clYellow, nullptr, random).AvoidRangeSquared, 90000000000.0);
}

TEST(ObstacleTest, ReachOfAnyRadiusIsTheTrueSquareRoundedToADouble) {
    TRandom random;
    // From |Radius| = 1012333500 on, (3 x Radius)² no longer fits a 64-bit integer. Expected:
    // the exact square, rounded to the nearest double.
    const struct {
        std::int32_t Radius;
        double Reach;
    } cases[] = {
        {1012333499, 0x1.ffffffef2a384p+62},  // 9223372018778247009, the last 64-bit square
        {1012333500, 0x1.0000000011578p+63},  // 9223372037000250000
        {-1012333500, 0x1.0000000011578p+63},
        {2147483647, 0x1.1ffffffb8p+65},  // 41505174127191785481
        {-2147483647 - 1, 0x1.2p+65},     // 41505174165846491136
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Radius);
        const TObstacle o(0, 0, c.Radius, clYellow, nullptr, random);
        EXPECT_EQ(o.AvoidRangeSquared, c.Reach);
        EXPECT_EQ(o.Radius, c.Radius);
        // A new radius (the wheel's) gives the reach of an obstacle made with it.
        TObstacle resized(0, 0, 20, clYellow, nullptr, random);
        resized.SetRadius(c.Radius);
        EXPECT_EQ(resized.AvoidRangeSquared, c.Reach);
        EXPECT_EQ(resized.Radius, c.Radius);
    }
}

TEST(ObstacleTest, CreationOnACanvasDrawsLikeAMovableButKeepsTheGivenPlace) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TRandom same;
    const TObstacle o(300, 200, 20, clYellow, &canvas, random);
    (void)same.Next(50);  // speed, then replaced by 0
    EXPECT_DOUBLE_EQ(o.Heading, same.Next(627) * 0.01 - std::numbers::pi);
    (void)same.Next(528);  // X and Y, replaced by the given place
    (void)same.Next(387);
    EXPECT_EQ(o.X, 300.0);
    EXPECT_EQ(o.Y, 200.0);
    EXPECT_EQ(o.Speed, 0.0);
    EXPECT_EQ(random.Next(1000000), same.Next(1000000)) << "four numbers drawn";
}

TEST(ObstacleTest, DrawPaintsAYellowDiscOfHalfTheRadiusAndLeavesTheBrushWhite) {
    TRandom random;
    TBitmap bitmap(200, 150, Background);
    TCanvas canvas(bitmap);
    TObstacle o(100, 80, 20, clYellow, nullptr, random);
    o.Draw(canvas);
    const Pixels painted = PaintedPixels(bitmap);
    ASSERT_FALSE(painted.empty());
    int left = 1000;
    int right = -1;
    int top = 1000;
    int bottom = -1;
    for (const auto& [x, y] : painted) {
        EXPECT_EQ(bitmap.Pixel(x, y), clYellow) << x << "," << y;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // The box from (90, 70) to (110, 90), its right and bottom edges excluded, is filled
    // out to each of its sides.
    EXPECT_EQ(left, 90);
    EXPECT_EQ(right, 109);
    EXPECT_EQ(top, 70);
    EXPECT_EQ(bottom, 89);
    EXPECT_TRUE(painted.count({100, 80}) && painted.count({99, 79}));
    EXPECT_FALSE(painted.count({90, 70}));  // a disc, not the box
    EXPECT_EQ(canvas.Brush.Color, clWhite);
    EXPECT_EQ(canvas.Pen.Color, clYellow);
}

TEST(ObstacleTest, DrawingDependsOnHalfTheRadiusAndTheCentreCutToWholePixels) {
    TRandom random;
    const auto draw = [&random](double x, double y, std::int32_t radius) {
        TBitmap bitmap(200, 150, Background);
        TCanvas canvas(bitmap);
        TObstacle o(0, 0, radius, clYellow, nullptr, random);
        o.X = x;
        o.Y = y;
        o.Draw(canvas);
        return PaintedPixels(bitmap);
    };
    const Pixels reference = draw(100, 80, 20);
    EXPECT_EQ(draw(100, 80, 21), reference);      // 21 div 2 is 10 as well
    EXPECT_EQ(draw(100.9, 80.6, 20), reference);  // drawn round the pixel (100, 80)
    EXPECT_NE(draw(100, 80, 22), reference);
    EXPECT_NE(draw(101, 80, 20), reference);
    EXPECT_TRUE(draw(100, 80, 1).empty());  // a box of no size
    EXPECT_TRUE(draw(100, 80, 0).empty());
}

TEST(ObstacleTest, AHiddenObstacleDrawsNothingAndTouchesNoColour) {
    TRandom random;
    TBitmap bitmap(200, 150, Background);
    TCanvas canvas(bitmap);
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clBlue;
    TObstacle o(100, 80, 20, clYellow, nullptr, random);
    o.Visible = false;
    o.Draw(canvas);
    EXPECT_TRUE(PaintedPixels(bitmap).empty());
    EXPECT_EQ(canvas.Pen.Color, clRed);
    EXPECT_EQ(canvas.Brush.Color, clBlue);
    o.Visible = true;
    o.Draw(canvas);
    EXPECT_FALSE(PaintedPixels(bitmap).empty());
}

TEST(ObstacleTest, MoveOnlyWrapsAnObstacleFromOutsideTheDrawingArea) {
    TRandom random;
    struct Case {
        std::int32_t X;
        std::int32_t Y;
        double ExpectedX;
        double ExpectedY;
    };
    const Case cases[] = {
        {600, 100, 0, 100}, {-5, 100, 528, 100}, {528, 100, 528, 100}, {200, 387, 200, 387},
        {200, 400, 200, 0}, {200, -1, 200, 387}, {250, 150, 250, 150},
    };
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    for (const Case& c : cases) {
        TObstacle o(c.X, c.Y, 20, clYellow, nullptr, random);
        o.Move(canvas);
        o.Move(canvas);
        EXPECT_EQ(o.X, c.ExpectedX) << c.X << "," << c.Y;
        EXPECT_EQ(o.Y, c.ExpectedY) << c.X << "," << c.Y;
        EXPECT_EQ(o.DeltaX, 0.0);
        EXPECT_EQ(o.DeltaY, 0.0);
    }
}

// A point hits an obstacle within Radius of its centre as drawn, edge included.
TEST(ObstacleTest, HitsWithinTheRadiusOfTheDrawnCentre) {
    TRandom random;
    const std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const struct {
        double X;
        double Y;
        std::int32_t Radius;
        std::int32_t PointX;
        std::int32_t PointY;
        bool Hit;
    } cases[] = {
        {100, 80, 20, 100, 80, true},       // the centre
        {100, 80, 20, 112, 96, true},       // 12² + 16² = 20²: on the edge
        {100, 80, 20, 113, 96, false},      // just beyond it
        {100, 80, 20, 120, 80, true},       // beyond the painted disc (half the radius)
        {100, 80, 20, 79, 80, false},       // 21 away
        {100.9, 80.6, 20, 120, 80, true},   // the centre is cut to (100, 80) ...
        {100.9, 80.6, 20, 121, 80, false},  // ... as Draw cuts it
        {-0.5, 80, 3, 3, 80, true},         // cut toward zero: 0, not -1
        {100, 80, -20, 112, 96, true},      // a negative radius by its size
        {100, 80, 0, 100, 80, true},        // no radius: only the centre
        {100, 80, 0, 101, 80, false},       // next to it
        {0, 0, 5, 527, 0, false},           // no wrap round the area's edges
        // Far apart at the ends of the 32-bit range: no overflow.
        {Min, Min, Max, Max, Max, false},
        {Min, 0, Max, -1, 0, true},
        {0, 0, Min, Max, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X << "," << c.Y << " r " << c.Radius << " at "
                                        << c.PointX << "," << c.PointY);
        TObstacle o(0, 0, c.Radius, clYellow, nullptr, random);
        o.X = c.X;
        o.Y = c.Y;
        EXPECT_EQ(o.Hits(c.PointX, c.PointY), c.Hit);
    }
}

// Of the obstacles a point hits, the visible one drawn last (the last in the list) wins.
TEST(ObstacleTest, ObstacleAtFindsTheTopmostVisibleObstacle) {
    TRandom random;
    TObjectList<TObstacle> obstacles;
    EXPECT_EQ(ObstacleAt(obstacles, 100, 80), -1);
    for (const auto& [x, radius] : {std::pair{100, 20}, {110, 20}, {300, 20}, {108, 5}}) {
        obstacles.Add(std::make_unique<TObstacle>(x, 80, radius, clYellow, nullptr, random));
    }
    EXPECT_EQ(ObstacleAt(obstacles, 100, 80), 1);  // 0 and 1 hit it, 3 does not reach it
    EXPECT_EQ(ObstacleAt(obstacles, 105, 80), 3);
    EXPECT_EQ(ObstacleAt(obstacles, 85, 80), 0);
    EXPECT_EQ(ObstacleAt(obstacles, 200, 80), -1);
    obstacles[1]->Visible = false;  // hidden: not drawn, not hit
    EXPECT_EQ(ObstacleAt(obstacles, 100, 80), 0);
}

}  // namespace
}  // namespace boids
