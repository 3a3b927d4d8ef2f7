/*
 * These tests pin down how a movable is created, moved, wrapped, turned, coloured and drawn,
 * mostly with exact numbers. A movable takes its starting values from a shared random generator,
 * so the order of draws counts. Move then turns heading, Speed and MaxSpeed into a step, adds it
 * to the position and wraps the result at the canvas's clip rectangle. Many tests pass a null
 * canvas at creation to start from the origin with MaxSpeed and LineLength at 0, then set just the
 * fields they need. The drawing tests compare sets of painted pixels on a bitmap with a known
 * background.
 */
#include "agents/movable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <utility>

#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/portablemath.h"
#include "platform/random.h"

namespace boids {
namespace {

constexpr double Pi = std::numbers::pi;
// Differs from both clBlack, the colour of a new movable, and clWhite, which the drawing test
// uses, so a stroke in either shows up against it.
constexpr TColor Background = RGB(10, 20, 30);

// The step index of a value that should lie on a grid of 0.01 from `base`.
int GridStep(double value, double base) {
    return static_cast<int>(std::lround((value - base) / 0.01));
}

TEST(MovableTest, CreatedWithoutCanvasStandsAtTheOriginWithRandomSpeedAndHeading) {
    TRandom random;
    std::set<int> speeds;
    std::set<int> headings;
    // With 627 possible headings, 20000 rounds give each about 32 chances to turn up, enough for
    // the completeness checks after the loop.
    for (int i = 0; i < 20000; ++i) {
        const TMovable m(nullptr, random);
        ASSERT_EQ(m.X, 0.0);
        ASSERT_EQ(m.Y, 0.0);
        ASSERT_EQ(m.DeltaX, 0.0);
        ASSERT_EQ(m.DeltaY, 0.0);
        ASSERT_EQ(m.MaxSpeed, 0.0);
        ASSERT_EQ(m.LineLength, 0.0);
        ASSERT_EQ(m.DistanceSquared, 0.0);
        ASSERT_EQ(m.Color, clBlack);
        ASSERT_FALSE(m.Visible);
        const int speed = GridStep(m.Speed, 0.5);
        const int heading = GridStep(m.Heading, -Pi);
        // The index alone proves nothing about the grid, since it was rounded; rebuilding the
        // value from it does.
        ASSERT_NEAR(m.Speed, 0.5 + speed * 0.01, 1e-12);
        ASSERT_NEAR(m.Heading, -Pi + heading * 0.01, 1e-12);
        ASSERT_TRUE(speed >= 0 && speed <= 49) << m.Speed;
        // The top step is -Pi + 6.26, about 3.118, so a starting heading stays just below Pi.
        ASSERT_TRUE(heading >= 0 && heading <= 626) << m.Heading;
        speeds.insert(speed);
        headings.insert(heading);
    }
    // All 50 speeds and all 627 headings turn up, the ends of both ranges included.
    EXPECT_EQ(speeds.size(), 50u);
    EXPECT_EQ(headings.size(), 627u);
}

TEST(MovableTest, CreationDrawsSpeedHeadingXAndYInThisOrder) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TRandom same;  // a second generator from the same seed
    for (int i = 0; i < 50; ++i) {
        const TMovable m(&canvas, random);
        // These draws replay the constructor's own. Each call advances the generator, so
        // reordering them, or adding one, would pair every later value with the wrong field.
        const int speed = same.Next(50);
        const int heading = same.Next(627);
        const int x = same.Next(528);
        const int y = same.Next(387);
        ASSERT_DOUBLE_EQ(m.Speed, speed * 0.01 + 0.5);
        ASSERT_DOUBLE_EQ(m.Heading, heading * 0.01 - Pi);
        ASSERT_EQ(m.X, x);
        ASSERT_EQ(m.Y, y);
    }
    // Without a canvas only speed and heading are drawn.
    const TMovable bare(nullptr, random);
    EXPECT_DOUBLE_EQ(bare.Speed, same.Next(50) * 0.01 + 0.5);
    EXPECT_DOUBLE_EQ(bare.Heading, same.Next(627) * 0.01 - Pi);
}

TEST(MovableTest, CreatedWithCanvasStandsOnAWholePixelOfIt) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    double maxX = 0;
    double maxY = 0;
    for (int i = 0; i < 5000; ++i) {
        const TMovable m(&canvas, random);
        ASSERT_EQ(m.X, std::trunc(m.X));
        ASSERT_EQ(m.Y, std::trunc(m.Y));
        // The upper bound is one less than the width, as the draw is from 0 up to but not
        // including 528.
        ASSERT_TRUE(m.X >= 0 && m.X <= 527) << m.X;
        ASSERT_TRUE(m.Y >= 0 && m.Y <= 386) << m.Y;
        maxX = std::max(maxX, m.X);
        maxY = std::max(maxY, m.Y);
    }
    EXPECT_GT(maxX, 500);  // the whole width is used, not some corner of it
    EXPECT_GT(maxY, 360);
    TBitmap empty(0, 0);
    TCanvas emptyCanvas(empty);
    // A canvas with no pixels is accepted at creation, and the position falls back to the origin.
    const TMovable onEmpty(&emptyCanvas, random);
    EXPECT_EQ(onEmpty.X, 0.0);
    EXPECT_EQ(onEmpty.Y, 0.0);
}

TEST(MovableTest, MoveGoesSpeedTimesMaxSpeedAlongTheHeading) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TMovable m(nullptr, random);
    m.X = 100;
    m.Y = 100;
    m.Speed = 0.5;
    m.MaxSpeed = 4;
    // Y grows downwards, so a positive sine moves down: 0.5 * 4 gives a step of 2, from 100 to
    // 102.
    m.Heading = Pi / 2;  // down the screen
    m.Move(canvas);
    EXPECT_DOUBLE_EQ(m.DeltaY, 2.0);
    EXPECT_DOUBLE_EQ(m.Y, 102.0);
    // Pi / 2 is not exact in a double, so its cosine is a tiny non-zero number and the sideways
    // step is only near 0.
    EXPECT_NEAR(m.DeltaX, 0.0, 1e-12);
    EXPECT_NEAR(m.X, 100.0, 1e-12);

    m.Heading = Pi;  // to the left
    m.Speed = 0.75;
    // This move starts where the last one ended: 0.75 * 4 is 3, taking X from 100 to 97.
    m.Move(canvas);
    EXPECT_DOUBLE_EQ(m.DeltaX, -3.0);
    EXPECT_NEAR(m.DeltaY, 0.0, 1e-12);
    EXPECT_NEAR(m.X, 97.0, 1e-12);

    m.Heading = -Pi / 4;  // up and to the right
    m.Speed = 1.0;
    // The cosine of 45 degrees times the square root of 2 is 1, so both parts of the step have
    // length 1.
    m.MaxSpeed = std::sqrt(2.0);
    m.Move(canvas);
    EXPECT_NEAR(m.DeltaX, 1.0, 1e-12);
    EXPECT_NEAR(m.DeltaY, -1.0, 1e-12);
}

TEST(MovableTest, UnitHeadingIsTheCoreCosineAndSineOfTheHeadingNowWhateverMovedLast) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TMovable m(nullptr, random);
    // With MaxSpeed 1 the step is just cosine times Speed, which allows the exact comparison after
    // the first move.
    m.MaxSpeed = 1;
    // Captures the movable by reference, so every call checks the heading as it is then. The
    // comparison is exact: even a last-digit difference from PortableCos or PortableSin fails.
    const auto expectUnitOfHeading = [&m](const char* when) {
        const TUnitHeading unit = m.UnitHeading();
        EXPECT_EQ(unit.Cos, PortableCos(m.Heading)) << when;
        EXPECT_EQ(unit.Sin, PortableSin(m.Heading)) << when;
    };
    m.Heading = 1.25;
    expectUnitOfHeading("before any move");
    m.Move(canvas);
    expectUnitOfHeading("after the move");
    // The move went by its heading's own pair.
    EXPECT_EQ(m.DeltaX, PortableCos(1.25) * m.Speed);
    m.TurnLeft(0.3);
    expectUnitOfHeading("after a turn");
    // The turn left the heading at 0.95, so a pair still belonging to that heading would fail the
    // next check.
    m.Heading = 1.25;  // back to the heading of the last move
    expectUnitOfHeading("turned back");
    m.Heading = -1e9;
    m.Move(canvas);
    expectUnitOfHeading("after a move by a far heading");
    // NaN is unequal even to itself, so EXPECT_EQ could not pass here and the checks use isnan
    // instead.
    m.Heading = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::isnan(m.UnitHeading().Cos));
    m.Move(canvas);
    EXPECT_TRUE(std::isnan(m.UnitHeading().Sin));
}

TEST(MovableTest, MoveWithoutSpeedLeavesTheMovableWhereItIs) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TMovable m(nullptr, random);  // MaxSpeed 0 after creation
    m.X = 12.5;
    m.Y = 7.25;
    m.Move(canvas);
    EXPECT_EQ(m.X, 12.5);
    EXPECT_EQ(m.Y, 7.25);
    EXPECT_EQ(m.DeltaX, 0.0);
    EXPECT_EQ(m.DeltaY, 0.0);
}

// Both bounds belong to the range: 528 stays, while 528.01 goes to 0. How far the value overshot
// does not matter, so -50 lands on 387 just as -0.5 would.
TEST(MovableTest, WrapCoordinatePutsALeavingValueOnTheOppositeEdge) {
    struct Case {
        double Value;
        double Low;
        double High;
        double Expected;
    };
    const Case cases[] = {
        {-0.1, 0, 528, 528}, {528, 0, 528, 528}, {528.01, 0, 528, 0}, {0, 0, 528, 0},
        {390, 0, 387, 0},    {387, 0, 387, 387}, {-50, 0, 387, 387},  {264.5, 0, 528, 264.5},
        {5, 0, 0, 0},        {-5, 0, 0, 0},      {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double value = c.Value;
        WrapCoordinate(value, c.Low, c.High);
        EXPECT_EQ(value, c.Expected) << c.Value << " in [" << c.Low << ", " << c.High << "]";
    }
}

TEST(MovableTest, MoveWrapsAtTheEdgesOfTheClipRectangle) {
    TRandom random;
    struct Case {
        double X;
        double Y;
        double ExpectedX;
        double ExpectedY;
    };
    const Case cases[] = {
        {-0.1, 100, 528, 100}, {528, 100, 528, 100}, {528.01, 100, 0, 100}, {0, 100, 0, 100},
        {100, 390, 100, 0},    {100, 387, 100, 387}, {100, -0.5, 100, 387}, {-1, -1, 528, 387},
    };
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    for (const Case& c : cases) {
        // MaxSpeed is 0 after creation, so Move adds nothing and only its wrapping can change the
        // position.
        TMovable m(nullptr, random);
        m.X = c.X;
        m.Y = c.Y;
        m.Move(canvas);
        EXPECT_EQ(m.X, c.ExpectedX) << "from " << c.X << "," << c.Y;
        EXPECT_EQ(m.Y, c.ExpectedY) << "from " << c.X << "," << c.Y;
    }
    // The overshoot is not carried over: leaving by the left edge lands exactly on the right.
    TMovable fast(nullptr, random);
    fast.X = 1;
    fast.Y = 50;
    fast.Heading = Pi;
    fast.Speed = 1;
    fast.MaxSpeed = 5;
    fast.Move(canvas);
    EXPECT_EQ(fast.X, 528.0);
    // An empty clip rectangle wraps every coordinate to 0.
    TBitmap empty(0, 0);
    TCanvas emptyCanvas(empty);
    TMovable lost(nullptr, random);
    lost.X = 30;
    lost.Y = -2;
    lost.Move(emptyCanvas);
    EXPECT_EQ(lost.X, 0.0);
    EXPECT_EQ(lost.Y, 0.0);
}

TEST(MovableTest, TurnsIgnoreTheSignOfTheAmountAndNeverWrapTheHeading) {
    TRandom random;
    TMovable m(nullptr, random);
    m.Heading = 1.0;
    // A negative amount still turns left, as its size is what gets subtracted: 1.0 - 0.3 is 0.7.
    m.TurnLeft(-0.3);
    EXPECT_DOUBLE_EQ(m.Heading, 0.7);
    m.TurnLeft(0.3);
    EXPECT_DOUBLE_EQ(m.Heading, 0.4);
    m.Heading = 3;
    // The sum 3 + 4 is kept as 7, although that is past Pi, so code reading Heading cannot assume
    // a range.
    m.TurnRight(4);
    EXPECT_DOUBLE_EQ(m.Heading, 7.0);
    m.TurnRight(-4);
    EXPECT_DOUBLE_EQ(m.Heading, 11.0);
    m.TurnLeft(20);
    EXPECT_DOUBLE_EQ(m.Heading, -9.0);
}

// Unlike turns, speed changes keep the sign of the amount: increasing by -0.25 takes 0.5 down to
// 0.25. The colour follows the method called, not the effect, so that case still ends blue, and
// decreasing by 0 still ends red.
TEST(MovableTest, SpeedOperationsHaveNoLimitAndColourTheMovableUnlessGreen) {
    TRandom random;
    struct Case {
        TColor Before;
        bool Increase;
        double Amount;
        double SpeedBefore;
        double SpeedAfter;
        TColor After;
    };
    const Case cases[] = {
        {clWhite, true, 0.1, 0.5, 0.6, clBlue},  {clGreen, true, 0.1, 0.5, 0.6, clGreen},
        {clWhite, false, 0.1, 0.5, 0.4, clRed},  {clGreen, false, 0.1, 0.5, 0.4, clGreen},
        {clBlack, true, 2.0, 0.9, 2.9, clBlue},  {clBlue, false, 1.0, 0.5, -0.5, clRed},
        {clRed, true, -0.25, 0.5, 0.25, clBlue}, {clYellow, false, 0.0, 0.5, 0.5, clRed},
    };
    for (const Case& c : cases) {
        TMovable m(nullptr, random);
        m.Color = c.Before;
        m.Speed = c.SpeedBefore;
        if (c.Increase) {
            m.IncreaseSpeed(c.Amount);
        } else {
            m.DecreaseSpeed(c.Amount);
        }
        EXPECT_DOUBLE_EQ(m.Speed, c.SpeedAfter);
        EXPECT_EQ(m.Color, c.After);
    }
}

TEST(MovableTest, PrepareToMoveChangesNothing) {
    TRandom random;
    TBitmap bitmap(50, 50);
    TCanvas canvas(bitmap);
    TMovable m(nullptr, random);
    m.X = 3;
    m.Y = 4;
    const double speed = m.Speed;
    const double heading = m.Heading;
    TMovable other(nullptr, random);
    TList<TMovable> neighbours;
    // A neighbour is supplied so that the unchanged state is not merely the result of an empty
    // list.
    neighbours.Add(&other);
    (void)m.PrepareToMove(neighbours, nullptr, canvas);
    EXPECT_EQ(m.Speed, speed);
    EXPECT_EQ(m.Heading, heading);
    EXPECT_EQ(m.Color, clBlack);
    EXPECT_EQ(m.X, 3.0);
    EXPECT_EQ(m.Y, 4.0);
}

// Collects every pixel that differs from Background, so a stroke in that very colour would go
// unseen.
std::set<std::pair<int, int>> PaintedPixels(const TBitmap& bitmap) {
    std::set<std::pair<int, int>> painted;
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            if (bitmap.Pixel(x, y) != Background) {
                painted.insert({x, y});
            }
        }
    }
    return painted;
}

// Both ends are included; if `from` is greater than `to`, the set is empty.
std::set<std::pair<int, int>> Row(int y, int from, int to) {
    std::set<std::pair<int, int>> pixels;
    for (int x = from; x <= to; ++x) {
        pixels.insert({x, y});
    }
    return pixels;
}

// The line is centred on the position, with half of LineLength on either side, and runs from tail
// to head. Direction therefore matters: at X 4.3 the ends fall on pixels 0 and 9 for both
// headings, but heading 0 leaves out 9 and heading Pi leaves out 0.
TEST(MovableTest, DrawPaintsTheLineCutToWholePixelsWithoutItsEndPoint) {
    TRandom random;
    struct Case {
        const char* Name;
        double X;
        double Y;
        double Heading;
        std::set<std::pair<int, int>> Expected;
    };
    const Case cases[] = {
        // From (95, 50) to (105, 50): 95.9 and 105.9 are cut, not rounded.
        {"heading 0 at (100.9, 50.2)", 100.9, 50.2, 0.0, Row(50, 95, 104)},
        // The tail at 4.3 - 5 = -0.7 is cut to 0, not to -1.
        {"tail left of the edge", 4.3, 20.0, 0.0, Row(20, 0, 8)},
        // Pointing left, the head is at -0.7, cut to 0, and the end point is not painted.
        {"head left of the edge", 4.3, 20.0, Pi, Row(20, 1, 9)},
        // Straight down: from (30, 25) to (30, 35).
        {"heading pi/2",
         30.5,
         30.0,
         Pi / 2,
         {{30, 25},
          {30, 26},
          {30, 27},
          {30, 28},
          {30, 29},
          {30, 30},
          {30, 31},
          {30, 32},
          {30, 33},
          {30, 34}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh bitmap for each case keeps earlier strokes out of the comparison.
        TBitmap bitmap(200, 100, Background);
        TCanvas canvas(bitmap);
        TMovable m(nullptr, random);
        m.X = c.X;
        m.Y = c.Y;
        m.Heading = c.Heading;
        m.LineLength = 10;
        m.Color = clWhite;
        m.Draw(canvas);
        EXPECT_EQ(PaintedPixels(bitmap), c.Expected);
        // The set comparison shows only that these pixels changed, so their colour is checked
        // separately.
        for (const auto& [x, y] : c.Expected) {
            EXPECT_EQ(bitmap.Pixel(x, y), clWhite);
        }
        // Draw leaves its colour in the canvas's pen and brush, which later drawing on the same
        // canvas will find there.
        EXPECT_EQ(canvas.Pen.Color, clWhite);
        EXPECT_EQ(canvas.Brush.Color, clWhite);
    }
}

TEST(MovableTest, ANewMovableDrawsNothingVisible) {
    TRandom random;
    TBitmap bitmap(50, 50, Background);
    TCanvas canvas(bitmap);
    TMovable m(nullptr, random);  // LineLength 0 at (0, 0)
    // Start and end fall on the same pixel, and the end point is not painted, so nothing is left
    // to paint.
    m.Draw(canvas);
    EXPECT_TRUE(PaintedPixels(bitmap).empty());
}

}  // namespace
}  // namespace boids
