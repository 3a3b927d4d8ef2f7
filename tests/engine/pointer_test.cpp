// The pointer as a boid in the engine: a leading pointer in the neighbour searches, a
// predator handed to the boids, and both the same bits on any thread count.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "agents/boid.h"
#include "agents/cursorboid.h"
#include "engine/boidengine.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/ownwayboid.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

// A boid engine with boids placed by hand and the pointer, which draws from a generator of
// its own so that the flock's numbers are those of a run without it.
struct TPointerFlock : ::testing::Test {
    TPointerFlock() { Engine.Application = &App; }
    TBoid& Add(double x, double y, double heading, double speed) {
        Engine.AdjustMovableCount(Engine.MovableList.Count() + 1);
        auto& boid = static_cast<TBoid&>(*Engine.MovableList.Last());
        boid.X = x;
        boid.Y = y;
        boid.Heading = heading;
        boid.Speed = speed;
        return boid;
    }
    void Place(double x, double y, double heading, double speed) {
        Pointer.X = x;
        Pointer.Y = y;
        Pointer.Heading = heading;
        Pointer.Speed = speed;
    }

    TBitmap Bitmap{528, 387};
    TCanvas Canvas{Bitmap};
    test::TScriptedApplication App;
    TBoidEngine Engine{0, &Canvas};
    TRandom PointerRandom;
    TCursorBoid Pointer{nullptr, PointerRandom};
};

TEST_F(TPointerFlock, ALeaderIsFoundLastWhereverItStandsInsideTheSearchSquare) {
    // Round (100.5, 100.5) with SensorRange 60 the square runs from 70 to 130 both ways.
    Add(100.5, 100.5, 0, 0.7);
    TBoid& other = Add(110, 110, 0, 0.7);
    struct TCase {
        double X;
        double Y;
        TPointerMode Mode;
        bool Found;
    };
    const TCase cases[] = {
        {130, 100, TPointerMode::pmLeader, true},     // on the right edge
        {70, 70, TPointerMode::pmLeader, true},       // the top left corner
        {130.5, 100, TPointerMode::pmLeader, false},  // past the right edge
        {100, 69.9, TPointerMode::pmLeader, false},   // above the top
        {100, 100, TPointerMode::pmPredator, false},  // a predator is no neighbour
        {100, 100, TPointerMode::pmOff, false},
    };
    TList<TMovable> found;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.X) + ", " + std::to_string(c.Y));
        Place(c.X, c.Y, 0, 0.5);
        Pointer.DistanceSquared = -1;
        Engine.UsePointer(&Pointer, c.Mode, 80);
        found.Clear();
        Engine.GetClosestMovables(*Engine.MovableList[0], found);
        ASSERT_EQ(found.Count(), c.Found ? 2 : 1);
        EXPECT_EQ(found[0], &other);
        if (c.Found) {
            EXPECT_EQ(found[1], &Pointer);
            const TMovable& m = *Engine.MovableList[0];
            EXPECT_EQ(Pointer.DistanceSquared,
                      (c.X - m.X) * (c.X - m.X) + (c.Y - m.Y) * (c.Y - m.Y));
        }
        EXPECT_EQ(Engine.MovableList.Count(), 2);  // never a member of the flock
    }
}

TEST_F(TPointerFlock, ABoidNearTheLeaderSteersWithItAsWithAnyNeighbour) {
    TBoid& boid = Add(100, 100, 0, 0.7);
    Place(110, 104, 0.8, 0.9);
    Engine.UsePointer(&Pointer, TPointerMode::pmLeader, 80);
    // The same boid with an ordinary movable where the leader stands.
    TRandom random;
    TBoid alone(nullptr, random);
    Engine.CopySettingsToBoid(alone);
    alone.X = 100;
    alone.Y = 100;
    alone.Heading = 0;
    alone.Speed = 0.7;
    TMovable neighbour(nullptr, random);
    neighbour.X = 110;
    neighbour.Y = 104;
    neighbour.Heading = 0.8;
    neighbour.Speed = 0.9;
    neighbour.DistanceSquared = 116;
    TList<TMovable> neighbours;
    neighbours.Add(&neighbour);
    (void)alone.PrepareToMove(neighbours, nullptr, Canvas);
    alone.Move(Canvas);

    Engine.RunStep();
    EXPECT_NE(alone.Heading, 0.0);  // the neighbour made it turn
    EXPECT_EQ(boid.Heading, alone.Heading);
    EXPECT_EQ(boid.Speed, alone.Speed);
    EXPECT_EQ(boid.Color, alone.Color);
    EXPECT_EQ(boid.X, alone.X);
    EXPECT_EQ(boid.Y, alone.Y);
    EXPECT_EQ(Pointer.DistanceSquared, 116.0);
    EXPECT_EQ(Pointer.X, 110.0);  // the step moves the flock only
    EXPECT_EQ(Pointer.Heading, 0.8);

    // Off, the pointer is the design's: no boid senses it.
    Engine.UsePointer(&Pointer, TPointerMode::pmOff, 80);
    const double heading = boid.Heading;
    Engine.RunStep();
    EXPECT_EQ(boid.Heading, heading);
}

TEST_F(TPointerFlock, BoidsWithinThePredatorsRangeFleeAndTheRestFlyOn) {
    TBoid& near = Add(100, 100, 0, 0.6);
    TBoid& far = Add(400, 300, 0, 0.6);
    Place(80, 110, 0, 0.5);  // behind and below the near one
    Engine.UsePointer(&Pointer, TPointerMode::pmPredator, 80);
    TBoid& late = Add(300, 60, 0, 0.6);  // joins with the predator's settings too
    Engine.RunStep();
    EXPECT_DOUBLE_EQ(near.Heading, -0.05);  // turned up, away
    EXPECT_DOUBLE_EQ(near.Speed, 0.69);
    EXPECT_EQ(late.Predator, &Pointer);
    EXPECT_EQ(far.Heading, 0.0);
    EXPECT_EQ(far.Speed, 0.6);
    EXPECT_EQ(Pointer.X, 80.0);

    Engine.UsePointer(&Pointer, TPointerMode::pmLeader, 80);
    EXPECT_EQ(near.Predator, nullptr);
    EXPECT_EQ(late.Predator, nullptr);
}

// --- The same bits on any thread count ---

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x100000001B3ULL;
}

struct TPointerRun {
    TPointerMode Mode = TPointerMode::pmLeader;
    int Threads = 1;
    bool HoldClaimed = false;
    bool Dense = false;      // most of the flock on a few pixels that the pointer crosses
    bool ListBoids = false;  // every fifth boid takes the neighbour list
    bool NoPointer = false;  // the engine is never given one
};

// Everything the steps wrote, the pointer's DistanceSquared, the pixels and the generator.
std::uint64_t RunPointer(const TPointerRun& r) {
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    test::TScriptedApplication app;
    TBoidEngine engine(400, &canvas);
    engine.Application = &app;
    engine.MaxSpeed = 6;
    engine.TooCloseInner = 17;
    engine.LineLength = 4;
    engine.CopySettingsToAllBoids();
    auto& items = engine.MovableList.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (r.Dense && i % 4 != 0) {
            items[i]->X = 200 + static_cast<double>(i % 7) * 0.4;
            items[i]->Y = 150 + static_cast<double>(i % 5) * 0.7;
        }
        if (r.ListBoids && i % 5 == 0) {
            auto boid = std::make_unique<boids::test::TOwnWayBoid>(engine.Canvas, engine.Random());
            engine.CopySettingsToBoid(*boid);
            items[i] = std::move(boid);
        }
    }
    TRandom pointerRandom;
    TCursorBoid pointer(nullptr, pointerRandom);
    pointer.HeadsAlongItsPath = true;
    if (!r.NoPointer) {
        engine.UsePointer(&pointer, r.Mode, 80);
    }
    engine.SetThreadCount(r.Threads);
    engine.MinimumParallelMovables = 2;
    engine.HoldClaimedSearches(r.HoldClaimed);
    for (int step = 0; step < 25; ++step) {
        pointer.MoveTo(140 + 4.5 * step, 120 + 2.25 * step);  // through the dense spot
        engine.RunStep();
    }
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const TMovable& m = *engine.MovableList[i];
        for (const double d :
             {m.X, m.Y, m.DeltaX, m.DeltaY, m.Speed, m.Heading, m.DistanceSquared}) {
            h = Mix(h, std::bit_cast<std::uint64_t>(d));
        }
        h = Mix(h, m.Color);
    }
    h = Mix(h, std::bit_cast<std::uint64_t>(pointer.DistanceSquared));
    for (const TColor pixel : bitmap.Pixels()) {
        h = Mix(h, pixel);
    }
    TRandom after = engine.Random();
    return Mix(h, after.NextRaw());
}

TEST(PointerParallelStepTest, LeaderAndPredatorGiveTheFlockOfOneThreadOnAny) {
    for (const TPointerMode mode : {TPointerMode::pmLeader, TPointerMode::pmPredator}) {
        for (const bool dense : {false, true}) {
            for (const bool listBoids : {false, true}) {
                SCOPED_TRACE(std::string(mode == TPointerMode::pmLeader ? "leader" : "predator") +
                             (dense ? ", dense" : "") + (listBoids ? ", list boids" : ""));
                const TPointerRun serial{mode, 1, false, dense, listBoids};
                const std::uint64_t expected = RunPointer(serial);
                for (const int threads : {2, 3, 8}) {
                    SCOPED_TRACE(threads);
                    EXPECT_EQ(RunPointer({mode, threads, false, dense, listBoids}), expected);
                }
                EXPECT_EQ(RunPointer({mode, 4, true, dense, listBoids}), expected);  // late workers
                // The pointer took part: the flock is not the one of a run without it.
                EXPECT_NE(RunPointer({TPointerMode::pmOff, 1, false, dense, listBoids}), expected);
            }
        }
    }
}

TEST(PointerParallelStepTest, OffIsTheStepWithoutAPointer) {
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const std::uint64_t without =
            RunPointer({TPointerMode::pmOff, threads, false, true, false, true});
        EXPECT_EQ(RunPointer({TPointerMode::pmOff, threads, false, true, false}), without);
    }
}

}  // namespace
}  // namespace boids
