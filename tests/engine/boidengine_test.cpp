/*
 * Drives whole flocks through the engine: creating and resizing them, copying settings, stepping
 * many times, and comparing the state at the end. RunStep calls the application's
 * OnProcessMessages between preparing the boids and moving them, so the tests hook their handlers
 * there to change the engine or inspect it mid-step. Handlers capture the test's locals by
 * reference, so the step counter and the set of added boids carry information between handler and
 * loop. The pinned and repeated runs share one helper that builds a fresh engine and reduces the
 * final flock to a hash.
 */
#include "engine/boidengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "agents/boid.h"
#include "agents/obstacle.h"
#include "engine/trackbars.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/recordingboidengine.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

using test::TRecordingBoidEngine;
using test::TScriptedApplication;
using test::TSeenNeighbour;

// The settings that the engine and a boid both carry under the same names. Values are given by
// position in braces, so a reordered field silently shifts the expectations.
struct Settings {
    double MaxSpeed;
    double SpeedChange;
    double SensorRange;
    double LineLength;
    double OptimalDistance;
    double StayInCenter;
    double TooClose;
    double TooCloseInner;
    double TurnRate;
};

// Written out here rather than read from the engine, so that a changed default shows up as a
// failure.
constexpr Settings Defaults{5.0, 0.09, 60.0, 3.0, 20.0, 0.0, 19.0, 12.0, 0.05};

// Compares exactly, without a tolerance, since settings are copied and never calculated on the way
// to a boid.
void ExpectSettings(const TBoid& b, const Settings& s) {
    EXPECT_EQ(b.MaxSpeed, s.MaxSpeed);
    EXPECT_EQ(b.SpeedChange, s.SpeedChange);
    EXPECT_EQ(b.SensorRange, s.SensorRange);
    EXPECT_EQ(b.LineLength, s.LineLength);
    EXPECT_EQ(b.OptimalDistance, s.OptimalDistance);
    EXPECT_EQ(b.StayInCenter, s.StayInCenter);
    EXPECT_EQ(b.TooClose, s.TooClose);
    EXPECT_EQ(b.TooCloseInner, s.TooCloseInner);
    EXPECT_EQ(b.TurnRate, s.TurnRate);
}

// Touches the engine's own fields only; boids already in the flock keep their values until a copy
// is made.
void Apply(TBoidEngine& e, const Settings& s) {
    e.MaxSpeed = s.MaxSpeed;
    e.SpeedChange = s.SpeedChange;
    e.SensorRange = s.SensorRange;
    e.LineLength = s.LineLength;
    e.OptimalDistance = s.OptimalDistance;
    e.StayInCenter = s.StayInCenter;
    e.TooClose = s.TooClose;
    e.TooCloseInner = s.TooCloseInner;
    e.TurnRate = s.TurnRate;
}

// The list holds TMovable pointers. Casting to a reference throws std::bad_cast if the item is not
// a TBoid, so a wrong type fails the test instead of being read as a boid.
TBoid& BoidAt(TBoidEngine& e, int i) {
    return dynamic_cast<TBoid&>(*e.MovableList[i]);
}

// A snapshot of identities in list order, not of state. The pointers own nothing and may dangle
// once the flock shrinks, so compare them but do not follow them.
std::vector<const TMovable*> Members(const TBoidEngine& e) {
    std::vector<const TMovable*> members;
    for (int i = 0; i < e.MovableList.Count(); ++i) {
        members.push_back(e.MovableList[i]);
    }
    return members;
}

// The bitmap must stay declared before the canvas, which is constructed from it: members are
// initialised in declaration order. Its size is the drawing area that the position checks refer
// to.
class BoidEngineTest : public ::testing::Test {
protected:
    BoidEngineTest() : m_bitmap(528, 387), m_canvas(m_bitmap) {}

    TBitmap m_bitmap;
    TCanvas m_canvas;
    TScriptedApplication App;
};

TEST_F(BoidEngineTest, CreatesTheFlockWithTheDefaultSettings) {
    TBoidEngine engine(25, &m_canvas);
    EXPECT_EQ(engine.MaxSpeed, Defaults.MaxSpeed);
    EXPECT_EQ(engine.SpeedChange, Defaults.SpeedChange);
    EXPECT_EQ(engine.SensorRange, Defaults.SensorRange);
    EXPECT_EQ(engine.LineLength, Defaults.LineLength);
    EXPECT_EQ(engine.OptimalDistance, Defaults.OptimalDistance);
    EXPECT_EQ(engine.StayInCenter, Defaults.StayInCenter);
    EXPECT_EQ(engine.TooClose, Defaults.TooClose);
    EXPECT_EQ(engine.TooCloseInner, Defaults.TooCloseInner);
    EXPECT_EQ(engine.TurnRate, Defaults.TurnRate);
    EXPECT_TRUE(engine.Blanking);
    EXPECT_EQ(engine.ObstacleList.Count(), 0);
    ASSERT_EQ(engine.MovableList.Count(), 25);
    // Places are drawn at random, so a few may coincide; the set keeps distinct ones, and more
    // than 20 out of 25 is enough to show scatter.
    std::set<std::pair<double, double>> places;
    for (int i = 0; i < 25; ++i) {
        const TBoid& b = BoidAt(engine, i);
        ExpectSettings(b, Defaults);
        EXPECT_EQ(b.Color, clBlack);
        EXPECT_TRUE(b.X >= 0 && b.X < 528 && b.X == std::trunc(b.X)) << b.X;
        EXPECT_TRUE(b.Y >= 0 && b.Y < 387 && b.Y == std::trunc(b.Y)) << b.Y;
        places.insert({b.X, b.Y});
    }
    EXPECT_GT(places.size(), 20u);  // scattered, not piled up
    // Zero and a negative count both give an empty flock rather than an error.
    EXPECT_EQ(TBoidEngine(0, &m_canvas).MovableList.Count(), 0);
    EXPECT_EQ(TBoidEngine(-3, &m_canvas).MovableList.Count(), 0);
}

TEST_F(BoidEngineTest, AdjustMovableCountGrowsAtTheEndAndShrinksFromTheEnd) {
    TBoidEngine engine(25, &m_canvas);
    engine.Application = &App;
    const auto first25 = Members(engine);
    engine.AdjustMovableCount(25);
    EXPECT_EQ(Members(engine), first25);

    engine.MaxSpeed = 7.5;  // the current settings, not yet copied to the flock
    engine.AdjustMovableCount(30);
    ASSERT_EQ(engine.MovableList.Count(), 30);
    const auto all30 = Members(engine);
    EXPECT_EQ(std::vector<const TMovable*>(all30.begin(), all30.begin() + 25), first25);
    // The 25 old boids still have the default 5.0, while the five new ones took 7.5 from the
    // engine on creation.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(BoidAt(engine, i).MaxSpeed, i < 25 ? 5.0 : 7.5) << i;
    }
    engine.AdjustMovableCount(25);
    EXPECT_EQ(Members(engine), first25);

    // After a step the list is sorted, and the last ones of that order go.
    engine.RunStep();
    const auto sorted = Members(engine);
    engine.AdjustMovableCount(20);
    EXPECT_EQ(Members(engine), std::vector<const TMovable*>(sorted.begin(), sorted.begin() + 20));

    engine.AdjustMovableCount(0);
    EXPECT_EQ(engine.MovableList.Count(), 0);
    engine.AdjustMovableCount(10);
    EXPECT_EQ(engine.MovableList.Count(), 10);
    // A negative count empties the flock just as 0 does, and repeating it on an empty list changes
    // nothing.
    engine.AdjustMovableCount(-1);
    EXPECT_EQ(engine.MovableList.Count(), 0);
    engine.AdjustMovableCount(-1);
    EXPECT_EQ(engine.MovableList.Count(), 0);
    engine.AdjustMovableCount(10);
    ASSERT_EQ(engine.MovableList.Count(), 10);
    // The engine keeps its settings while the flock is empty, so all ten of the new boids start
    // with 7.5.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(BoidAt(engine, i).MaxSpeed, 7.5);
    }
}

TEST_F(BoidEngineTest, SettingsReachTheBoidsOnlyThroughCopySettingsToAllBoids) {
    TRandom random;
    TBoidEngine engine(5, &m_canvas);
    struct State {
        double X, Y, Speed, Heading;
        TColor Color;
    };
    // Copies of the values, matched up later by index. That works because no step runs in this
    // test, so nothing sorts the list.
    std::vector<State> before;
    for (int i = 0; i < 5; ++i) {
        const TBoid& b = BoidAt(engine, i);
        before.push_back({b.X, b.Y, b.Speed, b.Heading, b.Color});
    }
    // Each value differs from its default and from the other eight, so a field that is skipped or
    // swapped in the copy is noticed.
    const Settings changed{3.5, 0.04, 45.0, 7.0, 33.0, 1.5, 25.0, 23.0, 0.11};
    Apply(engine, changed);
    for (int i = 0; i < 5; ++i) {
        ExpectSettings(BoidAt(engine, i), Defaults);
    }
    engine.AdjustMovableCount(6);  // a boid created in between has the new values at once
    ExpectSettings(BoidAt(engine, 5), changed);
    engine.CopySettingsToAllBoids();
    for (int i = 0; i < 6; ++i) {
        ExpectSettings(BoidAt(engine, i), changed);
    }
    for (int i = 0; i < 5; ++i) {  // nothing else of the boid changes
        const TBoid& b = BoidAt(engine, i);
        EXPECT_EQ(b.X, before[static_cast<std::size_t>(i)].X);
        EXPECT_EQ(b.Y, before[static_cast<std::size_t>(i)].Y);
        EXPECT_EQ(b.Speed, before[static_cast<std::size_t>(i)].Speed);
        EXPECT_EQ(b.Heading, before[static_cast<std::size_t>(i)].Heading);
        EXPECT_EQ(b.Color, before[static_cast<std::size_t>(i)].Color);
    }
    // A boid outside the engine's list can be given the settings too.
    TBoid single(nullptr, random);
    engine.CopySettingsToBoid(single);
    ExpectSettings(single, changed);
    TBoidEngine empty(0, &m_canvas);
    empty.CopySettingsToAllBoids();
    EXPECT_EQ(empty.MovableList.Count(), 0);
}

// The start settings the program uses, with a few obstacles in the way.
void StartFlock(TBoidEngine& engine, TRandom& rng, int obstacles) {
    ApplyStartTrackBars(engine);
    for (int i = 0; i < obstacles; ++i) {
        // The list takes ownership of the obstacle. Places come from the caller's generator, while
        // the obstacle itself is handed the engine's.
        engine.ObstacleList.Add(std::make_unique<TObstacle>(rng.Next(528), rng.Next(387), 20,
                                                            clYellow, nullptr, engine.Random()));
    }
}

TEST_F(BoidEngineTest, OverManyStepsSpeedColourAndPositionStayInRange) {
    struct Run {
        int Boids;
        int Steps;
    };
    for (const Run run : {Run{25, 400}, Run{120, 150}, Run{300, 60}}) {
        SCOPED_TRACE(::testing::Message() << run.Boids << " boids");
        // Seeded with the flock size, so each run has its own obstacle places and they repeat from
        // one execution to the next.
        TRandom rng(static_cast<std::uint64_t>(run.Boids));
        TBoidEngine engine(run.Boids, &m_canvas);
        engine.Application = &App;
        StartFlock(engine, rng, 4);
        std::set<const TMovable*> addedInMessages;
        int step = 0;
        App.OnProcessMessages = [&] {
            addedInMessages.clear();
            // Adds three boids at steps 7, 32, 57 and so on. The run of 25 boids and 400 steps
            // does this 16 times and ends with 73.
            if (step % 25 == 7) {
                const int before = engine.MovableList.Count();
                engine.AdjustMovableCount(before + 3);
                for (int i = before; i < before + 3; ++i) {
                    addedInMessages.insert(engine.MovableList[i]);
                }
            }
        };
        std::map<TColor, int> colours;
        for (step = 0; step < run.Steps; ++step) {
            engine.RunStep();
            for (int i = 0; i < engine.MovableList.Count(); ++i) {
                const TBoid& b = BoidAt(engine, i);
                ASSERT_GE(b.Speed, 0.5) << "step " << step;
                ASSERT_LE(b.Speed, 1.0) << "step " << step;
                // The far edges are included, unlike at creation, where X stays below 528: moving
                // wraps a position left of 0 to 528 itself.
                ASSERT_TRUE(b.X >= 0 && b.X <= 528) << b.X << " step " << step;
                ASSERT_TRUE(b.Y >= 0 && b.Y <= 387) << b.Y << " step " << step;
                // Only boids added during this step's messages may still be black; by the next
                // step they have been prepared and must show a rule's colour.
                if (addedInMessages.count(&b)) {
                    ASSERT_EQ(b.Color, clBlack) << "a boid that was never prepared";
                } else {
                    ASSERT_TRUE(b.Color == clWhite || b.Color == clBlue || b.Color == clRed ||
                                b.Color == clGreen)
                        << std::hex << b.Color << " step " << step;
                }
                ++colours[b.Color];
            }
        }
        // Every rule had its turn: each colour was shown at some point.
        for (const TColor c : {clWhite, clBlue, clRed, clGreen, clBlack}) {
            // A colour never seen reads as 0 from the map and fails. Black can only come from
            // boids added by the handler, so its count also proves that those were checked.
            EXPECT_GT(colours[c], 0) << std::hex << c;
        }
    }
}

// Walks the flock in list order, so a different order changes the result as well as a different
// state. Obstacles and settings count only through their effect on the boids.
std::uint64_t HashOf(const TBoidEngine& engine) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    const auto mix = [&hash](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            // Unsigned arithmetic wraps modulo 2 to the 64th, which the hash relies on.
            hash = (hash ^ bytes[i]) * 1099511628211ULL;
        }
    };
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const TMovable& m = *engine.MovableList[i];
        // Fields are mixed one at a time, because the raw bytes of the object would bring in
        // padding and pointers that vary between runs. Working on the bytes of each double makes
        // even a change in the last bit count.
        for (const double value : {m.X, m.Y, m.Heading, m.Speed, m.DeltaX, m.DeltaY}) {
            mix(&value, sizeof value);
        }
        mix(&m.Color, sizeof m.Color);
    }
    return hash;
}

// A run from the program's start: the generator is where the program starts it.
std::uint64_t RunFromStart(TCanvas& canvas, TApplication& app, int boids, int steps, bool nudge,
                           bool drawing = true) {
    // Places the obstacles only. It and the engine are made anew on each call, so no state of
    // either carries over from an earlier run.
    TRandom rng(77);
    TBoidEngine engine(boids, &canvas);
    engine.Application = &app;
    engine.Drawing = drawing;
    StartFlock(engine, rng, 3);
    if (nudge) {
        // Applied after the setup and before the first step, so the difference has the whole run
        // in which to spread.
        engine.MovableList[0]->Heading += 1e-9;
    }
    for (int i = 0; i < steps; ++i) {
        engine.RunStep();
    }
    return HashOf(engine);
}

TEST_F(BoidEngineTest, IdenticalRunsEndInIdenticalFlocks) {
    const std::uint64_t first = RunFromStart(m_canvas, App, 150, 300, false);
    const std::uint64_t second = RunFromStart(m_canvas, App, 150, 300, false);
    // Room for the 16 hexadecimal digits and the terminating zero.
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(first));
    RecordProperty("flock_hash", text);
    // The run has the same arguments as the pinned one, so this prints the value to compare with
    // the constant there.
    std::printf("flock hash after 300 steps of 150 boids: %s\n", text);
    EXPECT_EQ(first, second);
    // The hash does see the state: a nudge of a billionth of a radian shows.
    EXPECT_NE(RunFromStart(m_canvas, App, 150, 300, true), first);
}

TEST_F(BoidEngineTest, WithoutDrawingTheStepsLeaveTheCanvasAloneAndTheFlockTheSame) {
    const std::uint64_t drawn = RunFromStart(m_canvas, App, 150, 120, false);
    // Starts out entirely white on a bitmap of its own, so a single pixel drawn in another colour
    // would lower the count below.
    TBitmap untouched(528, 387, clWhite);
    TCanvas canvas(untouched);
    // Equal hashes show that drawing feeds nothing back into the flock, neither through its state
    // nor through the random numbers.
    EXPECT_EQ(RunFromStart(canvas, App, 150, 120, false, false), drawn);
    EXPECT_EQ(std::count(untouched.Pixels().begin(), untouched.Pixels().end(), clWhite), 528 * 387);
    // The canvas that was drawn on does show the flock.
    EXPECT_GT(std::count_if(m_bitmap.Pixels().begin(), m_bitmap.Pixels().end(),
                            [](TColor c) { return c != clBlack; }),
              150);
}

// Two runs of one build agree even when a change alters every run alike; this value does
// not. It may change only with a deliberate change of what a flock does (the steering, the
// step, the neighbour search, the generator, the core's sine, cosine or arctangent, or this
// test's start flock and hash), never with a refactoring, a compiler, an optimisation level
// or another x86-64 machine. Whoever changes it says why in the commit.
TEST_F(BoidEngineTest, TheFlockAfterManyStepsIsThePinnedOne) {
#ifdef BOIDS_SYSTEM_MATH
    // Skipping returns from the test, so the comparison below is not reached in such a build.
    GTEST_SKIP() << "the C library's sine, cosine and arctangent differ between processors";
#endif
    constexpr std::uint64_t Pinned = 0x7ab7069379d1efd4;  // 150 boids, 300 steps
    EXPECT_EQ(RunFromStart(m_canvas, App, 150, 300, false), Pinned);
}

// The neighbours that the step's own search (in its packed copy of the sorted positions)
// gives each boid are recorded and compared with a search straight in the list while the
// step processes messages.
TEST_F(BoidEngineTest, InARealFlockTheStepsSearchMatchesASearchInTheList) {
    TRandom rng(3);
    TRecordingBoidEngine engine(200, &m_canvas);
    engine.Application = &App;
    StartFlock(engine, rng, 2);
    engine.StartRecording();
    int compared = 0;
    App.OnProcessMessages = [&] {
        // Off while the handler makes its own searches, so that the step's recorded ones stay as
        // they were during the comparison.
        engine.Recording = false;
        // A failed ASSERT inside the lambda leaves only the lambda. The loop below therefore asks
        // for fatal failures after each step and stops the test itself.
        ASSERT_EQ(engine.Searches.size(), static_cast<std::size_t>(engine.MovableList.Count()));
        for (int i = 0; i < engine.MovableList.Count(); ++i) {
            const TMovable& m = *engine.MovableList[i];
            const TRecordingBoidEngine::TSearch& search =
                engine.Searches[static_cast<std::size_t>(i)];
            // Search number i must belong to list item i, or the comparison by index would pair
            // different boids.
            ASSERT_EQ(search.Movable, &m) << "searched out of the list's order, boid " << i;
            TList<TMovable> found;
            engine.GetClosestMovables(m, found);
            std::vector<TSeenNeighbour> now;
            for (const TMovable* f : found) {
                // The distance is stored in the neighbour itself, and the next boid's search may
                // overwrite it, so it is copied at once.
                now.push_back({f, f->DistanceSquared});
            }
            // Compares neighbours, their order and their exact distances, so both searches must
            // calculate and sort alike.
            ASSERT_EQ(now, search.Found) << "boid " << i;
            compared += static_cast<int>(now.size());
        }
        engine.StartRecording();
    };
    for (int step = 0; step < 150; ++step) {
        engine.RunStep();
        ASSERT_FALSE(HasFatalFailure()) << "step " << step;
    }
    // Guards against a pass with nothing to compare: 150 steps of 200 boids make 30000 searches,
    // so this asks for one neighbour in every three on average.
    EXPECT_GT(compared, 10000);  // the flock gathered, so many neighbours were compared
}

// The handlers of the main window run inside the step: they resize the flock, place and
// clear obstacles, hide them, change settings and switch blanking. Boids added there move
// and are drawn in that step without having been prepared; freed ones take no further part
// (the sanitizers report any use after free).
TEST_F(BoidEngineTest, HandlersInsideTheStepMayChangeEverything) {
    TRandom random;
    TRandom rng(11);
    TBoidEngine engine(60, &m_canvas);
    engine.Application = &App;
    std::set<const TMovable*> added;
    int step = 0;
    App.OnProcessMessages = [&] {
        added.clear();
        const int count = engine.MovableList.Count();
        // The six cases take turns, so over 240 steps each runs 40 times, always against the flock
        // and obstacles that the earlier ones left.
        switch (step % 6) {
            case 0: {
                engine.AdjustMovableCount(count + 1 + rng.Next(20));
                for (int i = count; i < engine.MovableList.Count(); ++i) {
                    added.insert(engine.MovableList[i]);
                }
                break;
            }
            case 1:
                // Leaves anything from no boids to all of them. The 1 added keeps the bound
                // positive when the flock is already empty.
                engine.AdjustMovableCount(rng.Next(count + 1));
                break;
            case 2:
                engine.ObstacleList.Add(std::make_unique<TObstacle>(
                    rng.Next(528), rng.Next(387), 20, clYellow, nullptr, engine.Random()));
                // Reaches past the drawing area, with X from -30 to 569 and Y from -30 to 419, and
                // allows any radius from 0 to 39, so obstacles off the area and of no size occur
                // too.
                engine.ObstacleList.Add(
                    std::make_unique<TObstacle>(rng.Next(600) - 30, rng.Next(450) - 30,
                                                rng.Next(40), clYellow, &m_canvas, random));
                break;
            case 3:
                for (int i = 0; i < engine.ObstacleList.Count(); ++i) {
                    engine.ObstacleList[i]->Visible = !engine.ObstacleList[i]->Visible;
                }
                engine.Blanking = !engine.Blanking;
                break;
            case 4:
                // Ranges from 0.5 to 10, yet the speeds checked after the step must stay between
                // 0.5 and 1.0 whatever is drawn here.
                engine.MaxSpeed = 0.5 * (1 + rng.Next(20));
                engine.SensorRange = rng.Next(150);
                engine.TooClose = rng.Next(40);
                // Becomes negative when TooClose is 0 or 1, so the steering has to cope with such
                // a value as well.
                engine.TooCloseInner = engine.TooClose - 2;
                // Without this only boids created later would fly with the new values.
                engine.CopySettingsToAllBoids();
                break;
            default:
                // Clears the whole list about one time in three and otherwise removes a single
                // obstacle; the count is checked first because an empty list has no valid index.
                if (rng.Next(3) == 0) {
                    engine.ObstacleList.Clear();
                } else if (engine.ObstacleList.Count() > 0) {
                    engine.ObstacleList.Delete(rng.Next(engine.ObstacleList.Count()));
                }
                break;
        }
    };
    for (step = 0; step < 240; ++step) {
        engine.RunStep();
        for (int i = 0; i < engine.MovableList.Count(); ++i) {
            const TBoid& b = BoidAt(engine, i);
            // Looked up by address, which is sound because the set is emptied in each step and so
            // holds no boid freed in an earlier one.
            if (added.count(&b)) {
                ASSERT_EQ(b.Color, clBlack) << "prepared although added during the messages";
                // A step of non-zero length proves the movement, since a boid that was only added
                // has not been given one.
                ASSERT_NE(std::hypot(b.DeltaX, b.DeltaY), 0.0)
                    << "not moved in the step that added it";
            }
            ASSERT_GE(b.Speed, 0.5);
            ASSERT_LE(b.Speed, 1.0);
        }
    }
    // One round of messages per step, which also confirms that the handler really ran.
    EXPECT_EQ(App.Calls, 240);
}

}  // namespace
}  // namespace boids
