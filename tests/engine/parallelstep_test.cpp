// A step on several threads must give the flock of a step on one, bit for bit: positions,
// speeds, headings, colours, squared distances, the pixels, the order of the list and the
// state of the engine's generator.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "agents/boid.h"
#include "agents/obstacle.h"
#include "engine/boidengine.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/ownwayboid.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

struct TFlockCase {
    const char* Name;
    int Width;
    int Height;
    int Boids;
    int Steps;
    double SensorRange;
    // Places the boids (and obstacles) after the engine made them; none keeps their places.
    std::function<void(TBoidEngine&)> Arrange;
};

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    return (h ^ v) * 0x100000001B3ULL;
}

std::uint64_t Bits(double d) {
    return std::bit_cast<std::uint64_t>(d);
}

// Everything a step writes, reduced to one number; the first difference also shows where.
struct TFingerprint {
    std::uint64_t Hash = 0xCBF29CE484222325ULL;
    std::vector<std::uint64_t> PerBoid;
    bool operator==(const TFingerprint&) const = default;
};

TFingerprint Fingerprint(const TBoidEngine& engine, const TBitmap& bitmap) {
    TFingerprint f;
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        const TMovable& m = *engine.MovableList[i];
        std::uint64_t h = 0;
        for (const double d :
             {m.X, m.Y, m.DeltaX, m.DeltaY, m.Speed, m.Heading, m.DistanceSquared}) {
            h = Mix(h, Bits(d));
        }
        h = Mix(h, m.Color);
        f.PerBoid.push_back(h);
        f.Hash = Mix(f.Hash, h);
    }
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) {
            f.Hash = Mix(f.Hash, bitmap.Pixel(x, y));
        }
    }
    TRandom after = engine.Random();  // what the step drew, shown by what comes next
    f.Hash = Mix(f.Hash, after.NextRaw());
    return f;
}

struct TRunOptions {
    int Threads = 1;
    int Minimum = TMovableEngine::DefaultMinimumParallelMovables;
    bool HoldClaimed = false;
    std::function<void(const TBoidEngine&)> AfterStep;  // checks after every step
};

TFingerprint RunCase(const TFlockCase& c, const TRunOptions& options,
                     std::int64_t* lateChunks = nullptr) {
    TBitmap bitmap(c.Width, c.Height);
    TCanvas canvas(bitmap);
    test::TScriptedApplication app;
    TBoidEngine engine(c.Boids, &canvas);
    engine.Application = &app;
    engine.SensorRange = c.SensorRange;
    engine.MaxSpeed = 6;
    engine.TooCloseInner = 17;
    engine.LineLength = 4;
    engine.CopySettingsToAllBoids();
    if (c.Arrange) {
        c.Arrange(engine);
    }
    engine.SetThreadCount(options.Threads);
    engine.MinimumParallelMovables = options.Minimum;
    engine.HoldClaimedSearches(options.HoldClaimed);
    for (int step = 0; step < c.Steps; ++step) {
        engine.RunStep();
        if (options.AfterStep) {
            options.AfterStep(engine);
        }
    }
    if (lateChunks != nullptr) {
        *lateChunks = engine.LateSearchChunks();
    }
    return Fingerprint(engine, bitmap);
}

void Columns(TBoidEngine& engine) {
    // Columns 0.3 px apart: neighbours in X compare equal in one direction and not in the
    // other, the order's non-transitive ties.
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        engine.MovableList[i]->X = 100 + 0.3 * (i % 40);
        engine.MovableList[i]->Y = 50 + 2.0 * (i / 40);
    }
}

void OnePoint(TBoidEngine& engine) {
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        engine.MovableList[i]->X = 200;
        engine.MovableList[i]->Y = 150;
    }
}

void HalfHiddenObstacles(TBoidEngine& engine) {
    for (int i = 0; i < 6; ++i) {
        auto obstacle = std::make_unique<TObstacle>(40 + 80 * i, 60 + 50 * (i % 3), 20, clYellow,
                                                    nullptr, engine.Random());
        obstacle->Visible = i % 2 == 0;
        engine.ObstacleList.Add(std::move(obstacle));
    }
}

void SomeOwnWay(TBoidEngine& engine) {
    auto& items = engine.MovableList.Items();
    for (std::size_t i = 0; i < items.size(); i += 5) {
        auto boid = std::make_unique<boids::test::TOwnWayBoid>(engine.Canvas, engine.Random());
        engine.CopySettingsToBoid(*boid);
        items[i] = std::move(boid);
    }
}

const std::vector<TFlockCase>& Cases() {
    static const std::vector<TFlockCase> Cases{
        {"two", 528, 387, 2, 50, 60, nullptr},
        {"seven", 528, 387, 7, 300, 60, nullptr},
        {"flock300", 528, 387, 300, 50, 60, nullptr},
        {"flock2500", 528, 387, 2500, 3, 60, nullptr},
        {"columns", 528, 387, 400, 30, 200, Columns},
        {"obstacles", 528, 387, 300, 40, 60, HalfHiddenObstacles},
        {"zeroArea", 0, 0, 200, 20, 60, nullptr},
        {"onePoint", 528, 387, 150, 20, 60, OnePoint},
        {"oneStep", 528, 387, 1000, 1, 60, nullptr},
        {"someOwnWay", 528, 387, 600, 20, 60, SomeOwnWay},
    };
    return Cases;
}

TEST(ParallelStepTest, EveryThreadCountGivesTheFlockOfOneThread) {
    for (const TFlockCase& c : Cases()) {
        const TFingerprint expected = RunCase(c, {});
        for (const int threads : {2, 3, 8, 16}) {
            SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threads));
            EXPECT_EQ(RunCase(c, {threads, 2, false, {}}), expected);
        }
    }
}

TEST(ParallelStepTest, ALateWorkersSearchesAreMadeAgainWithTheSameResult) {
    for (const TFlockCase& c : Cases()) {
        if (c.Boids < 100) {
            continue;
        }
        SCOPED_TRACE(c.Name);
        const TFingerprint expected = RunCase(c, {});
        std::int64_t late = 0;
        EXPECT_EQ(RunCase(c, {4, 2, true, {}}, &late), expected);
        EXPECT_GT(late, 0);  // the path was taken
    }
}

TEST(ParallelStepTest, SmallFlocksStayOnTheSteppingThread) {
    const TFlockCase c{"small", 528, 387, 50, 5, 60, nullptr};
    const TFingerprint expected = RunCase(c, {});
    std::int64_t late = -1;
    // Held workers would make the stepping thread search chunks again, as above.
    EXPECT_EQ(RunCase(c, {8, 51, true, {}}, &late), expected);
    EXPECT_EQ(late, 0);
}

// What the window's handlers do inside a step while workers held up in the step's searches,
// each after the first search of its chunk, are let go: shrink the flock and grow it past the
// list's room (the list moves), change the sensor range and place obstacles. On even steps
// the workers go on while the handler changes the flock, on odd ones only after it did; the
// handler then waits for them, so that their searches surely meet the changed flock.
TFingerprint RunWithHandlers(int threads, bool holdClaimed) {
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    test::TScriptedApplication app;
    TBoidEngine engine(600, &canvas);
    engine.Application = &app;
    engine.SetThreadCount(threads);
    engine.MinimumParallelMovables = 2;
    std::atomic<bool> letGo{false};
    engine.HoldClaimedSearches(holdClaimed, &letGo);
    int step = 0;
    app.OnProcessMessages = [&] {
        const bool changeFirst = step % 2 == 1;
        if (!changeFirst) {
            letGo.store(true);
        }
        static constexpr int Counts[] = {150, 1200, 150, 2500, 150, 1200};
        engine.AdjustMovableCount(Counts[step % 6]);
        engine.SensorRange = step % 3 == 0 ? 40 : 90;
        engine.ObstacleList.Add(std::make_unique<TObstacle>(30 + 40 * step, 200, 15, clYellow,
                                                            nullptr, engine.Random()));
        letGo.store(true);
        if (engine.WorkerPool() != nullptr) {
            engine.WorkerPool()->WaitForWorkers();
        }
        letGo.store(false);
        ++step;
    };
    for (int i = 0; i < 6; ++i) {
        engine.RunStep();
    }
    return Fingerprint(engine, bitmap);
}

TEST(ParallelStepTest, LateWorkersNeverReadWhatHandlersChangeInsideTheStep) {
    const TFingerprint expected = RunWithHandlers(1, false);
    for (const int threads : {2, 4, 8}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(RunWithHandlers(threads, true), expected);
    }
}

TEST(ParallelStepTest, ADenseFlocksSearchesHoldAFixedBudgetPerThreadAndGiveTheSameFlock) {
    // 3,000 boids on one point: every boid has every other for a neighbour, 48 kB of them,
    // so a chunk's searches overflow its buffer and the stepping thread searches the rest.
    const TFlockCase c{"dense", 528, 387, 3000, 2, 60, OnePoint};
    const TFingerprint expected = RunCase(c, {});
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        const auto bounded = [threads](const TBoidEngine& engine) {
            EXPECT_GT(engine.SearchBufferBytes(), 0U);
            EXPECT_LE(engine.SearchBufferBytes(),
                      TMovableEngine::SearchBufferBytesPerThread * static_cast<unsigned>(threads));
        };
        EXPECT_EQ(RunCase(c, {threads, 2, false, bounded}), expected);
    }
}

TEST(ParallelStepTest, TheAutomaticThreadCountFollowsTheFlocksSize) {
    struct TCase {
        int Movables;
        int Cores;
        int Threads;
    };
    for (const TCase& c : {TCase{25, 15, 1}, TCase{127, 15, 1}, TCase{128, 15, 2},
                           TCase{250, 15, 4}, TCase{250, 3, 3}, TCase{250, 1, 1},
                           TCase{2500, 15, 15}, TCase{100000, 15, 15}, TCase{0, 0, 1}}) {
        EXPECT_EQ(TMovableEngine::ThreadsForFlock(c.Movables, c.Cores), c.Threads)
            << c.Movables << " movables, " << c.Cores << " cores";
    }
    EXPECT_EQ(TMovableEngine::ThreadsForFlock(50, 15, 2), 2);  // a lowered minimum counts

    // A handler that resizes the flock inside the step: the next step takes the count that
    // fits, with the flock of one thread. Late workers stay held in every new pool.
    const auto run = [](bool automatic) {
        TBitmap bitmap(528, 387);
        TCanvas canvas(bitmap);
        test::TScriptedApplication app;
        TBoidEngine engine(100, &canvas);
        engine.Application = &app;
        std::vector<int> threads;
        if (automatic) {
            engine.HoldClaimedSearches(true);
            engine.SetAutomaticThreadCount(8);
        }
        static constexpr int Counts[] = {300, 60, 1000, 200};
        int step = 0;
        app.OnProcessMessages = [&] { engine.AdjustMovableCount(Counts[step++ % 4]); };
        for (int i = 0; i < 5; ++i) {
            engine.RunStep();
            threads.push_back(engine.ThreadCount());
        }
        return std::pair{Fingerprint(engine, bitmap), threads};
    };
    const auto [expected, one] = run(false);
    const auto [automatic, threads] = run(true);
    EXPECT_EQ(automatic, expected);
    EXPECT_EQ(threads, (std::vector<int>{1, 5, 1, 8, 3}));
}

// A movable that fails in its move, on whichever thread moves it.
class TFailingBoid : public TBoid {
public:
    using TBoid::TBoid;
    void Move(TCanvas& Canvas) override {
        if (Fail) {
            throw std::runtime_error("move failed");
        }
        TBoid::Move(Canvas);
    }
    bool Fail = false;
};

TEST(ParallelStepTest, AFailureOnAWorkerReachesTheCallerAndTheEngineGoesOn) {
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    test::TScriptedApplication app;
    TBoidEngine engine(0, &canvas);
    engine.Application = &app;
    for (int i = 0; i < 2000; ++i) {
        engine.MovableList.Add(std::make_unique<TFailingBoid>(&canvas, engine.Random()));
        engine.CopySettingsToBoid(static_cast<TBoid&>(*engine.MovableList.Last()));
    }
    engine.SetThreadCount(4);
    engine.MinimumParallelMovables = 2;
    engine.RunStep();
    for (int i = 0; i < engine.MovableList.Count(); i += 97) {
        static_cast<TFailingBoid&>(*engine.MovableList[i]).Fail = true;
    }
    EXPECT_THROW(engine.RunStep(), std::runtime_error);
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        static_cast<TFailingBoid&>(*engine.MovableList[i]).Fail = false;
    }
    EXPECT_NO_THROW(engine.RunStep());
    EXPECT_EQ(engine.MovableList.Count(), 2000);
}

}  // namespace
}  // namespace boids
