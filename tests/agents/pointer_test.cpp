// The pointer as a boid, in the agents: a boid fleeing the predator, and the cursor boid
// heading along its path while it leads or hunts.
#include <gtest/gtest.h>

#include <numbers>

#include "agents/boid.h"
#include "agents/cursorboid.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {
namespace {

constexpr double Pi = std::numbers::pi;

// A boid at (100, 100) flying right (heading 0) at speed 0.6, with the engine's turn rate
// and speed change, and a predator range of 80.
struct TPredatorFixture : ::testing::Test {
    TPredatorFixture() : Boid(nullptr, Random), Predator(nullptr, Random) {
        Boid.X = 100;
        Boid.Y = 100;
        Boid.Heading = 0;
        Boid.Speed = 0.6;
        Boid.TurnRate = 0.05;
        Boid.SpeedChange = 0.09;
        Boid.PredatorRange = 80;
    }
    void Prepare(double x, double y) {
        Predator.X = x;
        Predator.Y = y;
        Boid.Predator = &Predator;
        (void)Boid.PrepareToMove(TList<TMovable>(), nullptr, Canvas);
    }

    TRandom Random;
    TBitmap Bitmap{528, 387};
    TCanvas Canvas{Bitmap};
    TBoid Boid;
    TCursorBoid Predator;
};

TEST_F(TPredatorFixture, ABoidInRangeTurnsAwayOnEveryBearingAndSpeedsUp) {
    // Urgency: 1 - d²/80², or, ahead with the line of travel within 80/3 px of the predator,
    // 1 - lateral/(80/6) if larger. Turns are capped at 0.05, speed-ups at 0.09.
    struct TCase {
        const char* Where;
        double X;
        double Y;
        double Heading;  // left (up the screen) is negative
        double Speed;
        double SteeringWeight;
    };
    const TCase cases[] = {
        // Behind and below, where an obstacle would be ignored: urgency 1 - 500/6400.
        {"behind, below", 80, 110, -0.05, 0.69, 0.0},
        // Ahead and above, 5 px off the line: 1 - 1625/6400 beats 1 - 5/(80/6).
        {"ahead, above", 140, 95, 0.05, 0.6 + 0.74609375 * 0.1, 0.0},
        // Straight ahead, 70 px: nearness 0.234375, but the line of travel runs through it.
        {"dead ahead", 170, 100, -0.05, 0.69, 0.0},
        // Just in front of abeam, far: urgency 1 - 4900/6400, weight a tenth as for an obstacle.
        {"abeam, below", 100, 170, -0.05, 0.6 + 0.234375 * 0.1, 0.1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Where);
        Boid.Heading = 0;
        Boid.Speed = 0.6;
        Prepare(c.X, c.Y);
        EXPECT_DOUBLE_EQ(Boid.Heading, c.Heading);
        EXPECT_NEAR(Boid.Speed, c.Speed, 1e-15);
        EXPECT_EQ(Boid.SteeringWeight, c.SteeringWeight);
        EXPECT_EQ(Boid.Color, clBlue);  // sped up
    }
}

TEST_F(TPredatorFixture, ABoidOutOfRangeOrWithoutAPredatorFliesOn) {
    for (const double y : {180.0, 181.0, 400.0}) {  // 80 px away is out of range already
        SCOPED_TRACE(y);
        Prepare(100, y);
        EXPECT_EQ(Boid.Heading, 0.0);
        EXPECT_EQ(Boid.Speed, 0.6);
        EXPECT_EQ(Boid.Color, clWhite);
        EXPECT_EQ(Boid.SteeringWeight, 1.0);
    }
    Boid.Predator = nullptr;
    Predator.X = 100;
    Predator.Y = 101;
    (void)Boid.PrepareToMove(TList<TMovable>(), nullptr, Canvas);
    EXPECT_EQ(Boid.Heading, 0.0);
    EXPECT_EQ(Boid.Speed, 0.6);
}

TEST_F(TPredatorFixture, FleeingOutweighsTheFlocksPull) {
    // A neighbour below, beyond TooClose, pulls the boid right (down) towards the centre and
    // the predator below; fleeing with urgency above 0.6 leaves the flock's rules no turn.
    TBoid neighbour(nullptr, Random);
    neighbour.X = 110;
    neighbour.Y = 125;
    neighbour.Heading = 1.0;
    neighbour.Speed = 0.6;
    neighbour.DistanceSquared = 725;
    TList<TMovable> neighbours;
    neighbours.Add(&neighbour);
    Boid.TooClose = 19;
    Boid.TooCloseInner = 17;
    Boid.OptimalDistance = 20;
    (void)Boid.PrepareToMove(neighbours, nullptr, Canvas);
    EXPECT_DOUBLE_EQ(Boid.Heading, 0.05);

    Boid.Heading = 0;
    Boid.Speed = 0.6;
    Predator.X = 100;
    Predator.Y = 120;
    Boid.Predator = &Predator;
    (void)Boid.PrepareToMove(neighbours, nullptr, Canvas);
    EXPECT_DOUBLE_EQ(Boid.Heading, -0.05);  // the flight's turn alone
}

TEST(CursorBoidPathTest, WhileItLeadsItHeadsTheShorterWayRoundAlongItsPath) {
    TRandom random;
    TCursorBoid cursor(nullptr, random);
    cursor.HeadsAlongItsPath = true;
    cursor.Heading = 7.0;  // headings are never wrapped: 7 is just past a full turn
    cursor.MoveTo(10, 10);
    EXPECT_NEAR(cursor.Heading, Pi / 4 + 2 * Pi, 1e-12);
    EXPECT_EQ(cursor.DeltaX, 10.0);
    EXPECT_EQ(cursor.DeltaY, 10.0);
    const double heading = cursor.Heading;
    cursor.MoveTo(10, 10);  // standing still keeps the heading
    EXPECT_EQ(cursor.Heading, heading);
    EXPECT_EQ(cursor.DeltaX, 0.0);
    cursor.MoveTo(0, 10);  // to the left: three eighths of a turn on
    EXPECT_NEAR(cursor.Heading, Pi + 2 * Pi, 1e-12);
    EXPECT_EQ(cursor.X, 0.0);
    EXPECT_EQ(cursor.Y, 10.0);

    // The design's cursor boid only goes to the place.
    cursor.HeadsAlongItsPath = false;
    const double lastHeading = cursor.Heading;
    cursor.MoveTo(50, 60);
    EXPECT_EQ(cursor.Heading, lastHeading);
    EXPECT_EQ(cursor.DeltaX, -10.0);
    EXPECT_EQ(cursor.DeltaY, 0.0);
    EXPECT_EQ(cursor.X, 50.0);
}

}  // namespace
}  // namespace boids
