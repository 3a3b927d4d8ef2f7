/*
 * Pins down the steering arithmetic of the boids with values worked out by hand: the angle and
 * range helpers first, then turns, speed changes and colours, then the obstacle, neighbour and
 * centre rules one by one and combined, and last the cursor boid. BoidTest supplies one boid with
 * known settings; AddNeighbour fills its neighbour list and Prepare runs a whole steering step,
 * while other tests call a single rule directly after setting its input fields. The rules pass
 * Heading, Speed, Color and SteeringWeight on to each other, so tests that run several steps on
 * one boid set again the fields they depend on.
 */
#include "agents/boid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "agents/cursorboid.h"
#include "agents/obstacle.h"
#include "agents/steering.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids {
namespace {

constexpr double Pi = std::numbers::pi;
// An absolute bound for results that may carry rounding errors. Values that a rule must leave
// alone are mostly compared with EXPECT_EQ instead.
constexpr double Tolerance = 1e-12;

TEST(SteeringTest, DirectionAngleIsTheArctangentWithAZeroDxTakenAsTenThousandth) {
    struct Case {
        double DX;
        double DY;
        double Expected;
    };
    const Case cases[] = {
        {0, 0, 0.0},
        {1, 1, Pi / 4},
        {1, -1, -Pi / 4},
        {-1, 1, 3 * Pi / 4},
        {-1, 0, Pi},
        {-1, -1, -3 * Pi / 4},
        {0, 1, 1.5706963267952299},     // arctan(10000), just below pi/2
        {0, -1, -1.5706963267952299},   // -arctan(10000)
        {-0.0, 2, 1.5707463267949382},  // arctan(20000): -0 is zero as well
        {3, 0, 0.0},
        {-2, 1e-300, Pi},
        {1, std::sqrt(3.0), Pi / 3},
        {-1, -std::sqrt(3.0), -2 * Pi / 3},
    };
    for (const Case& c : cases) {
        const double angle = DirectionAngle(c.DX, c.DY);
        EXPECT_NEAR(angle, c.Expected, Tolerance) << "(" << c.DX << ", " << c.DY << ")";
        // The range is half open: pi itself may come out, -pi may not.
        EXPECT_TRUE(angle > -Pi && angle <= Pi) << angle;
    }
    EXPECT_EQ(DirectionAngle(-1, 0), Pi);  // exactly pi, never -pi
}

// At most one full turn is added or taken away, so the result can still lie outside the range: 10
// - 2 pi is about 3.717. Both ends count as inside, so pi and -pi come back unchanged, unlike in
// DirectionAngle.
TEST(SteeringTest, NormalizeAngleMakesOnePassTowardsMinusPiToPi) {
    struct Case {
        double Angle;
        double Expected;
    };
    const Case cases[] =
        {
            {Pi, Pi},          {-Pi, -Pi},          {4, 4 - 2 * Pi},
            {10, 10 - 2 * Pi},  // 10 stays above pi
            {-4, -4 + 2 * Pi}, {-10, -10 + 2 * Pi}, {0, 0},
            {3.0, 3.0},        {-3.0, -3.0},        {7, 7 - 2 * Pi},
        };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NormalizeAngle(c.Angle), c.Expected) << c.Angle;
    }
    // Exact comparisons, since the bounds must pass through without an added and removed turn that
    // could round them.
    EXPECT_EQ(NormalizeAngle(Pi), Pi);
    EXPECT_EQ(NormalizeAngle(-Pi), -Pi);
    EXPECT_GT(NormalizeAngle(10), Pi);
}

// Bounds given in the wrong order are not swapped: with Low 2 and High 0 the range is empty, and
// even 2 and 0 themselves are outside.
TEST(SteeringTest, InRangeHasInclusiveBoundsAndMinMaxPickTheRightOne) {
    TRandom random;
    struct Case {
        double Value;
        double Low;
        double High;
        bool Expected;
    };
    const Case cases[] = {
        {0, 0, 0, true},       {0.5, 0, 1, true},   {1, 0, 1, true},
        {1.0001, 0, 1, false}, {-0.1, 0, 1, false}, {1, 2, 0, false},
        {2, 2, 0, false},      {0, 2, 0, false},    {-Pi / 2, -Pi / 2, 0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InRange(c.Value, c.Low, c.High), c.Expected)
            << c.Value << " in [" << c.Low << ", " << c.High << "]";
    }
    EXPECT_EQ(MaxReal(1, 2), 2);
    EXPECT_EQ(MaxReal(2, 1), 2);
    EXPECT_EQ(MaxReal(-1, -2), -1);
    EXPECT_EQ(MinReal(1, 2), 1);
    EXPECT_EQ(MinReal(2, 1), 1);
    EXPECT_EQ(MinReal(-1, -2), -2);
}

// A boid with the engine's default settings at (100, 100), heading right at speed 0.8.
class BoidTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list: the bitmap before the
    // canvas on it, and m_random before the boid that takes it.
    BoidTest() : m_bitmap(528, 387), m_canvas(m_bitmap), Boid(nullptr, m_random) {
        Boid.X = 100;
        Boid.Y = 100;
        Boid.Heading = 0;
        Boid.Speed = 0.8;
        Boid.MaxSpeed = 5;
        Boid.LineLength = 3;
        Boid.SpeedChange = 0.09;
        Boid.SensorRange = 60;
        // With StayInCenter 0 the zone around the centre has a radius of 20 pixels, just wider
        // than TooClose, which leaves a thin ring where only the centre rule acts.
        Boid.OptimalDistance = 20;
        Boid.StayInCenter = 0;
        Boid.TooClose = 19;
        Boid.TooCloseInner = 12;
        Boid.TurnRate = 0.05;
    }

    // A neighbour as the engine hands it over: its squared distance from Boid is written in.
    TMovable& AddNeighbour(double x, double y, double heading, double speed) {
        auto n = std::make_unique<TMovable>(nullptr, m_random);
        n->X = x;
        n->Y = y;
        n->Heading = heading;
        n->Speed = speed;
        // Measured from where the boid is now, so a test that places the boid elsewhere must do so
        // before adding neighbours. Tests may overwrite the value afterwards.
        n->DistanceSquared = (x - Boid.X) * (x - Boid.X) + (y - Boid.Y) * (y - Boid.Y);
        m_neighbourList.Add(n.get());
        // m_neighbours owns the movables and the list only points to them. Growing the vector
        // moves the pointers, not the objects, so list entries and returned references stay valid
        // until m_neighbours is cleared.
        m_neighbours.push_back(std::move(n));
        return *m_neighbours.back();
    }

    bool Prepare(TObstacle* obstacle = nullptr) {
        return Boid.PrepareToMove(m_neighbourList, obstacle, m_canvas);
    }

    void AvoidObstacle(TObstacle* obstacle) { Boid.AvoidObstacle(m_canvas, obstacle); }

    TBitmap m_bitmap;
    TCanvas m_canvas;
    TRandom m_random;
    TBoid Boid;
    std::vector<std::unique_ptr<TMovable>> m_neighbours;
    TList<TMovable> m_neighbourList;
};

// The side comes from the method alone and the amount counts by its size: TurnLeft(-0.3) still
// turns left, by 0.3 cut down to TurnRate 0.05. Left lowers Heading and right raises it.
TEST_F(BoidTest, TurnsAreCappedAtTurnRateAndIgnoreTheSign) {
    struct Case {
        bool Left;
        double Amount;
        double Change;
    };
    const Case cases[] = {
        {true, -0.3, -0.05}, {true, 0.3, -0.05}, {false, 0.02, 0.02}, {false, -0.02, 0.02},
        {false, 0.05, 0.05}, {true, 0.0, 0.0},   {false, 7.0, 0.05},  {true, -0.049, -0.049},
    };
    for (const Case& c : cases) {
        // Each case starts from the same heading, as the turns would otherwise add up.
        Boid.Heading = 1.0;
        if (c.Left) {
            Boid.TurnLeft(c.Amount);
        } else {
            Boid.TurnRight(c.Amount);
        }
        EXPECT_NEAR(Boid.Heading, 1.0 + c.Change, Tolerance)
            << (c.Left ? "left " : "right ") << c.Amount;
    }
    Boid.Heading = 3.13;
    Boid.TurnRight(0.05);  // no wrapping past pi
    EXPECT_NEAR(Boid.Heading, 3.18, Tolerance);
}

// An increase by 0.5 on 0.98 is first cut to SpeedChange 0.09, giving 1.07, and then clamped to
// 1.0; a decrease from 0.52 ends at 0.5 in the same way. These limits hold although MaxSpeed is 5.
// Each method checks only its own limit, so a negative amount can pass the other one: decreasing
// 0.9 by -0.2 gives 1.1.
TEST_F(BoidTest, SpeedChangesAreCappedAndClampedOnTheSideTheyMoveTowards) {
    struct Case {
        bool Increase;
        double Amount;
        double Before;
        double After;
    };
    const Case cases[] = {
        {true, 0.5, 0.98, 1.0},   {false, 0.5, 0.52, 0.5}, {true, 0.03, 0.6, 0.63},
        {false, 0.03, 0.6, 0.57}, {true, 0.5, 0.6, 0.69},  {false, 0.5, 0.8, 0.71},
        {true, 0.01, 0.3, 0.31},   // no lower clamp when speeding up
        {false, 0.01, 1.2, 1.19},  // no upper clamp when slowing down
        {false, -0.2, 0.9, 1.1},   // the amount is not made absolute
        {true, -0.3, 0.6, 0.3},   {true, 0.09, 0.91, 1.0}, {false, 0.09, 0.59, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.Increase ? "increase " : "decrease ") << c.Amount << " on " << c.Before);
        // The colour follows the method called, not the real change of speed: blue for an
        // increase, red for a decrease, even with a negative amount. Green outlasts both.
        for (const TColor before : {clWhite, clBlack, clGreen, clRed, clBlue}) {
            Boid.Speed = c.Before;
            Boid.Color = before;
            if (c.Increase) {
                Boid.IncreaseSpeed(c.Amount);
            } else {
                Boid.DecreaseSpeed(c.Amount);
            }
            EXPECT_NEAR(Boid.Speed, c.After, Tolerance);
            const TColor expected = before == clGreen ? clGreen : c.Increase ? clBlue : clRed;
            EXPECT_EQ(Boid.Color, expected);
        }
    }
}

// Even green, which the speed changes keep, is reset at the start of a step; otherwise a boid
// would stay green after leaving the obstacle.
TEST_F(BoidTest, WithoutNeighboursOrObstacleNothingChangesButTheColourTurnsWhite) {
    for (const TColor before : {clBlack, clRed, clGreen, clBlue}) {
        Boid.Color = before;
        EXPECT_FALSE(Prepare());
        EXPECT_EQ(Boid.Heading, 0.0);
        EXPECT_EQ(Boid.Speed, 0.8);
        EXPECT_EQ(Boid.Color, clWhite);
        EXPECT_EQ(Boid.SteeringWeight, 1.0);
    }
}

TEST_F(BoidTest, WithoutNeighboursOnlyTheObstacleIsAvoided) {
    TRandom random;
    TObstacle ahead(130, 100, 20, clYellow, nullptr, random);
    EXPECT_FALSE(Prepare(&ahead));
    EXPECT_NEAR(Boid.Heading, -0.05, Tolerance);  // dead ahead: a left turn, capped
    // Urgency 1 asks for a slow-down of 0.1, which SpeedChange cuts to 0.09.
    EXPECT_NEAR(Boid.Speed, 0.71, Tolerance);
    EXPECT_EQ(Boid.Color, clGreen);
}

TEST_F(BoidTest, TheClosestNeighbourIsTheFirstOfTheNearest) {
    // To the right at heading 0.5, below at heading 1.0, both 20 pixels away: the first wins.
    TMovable& right = AddNeighbour(120, 100, 0.5, 0.6);
    TMovable& below = AddNeighbour(100, 120, 1.0, 0.9);
    Prepare();
    // Both neighbours have a squared distance of 400, so a tie keeps the earlier entry of the
    // list.
    EXPECT_EQ(Boid.AngleToClosest, 0.0);
    EXPECT_DOUBLE_EQ(Boid.HeadingDifference, 0.5);
    // A strictly smaller distance later in the list wins.
    below.DistanceSquared = right.DistanceSquared - 1;
    // The first step has turned the boid, so heading and speed are put back before the second. The
    // positions are unchanged: the stored DistanceSquared, now 399, decides.
    Boid.Heading = 0;
    Boid.Speed = 0.8;
    Prepare();
    EXPECT_NEAR(Boid.AngleToClosest, 1.5707913267948967, Tolerance);  // arctan(20 / 0.0001)
    EXPECT_DOUBLE_EQ(Boid.HeadingDifference, 1.0);
}

// The squared distances are 900, 900 and 1800. The centre is (360 / 3, 360 / 3) = (120, 120), 20
// pixels off on both axes, hence 400 + 400 = 800.
TEST_F(BoidTest, PrepareToMoveAveragesTheNeighboursAsPlainNumbers) {
    AddNeighbour(130, 100, 3.0, 0.6);
    AddNeighbour(100, 130, -3.0, 1.0);
    AddNeighbour(130, 130, 1.5, 0.5);
    Prepare();
    EXPECT_DOUBLE_EQ(Boid.CenterX, 120.0);
    EXPECT_DOUBLE_EQ(Boid.CenterY, 120.0);
    EXPECT_DOUBLE_EQ(Boid.AverageSpeed, 0.7);
    EXPECT_DOUBLE_EQ(Boid.AverageHeading, 0.5);  // (3 - 3 + 1.5) / 3: no wrapping of angles
    EXPECT_DOUBLE_EQ(Boid.CenterDistanceSquared, 800.0);
    EXPECT_NEAR(Boid.AngleToCenter, Pi / 4, Tolerance);
    EXPECT_EQ(Boid.AngleToClosest, 0.0);  // the first of the two at 30 pixels
    EXPECT_DOUBLE_EQ(Boid.HeadingDifference, 3.0);
}

// The absolute difference is taken first and normalised after: headings 0 and 4 differ by 4, which
// becomes 4 - 2 pi, about -2.283, whichever of the two is the boid's. A difference of exactly pi
// stays positive.
TEST_F(BoidTest, HeadingDifferenceIsNormalisedAndMayComeOutNegative) {
    struct Case {
        double Own;
        double Neighbour;
        double Expected;
    };
    const Case cases[] = {
        {0, 4.0, 4 - 2 * Pi}, {4.0, 0, 4 - 2 * Pi}, {0, 0.3, 0.3},
        {0.3, 0, 0.3},        {-3, 3, 6 - 2 * Pi},  {0, Pi, Pi},
    };
    for (const Case& c : cases) {
        m_neighbours.clear();
        m_neighbourList.Clear();
        // At squared distance 5000 the neighbour is far outside TooClose, so AvoidBoid does not
        // replace the difference that the test reads.
        AddNeighbour(150, 150, c.Neighbour, 0.8);
        Boid.Heading = c.Own;
        Prepare();
        EXPECT_DOUBLE_EQ(Boid.HeadingDifference, c.Expected) << c.Own << " vs " << c.Neighbour;
    }
}

// Obstacles that the boid at (100, 100) heading right must ignore.
TEST_F(BoidTest, ObstaclesBehindBesideOrJustOutOfReachHaveNoEffect) {
    TRandom random;
    struct Case {
        const char* Name;
        std::int32_t X;
        std::int32_t Y;
        std::int32_t Radius;
        double Heading;
    };
    // Each limit is exclusive. At 60 pixels the squared distance is 3600, the reach of radius 20,
    // and no longer counts; nor does a centre exactly Radius beside the line of travel, or a
    // bearing of exactly pi/2. In the third case the boid faces down, which puts an obstacle on
    // its right-hand side of the picture at a right angle.
    const Case cases[] = {
        {"close behind", 70, 100, 20, 0},
        {"beside and a little behind", 99, 110, 20, 0},
        {"exactly beside (relative bearing pi/2)", 110, 100, 20, Pi / 2},
        {"squared distance exactly AvoidRangeSquared", 160, 100, 20, 0},
        {"centre exactly Radius right of the line", 120, 120, 20, 0},  // lateral distance 20
        {"centre exactly Radius left of the line", 140, 80, 20, 0},    // lateral distance 20
        {"radius 0", 105, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TObstacle obstacle(c.X, c.Y, c.Radius, clYellow, nullptr, random);
        Boid.Heading = c.Heading;
        Boid.Speed = 0.8;
        Boid.Color = clWhite;
        Boid.SteeringWeight = 1.0;
        AvoidObstacle(&obstacle);
        EXPECT_EQ(Boid.Heading, c.Heading);
        EXPECT_EQ(Boid.Speed, 0.8);
        EXPECT_EQ(Boid.Color, clWhite);
        EXPECT_EQ(Boid.SteeringWeight, 1.0);
    }
    // A null obstacle is allowed and changes nothing.
    AvoidObstacle(nullptr);
    EXPECT_EQ(Boid.Color, clWhite);
}

// With TurnRate out of the way the turn is Urgency x (pi - |Rel|).
TEST_F(BoidTest, AvoidObstacleTurnsAwayByUrgencyAndSlowsDownWhenUrgent) {
    TRandom random;
    struct Case {
        const char* Name;
        std::int32_t X;
        std::int32_t Y;
        double Turn;   // signed change of Heading
        double Speed;  // after the step, from 0.8
        double SteeringWeight;
    };
    // Urgency is the larger of a lateral term, 1 - lateral / 10 for radius 20, and a distance
    // term, 1 - squared distance / 3600. At (145, 105) these are 0.5 and about 0.43, so 0.5 wins.
    // A slow-down is a tenth of the urgency, at most SpeedChange. The steering weight left for the
    // later rules falls from 1.0 to 0.1, or to 0 at the urgencies of 0.7 and more.
    const Case cases[] = {
        // Lateral 0 gives urgency 1: a left turn by pi, the largest slow-down, weight 0.
        {"dead ahead", 130, 100, -Pi, 0.71, 0.0},
        // Lateral 5 of 20: urgency 0.5, turn 0.5 x (pi - atan(1/9)); slows by 0.05.
        {"ahead, a little right", 145, 105, -1.5154677162079488, 0.75, 0.1},
        {"ahead, a little left", 145, 95, 1.5154677162079488, 0.75, 0.1},
        // Lateral 3: urgency 0.7, turn 0.7 x (pi - atan(3/40)); slows by 0.07, weight 0.
        {"urgency 0.7", 140, 103, -2.146712964115318, 0.73, 0.0},
        // Close: the distance term 1 - 464/3600 beats the lateral one 1 - 8/10.
        {"urgency from the distance", 120, 108, -2.405212934175893, 0.8 - 0.08711111111111111, 0.0},
        // Urgency 1 - 2564/3600 = 0.2878: a turn, but no slow-down.
        {"mild", 150, 108, -0.8584230937483094, 0.8, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TObstacle obstacle(c.X, c.Y, 20, clYellow, nullptr, random);
        // More than pi, the largest turn the rule can ask for, so the cap never hides the computed
        // amount.
        Boid.TurnRate = 10;
        Boid.Heading = 0;
        Boid.Speed = 0.8;
        Boid.Color = clWhite;
        // The weight is lowered by the call, so each case needs it back at 1.0.
        Boid.SteeringWeight = 1.0;
        AvoidObstacle(&obstacle);
        EXPECT_NEAR(Boid.Heading, c.Turn, 1e-9);
        EXPECT_NEAR(Boid.Speed, c.Speed, 1e-9);
        EXPECT_EQ(Boid.SteeringWeight, c.SteeringWeight);
        EXPECT_EQ(Boid.Color, clGreen);
    }
}

TEST_F(BoidTest, AvoidObstacleReactsJustInsideTheLimits) {
    TRandom random;
    struct Case {
        const char* Name;
        std::int32_t X;
        std::int32_t Y;
        std::int32_t Radius;
        double Heading;
    };
    // Counterparts of the excluded limits: 59 pixels give 3481, below 3600, and a lateral distance
    // of 19 is below the radius of 20. The reach grows with the radius: 60 pixels for 20, but 63
    // for 21, whose square is 3969.
    const Case cases[] = {
        {"just inside AvoidRangeSquared", 159, 100, 20, 0},
        {"just inside the clearance", 120, 119, 20, 0},
        {"radius 21 reacts within 3969", 162, 100, 21, 0},  // 62² = 3844
        {"bearing just under pi/2", 110, 100, 20, Pi / 2 - 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TObstacle obstacle(c.X, c.Y, c.Radius, clYellow, nullptr, random);
        Boid.Heading = c.Heading;
        Boid.Color = clWhite;
        AvoidObstacle(&obstacle);
        EXPECT_NE(Boid.Heading, c.Heading);
        EXPECT_EQ(Boid.Color, clGreen);
    }
    // The squared distance 3844 lies between 3600 and 3969, so only the radius decides whether the
    // boid reacts.
    TObstacle twenty(162, 100, 20, clYellow, nullptr,
                     random);  // the same spot is out of reach of radius 20
    Boid.Heading = 0;
    Boid.Color = clWhite;
    AvoidObstacle(&twenty);
    EXPECT_EQ(Boid.Heading, 0.0);
}

// One direct call of AvoidBoid: the fields it reads and the state it must leave. In these cases a
// negative AngleToClosest, a neighbour higher up, turns the boid right and zero or more turns it
// left, as y grows downwards. The turn is HeadingDifference x SteeringWeight in size, at most
// TurnRate.
struct AvoidBoidCase {
    const char* Name;
    double DistanceSquared;
    double HeadingDifference;
    double AngleToClosest;
    double SteeringWeight;
    // False when the rule did not act: at TooClose or beyond, or between the zones when the
    // difference is dropped to 0.
    bool Result;
    double HeadingChange;  // from 1.0
    double Speed;          // from 0.8, the neighbour's speed is 0.7 or 0.6
    // A drop from 0.8 to 0.71 is SpeedChange in full, as the cap of 0.09 applies. It occurs for a
    // neighbour up and to the right or straight right with a difference of zero or more, and down
    // and to the right with a negative one.
    double HeadingDifferenceAfter;
    // Strictly inside TooCloseInner the weight is multiplied by 0.01, so 0.5 becomes 0.005 and the
    // centre rule hardly counts; at 144 exactly it stays.
    double SteeringWeightAfter;
};

// TooClose 19 (361), TooCloseInner 12 (144), TurnRate 0.05, SpeedChange 0.09.
const AvoidBoidCase AvoidBoidCases[] = {
    {"at TooClose", 361, 0.5, 0.5, 1.0, false, 0, 0.8, 0.5, 1.0},
    {"0.05 between the zones", 200, 0.05, 0.5, 1.0, false, 0, 0.8, 0, 1.0},
    {"negative between the zones", 200, -0.5, 0.5, 1.0, false, 0, 0.8, 0, 1.0},
    // Same heading up and to the right: 0.1 x weight, capped, to the right, and slower.
    {"same heading, up-right", 200, 0.0, -Pi / 4, 1.0, true, 0.05, 0.71, 0.1, 1.0},
    {"nearly same heading, down-left", 200, 0.01, 2.0, 0.3, true, -0.03, 0.8, 0.1, 0.3},
    {"0.09 is not below 0.09", 200, 0.09, 0.5, 1.0, true, -0.05, 0.8, 0.09, 1.0},
    {"0.05 inside TooCloseInner", 100, 0.05, 1.0, 0.5, true, -0.025, 0.8, 0.05, 0.005},
    {"0.05 exactly on TooCloseInner", 144, 0.05, -1.0, 1.0, true, 0.05, 0.71, 0.05, 1.0},
    {"negative difference, down-right", 100, -0.5, 0.5, 1.0, true, -0.05, 0.71, -0.5, 0.01},
    {"neighbour straight right", 100, 0.5, 0.0, 1.0, true, -0.05, 0.71, 0.5, 0.01},
    {"positive difference, down-right", 100, 0.5, 0.5, 1.0, true, -0.05, 0.8, 0.5, 0.01},
    {"negative difference, up-right", 100, -0.5, -0.5, 1.0, true, 0.05, 0.8, -0.5, 0.01},
};

class AvoidBoidTest : public BoidTest, public ::testing::WithParamInterface<AvoidBoidCase> {};

TEST_P(AvoidBoidTest, TurnsAwayFromTheClosestNeighbour) {
    const AvoidBoidCase& c = GetParam();
    // The position is of no importance here: the distance is overwritten below, and the direction
    // and heading difference that PrepareToMove would compute are set by hand.
    TMovable& closest = AddNeighbour(0, 0, 0, 0.7);
    closest.DistanceSquared = c.DistanceSquared;
    Boid.Heading = 1.0;
    Boid.Color = clWhite;
    Boid.HeadingDifference = c.HeadingDifference;
    Boid.AngleToClosest = c.AngleToClosest;
    Boid.SteeringWeight = c.SteeringWeight;
    EXPECT_EQ(Boid.AvoidBoid(closest), c.Result);
    EXPECT_NEAR(Boid.Heading, 1.0 + c.HeadingChange, Tolerance);
    EXPECT_NEAR(Boid.Speed, c.Speed, Tolerance);
    // Turning alone does not recolour the boid; red goes with the slow-down.
    EXPECT_EQ(Boid.Color, c.Speed != 0.8 ? clRed : clWhite);
    EXPECT_DOUBLE_EQ(Boid.HeadingDifference, c.HeadingDifferenceAfter);
    EXPECT_NEAR(Boid.SteeringWeight, c.SteeringWeightAfter, Tolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, AvoidBoidTest, ::testing::ValuesIn(AvoidBoidCases),
                         [](const ::testing::TestParamInfo<AvoidBoidCase>& param) {
                             std::string name;
                             for (const char* p = param.param.Name; *p != 0; ++p) {
                                 const char ch = *p;
                                 // GoogleTest accepts no spaces or punctuation in test names, so
                                 // "same heading, up-right" becomes "same_heading__up_right".
                                 // Names must also stay distinct after this, so cases may not
                                 // differ in punctuation only. The cast is needed because isalnum
                                 // is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST_F(BoidTest, AvoidBoidKeepsGreenWhenItSlowsDown) {
    TMovable& closest = AddNeighbour(105, 95, 0, 0.7);
    // Equal headings count as a difference of 0.1, so the rule still acts and slows the boid.
    Boid.HeadingDifference = 0;
    Boid.AngleToClosest = -Pi / 4;
    Boid.SteeringWeight = 1;
    Boid.Color = clGreen;
    EXPECT_TRUE(Boid.AvoidBoid(closest));
    EXPECT_NEAR(Boid.Speed, 0.71, Tolerance);
    EXPECT_EQ(Boid.Color, clGreen);
}

TEST_F(BoidTest, InsideTheZoneTheBoidTurnsTowardsTheMeanHeadingAsAPlainNumber) {
    // 19.5 pixels away: outside TooClose, inside the zone of radius 20.
    AddNeighbour(119.5, 100, -3.0, 0.6);
    Boid.Heading = 3.0;
    Prepare();
    // From 3.0 to -3.0 the boid turns left by 6.0 x weight, capped, not right by 0.28.
    EXPECT_NEAR(Boid.Heading, 2.95, Tolerance);
    EXPECT_EQ(Boid.Speed, 0.8);
    EXPECT_EQ(Boid.Color, clWhite);
}

// The bound is inclusive. Were 400 outside, the boid would speed up, turn blue and head for the
// centre at direction 0, ending at 0.45 instead of 0.55.
TEST_F(BoidTest, TheEdgeOfTheZoneBelongsToIt) {
    AddNeighbour(120, 100, 1.0, 0.6);  // centre distance² 400 = 20²
    Boid.Heading = 0.5;
    Prepare();
    EXPECT_NEAR(Boid.Heading, 0.55, Tolerance);  // towards the mean heading 1.0
    EXPECT_EQ(Boid.Speed, 0.8);
    EXPECT_EQ(Boid.Color, clWhite);
}

// The centre is 30 pixels away, beyond the zone's 20. The neighbour's heading 2.0 shows which aim
// is used: following it would raise the heading to 0.35.
TEST_F(BoidTest, OutsideTheZoneTheBoidSteersForTheCentre) {
    // Heading towards the centre at (130, 100): faster by |0.75 - 0.8| + 0.02, and a left
    // turn towards direction 0.
    AddNeighbour(130, 100, 2.0, 0.75);
    Boid.Heading = 0.3;
    Prepare();
    EXPECT_NEAR(Boid.Speed, 0.87, Tolerance);
    EXPECT_NEAR(Boid.Heading, 0.25, Tolerance);
    EXPECT_EQ(Boid.Color, clBlue);
}

// The centre lies straight behind. The amount 0.22 is far above SpeedChange, and the turn of pi
// towards direction 0 is cut to 0.05.
TEST_F(BoidTest, OutsideTheZoneHeadingAwayTheBoidSlowsDown) {
    AddNeighbour(130, 100, 2.0, 0.6);
    Boid.Heading = Pi;
    Prepare();
    EXPECT_NEAR(Boid.Speed, 0.71, Tolerance);  // |0.6 - 0.8| + 0.02, capped at 0.09
    EXPECT_NEAR(Boid.Heading, Pi - 0.05, Tolerance);
    EXPECT_EQ(Boid.Color, clRed);
}

TEST_F(BoidTest, AZoneOfRadiusZeroSendsTheBoidToTheCentreUnlessItIsOnIt) {
    Boid.OptimalDistance = 20;
    // Equal to OptimalDistance, which shrinks the zone to radius 0; the neighbour 19.5 pixels away
    // would lie inside the default zone.
    Boid.StayInCenter = 20;
    AddNeighbour(119.5, 100, 1.0, 0.8);
    Boid.Heading = 0.5;
    Prepare();
    EXPECT_NEAR(Boid.Heading, 0.45, Tolerance);  // towards the centre (direction 0), not 1.0
    // Equal speeds still give a gain of 0.02, the fixed part of the amount.
    EXPECT_NEAR(Boid.Speed, 0.82, Tolerance);
    EXPECT_EQ(Boid.Color, clBlue);

    // On the centre itself: the mean heading 0.3 again.
    m_neighbours.clear();
    m_neighbourList.Clear();
    // The two lie 20 pixels to either side, so their centre is the boid's own position and
    // distance 0 is within radius 0. Both are outside TooClose, which leaves AvoidBoid out of the
    // result.
    AddNeighbour(80, 100, 0.2, 0.8);
    AddNeighbour(120, 100, 0.4, 0.8);
    Boid.Heading = 0;
    Boid.Speed = 0.8;
    Prepare();
    EXPECT_NEAR(Boid.Heading, 0.05, Tolerance);
    EXPECT_EQ(Boid.Speed, 0.8);
    EXPECT_EQ(Boid.Color, clWhite);
}

// All three rules in one step, worked through by hand.
TEST_F(BoidTest, AnObstacleOfUrgencyHalfWeakensTheOtherTurnsToATenth) {
    TRandom random;
    TObstacle obstacle(145, 105, 20, clYellow, nullptr, random);  // urgency 0.5
    AddNeighbour(105, 95, 0, 0.6);                                // up-right, 50 px², same heading
    Prepare(&obstacle);
    // AvoidObstacle: left 0.05 (capped), 0.8 - 0.05 = 0.75, weight 0.1.
    // AvoidBoid: right by 0.1 x 0.1 = 0.01, slower by 0.09 (capped) to 0.66, weight 0.001.
    // StayCentered: inside the zone, mean heading 0: right by 0.04 x 0.001.
    EXPECT_NEAR(Boid.Heading, -0.05 + 0.01 + 0.00004, 1e-12);
    EXPECT_NEAR(Boid.Speed, 0.66, 1e-12);
    EXPECT_EQ(Boid.Color, clGreen);
    EXPECT_NEAR(Boid.SteeringWeight, 0.001, 1e-15);
}

// Weight 0 makes the turns of AvoidBoid and StayCentered zero, whatever their differences, but
// speed changes do not use the weight.
TEST_F(BoidTest, AnUrgentObstacleStopsTheOtherTurnsButNotTheirSpeedChanges) {
    TRandom random;
    TObstacle obstacle(140, 103, 20, clYellow, nullptr, random);  // urgency 0.7
    AddNeighbour(105, 95, 0, 0.6);
    Prepare(&obstacle);
    // Only the obstacle turns the boid; it slows by 0.07, then by 0.09 for the neighbour.
    EXPECT_NEAR(Boid.Heading, -0.05, 1e-12);
    EXPECT_NEAR(Boid.Speed, 0.64, 1e-12);
    EXPECT_EQ(Boid.Color, clGreen);
    EXPECT_EQ(Boid.SteeringWeight, 0.0);
}

// The nearer neighbour is at squared distance 125, inside TooCloseInner. The centre of both is
// (135, 95), at 1225 + 25 = 1250, outside the zone's 400, so red is replaced by blue. With an
// obstacle near, green would have stayed.
TEST_F(BoidTest, TheLastSpeedChangeOfTheStepGivesTheColour) {
    // AvoidBoid slows the boid down (neighbour up-right, same heading), then StayCentered
    // speeds it up towards a centre far ahead.
    AddNeighbour(110, 95, 0, 0.8);
    AddNeighbour(160, 95, 0, 0.8);
    Prepare();
    EXPECT_EQ(Boid.Color, clBlue);
}

TEST_F(BoidTest, DrawPaintsTheLineOfTheMovableInItsColour) {
    constexpr TColor Background = RGB(10, 20, 30);
    TBitmap bitmap(200, 100, Background);
    TCanvas canvas(bitmap);
    // Fractions show that the position is truncated: 100.9 counts as 100, so the ten pixels run
    // from 95 to 104, and 50.2 gives row 50.
    Boid.X = 100.9;
    Boid.Y = 50.2;
    Boid.Heading = 0;
    Boid.LineLength = 10;
    Boid.Color = clBlue;
    Boid.Draw(canvas);
    for (int x = 90; x < 110; ++x) {
        EXPECT_EQ(bitmap.Pixel(x, 50), x >= 95 && x <= 104 ? clBlue : Background) << x;
    }
    // Counting over the whole bitmap rules out stray pixels in other rows or beyond the columns
    // checked above.
    int painted = 0;
    for (const TColor pixel : bitmap.Pixels()) {
        painted += pixel != Background ? 1 : 0;
    }
    EXPECT_EQ(painted, 10);
}

TEST(CursorBoidTest, MoveGoesToTheMousePositionWhateverItsSpeed) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TCursorBoid cursor(nullptr, random);
    EXPECT_EQ(cursor.X, 0.0);
    EXPECT_EQ(cursor.Y, 0.0);
    EXPECT_EQ(cursor.MaxSpeed, 0.0);
    EXPECT_EQ(cursor.Color, clBlack);
    // The cursor boid keeps pointers to these variables and reads them at each Move, so they must
    // outlive its moves and a later change needs no new assignment.
    std::int32_t mouseX = 200;
    std::int32_t mouseY = 150;
    cursor.MouseX = &mouseX;
    cursor.MouseY = &mouseY;
    cursor.Speed = 1;
    cursor.MaxSpeed = 5;
    cursor.Heading = 1;
    // Arbitrary values that Move must neither use nor overwrite.
    cursor.DeltaX = 7;
    cursor.DeltaY = 8;
    cursor.Move(canvas);
    EXPECT_EQ(cursor.X, 200.0);
    EXPECT_EQ(cursor.Y, 150.0);
    EXPECT_EQ(cursor.DeltaX, 7.0);
    EXPECT_EQ(cursor.DeltaY, 8.0);
    // Both coordinates are outside the 528 x 387 bitmap and are still taken as they are.
    mouseX = 600;  // no wrapping either
    mouseY = -4;
    cursor.Move(canvas);
    EXPECT_EQ(cursor.X, 600.0);
    EXPECT_EQ(cursor.Y, -4.0);
}

// Plain addition and subtraction: TurnLeft(-1.0) raises 0.5 to 1.5 despite a TurnRate of 0.05, and
// 0.5 - 10 stays at -9.5 without being normalised.
TEST(CursorBoidTest, TurnsCountTheSignAndHaveNoLimit) {
    TRandom random;
    TCursorBoid cursor(nullptr, random);
    cursor.TurnRate = 0.05;
    cursor.Heading = 0.5;
    cursor.TurnLeft(-1.0);
    EXPECT_DOUBLE_EQ(cursor.Heading, 1.5);
    cursor.TurnRight(-1.0);
    EXPECT_DOUBLE_EQ(cursor.Heading, 0.5);
    cursor.TurnLeft(1.0);
    cursor.TurnRight(1.0);
    EXPECT_DOUBLE_EQ(cursor.Heading, 0.5);
    cursor.TurnLeft(10.0);
    EXPECT_DOUBLE_EQ(cursor.Heading, -9.5);
}

// The neighbour and obstacle are placed where an ordinary boid would turn, slow down and go green.
// Black at the end shows that the reset to white is left out as well.
TEST(CursorBoidTest, PrepareToMoveNeitherSteersNorColours) {
    TRandom random;
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    TCursorBoid cursor(nullptr, random);
    cursor.X = 100;
    cursor.Y = 100;
    cursor.Heading = 0;
    cursor.Speed = 0.8;
    cursor.TurnRate = 0.05;
    cursor.SpeedChange = 0.09;
    cursor.TooClose = 19;
    TMovable near(nullptr, random);
    near.X = 105;
    near.Y = 95;
    near.DistanceSquared = 50;
    TList<TMovable> neighbours;
    neighbours.Add(&near);
    TObstacle ahead(130, 100, 20, clYellow, nullptr, random);
    (void)cursor.PrepareToMove(neighbours, &ahead, canvas);
    EXPECT_EQ(cursor.Heading, 0.0);
    EXPECT_EQ(cursor.Speed, 0.8);
    EXPECT_EQ(cursor.Color, clBlack);
    // Its speed operations are the boid's.
    cursor.Speed = 0.98;
    // 0.98 + 0.09 is clamped to 1.0, as in the boid's own speed test.
    cursor.IncreaseSpeed(0.5);
    EXPECT_DOUBLE_EQ(cursor.Speed, 1.0);
    EXPECT_EQ(cursor.Color, clBlue);
}

}  // namespace
}  // namespace boids
