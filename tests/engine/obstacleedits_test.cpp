// The obstacle changes made by hand and their undo: each kind taken back in turn, down to the
// list as it was; a record that no longer fits the list changes nothing; and the changes
// made inside a step on several threads, where the workers draw the obstacles.
#include "engine/obstacleedits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/boidengine.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

TEST(ObstacleEditsTest, TheWheelStepsTheRadiusWithinItsRange) {
    const std::int32_t Max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t Min = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t Radius;
        int Notches;
        std::int32_t Expected;
    } cases[] = {
        {20, 1, 25},
        {20, -1, 15},
        {20, 3, 35},
        {20, 0, 20},
        {7, -1, 5},
        {5, -1, 5},
        {198, 1, 200},
        {200, 1, 200},
        {20, -100, 5},
        {20, 100, 200},
        // A preset's radius outside the range comes into it toward the turn, never away.
        {500, -1, 200},
        {500, 1, 500},
        {2, 1, 7},
        {2, -1, 2},
        {-40, 1, 5},
        {Max, 1, Max},
        {Max, -1, 200},
        {Min, -1, Min},
        {20, std::numeric_limits<int>::max(), 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Radius << " turned " << c.Notches);
        EXPECT_EQ(WheelRadius(c.Radius, c.Notches), c.Expected);
    }
}

// Three obstacles, changed by every kind of edit and taken back in turn.
class ObstacleEditsFixture : public testing::Test {
protected:
    ObstacleEditsFixture() {
        for (const int x : {100, 200, 300}) {
            Add(x, 50);
        }
    }

    void Add(int x, int y) {
        Obstacles.Add(std::make_unique<TObstacle>(x, y, 20, clYellow, nullptr, Random));
    }

    // Each obstacle as (itself, X, Y, Radius, reach).
    [[nodiscard]] auto State() const {
        std::vector<std::tuple<const TObstacle*, double, double, std::int32_t, double>> state;
        for (const auto& o : Obstacles) {
            state.emplace_back(o.get(), o->X, o->Y, o->Radius, o->AvoidRangeSquared);
        }
        return state;
    }

    TRandom Random;
    TObjectList<TObstacle> Obstacles;
    TObstacleEdits Edits;
};

TEST_F(ObstacleEditsFixture, UndoTakesBackEachKindOfChangeInTurn) {
    EXPECT_FALSE(Edits.CanUndo());
    std::vector<decltype(State())> states{State()};
    Add(400, 60);  // a click
    Edits.Added(Obstacles);
    states.push_back(State());
    Obstacles[1]->X = 250;  // a drag
    Obstacles[1]->Y = 70;
    Edits.Moved(Obstacles, 1, 200, 50);
    states.push_back(State());
    // Two notches on one obstacle are one change; then one on another is the next.
    EXPECT_TRUE(Edits.Resize(Obstacles, 0, 1));
    EXPECT_TRUE(Edits.Resize(Obstacles, 0, 1));
    EXPECT_EQ(Obstacles[0]->Radius, 30);
    EXPECT_EQ(Obstacles[0]->AvoidRangeSquared, 8100.0);
    states.push_back(State());
    EXPECT_TRUE(Edits.Resize(Obstacles, 2, -1));
    states.push_back(State());
    Edits.Remove(Obstacles, 1);  // the middle one, moved before
    ASSERT_EQ(Obstacles.Count(), 3);
    EXPECT_EQ(Obstacles[1]->X, 300.0);
    // A notch on the obstacle resized before the removal starts a change of its own.
    states.push_back(State());
    EXPECT_TRUE(Edits.Resize(Obstacles, 0, -1));
    EXPECT_TRUE(Edits.CanUndo());

    while (states.size() > 1) {
        SCOPED_TRACE(states.size());
        ASSERT_TRUE(Edits.Undo(Obstacles));
        EXPECT_EQ(State(), states.back());  // the same obstacles, in the same places
        states.pop_back();
    }
    ASSERT_TRUE(Edits.Undo(Obstacles));
    EXPECT_EQ(State(), states.front());
    EXPECT_FALSE(Edits.CanUndo());
    EXPECT_FALSE(Edits.Undo(Obstacles));
    EXPECT_EQ(State(), states.front());
}

TEST_F(ObstacleEditsFixture, AResizeThatChangesNothingIsNoChange) {
    Obstacles[0]->SetRadius(MaxWheelRadius);
    EXPECT_FALSE(Edits.Resize(Obstacles, 0, 1));
    EXPECT_FALSE(Edits.CanUndo());
    // Notches after an undo start a new change.
    EXPECT_TRUE(Edits.Resize(Obstacles, 1, 1));
    ASSERT_TRUE(Edits.Undo(Obstacles));
    EXPECT_TRUE(Edits.Resize(Obstacles, 1, 1));
    EXPECT_TRUE(Edits.Undo(Obstacles));
    EXPECT_EQ(Obstacles[1]->Radius, 20);
    EXPECT_FALSE(Edits.CanUndo());
}

// A change of the list that the record does not know (one Forget should have followed) makes
// Undo change nothing, and forget the record, rather than act on the wrong obstacle.
TEST_F(ObstacleEditsFixture, ARecordThatNoLongerFitsTheListChangesNothing) {
    Edits.Remove(Obstacles, 0);
    Obstacles.Delete(0);
    const auto state = State();
    EXPECT_FALSE(Edits.Undo(Obstacles));
    EXPECT_EQ(State(), state);
    EXPECT_FALSE(Edits.CanUndo());

    Obstacles[0]->X = 10;
    Edits.Moved(Obstacles, 0, 300, 50);
    Obstacles.Items()[0] = std::make_unique<TObstacle>(10, 50, 20, clYellow, nullptr, Random);
    EXPECT_FALSE(Edits.Undo(Obstacles));
    EXPECT_EQ(Obstacles[0]->X, 10.0);

    Add(5, 5);
    Edits.Added(Obstacles);
    Edits.Forget();
    EXPECT_FALSE(Edits.CanUndo());
    EXPECT_EQ(Obstacles.Count(), 2);
}

TEST_F(ObstacleEditsFixture, TheOldestChangesGoBeyondTheMost) {
    for (std::size_t i = 0; i <= TObstacleEdits::MostChanges; ++i) {
        Add(1, 1);
        Edits.Added(Obstacles);
    }
    int undone = 0;
    while (Edits.Undo(Obstacles)) {
        ++undone;
    }
    EXPECT_EQ(undone, static_cast<int>(TObstacleEdits::MostChanges));
    EXPECT_EQ(Obstacles.Count(), 4);  // the three and the first added
}

// The window changes obstacles inside a step's message processing, after the workers'
// searches and before the moves and the drawing, which large flocks do on the workers. The
// step must give one thread's flock and picture, with the workers held up in the searches
// (ThreadSanitizer runs this in the tsan preset).
std::vector<std::uint32_t> StepWithEdits(int threads) {
    TBitmap bitmap(528, 387);
    TCanvas canvas(bitmap);
    test::TScriptedApplication app;
    TBoidEngine engine(1200, &canvas);
    engine.Application = &app;
    engine.SetThreadCount(threads);
    engine.MinimumParallelMovables = 2;
    std::atomic<bool> letGo{false};
    engine.HoldClaimedSearches(threads > 1, &letGo);
    TObstacleEdits edits;
    for (int i = 0; i < 6; ++i) {
        engine.ObstacleList.Add(std::make_unique<TObstacle>(60 + 80 * i, 100 + 30 * (i % 3), 20,
                                                            clYellow, nullptr, engine.Random()));
    }
    int step = 0;
    app.OnProcessMessages = [&] {
        auto& obstacles = engine.ObstacleList;
        switch (step % 4) {
            case 0:
                obstacles[step % obstacles.Count()]->X += 25;
                edits.Moved(obstacles, step % obstacles.Count(), 0, 0);
                break;
            case 1:
                edits.Resize(obstacles, 0, 4);
                break;
            case 2:
                edits.Remove(obstacles, 1);
                break;
            default:
                edits.Undo(obstacles);
                break;
        }
        letGo.store(true);
        if (engine.WorkerPool() != nullptr) {
            engine.WorkerPool()->WaitForWorkers();
        }
        letGo.store(false);
        ++step;
    };
    for (int i = 0; i < 12; ++i) {
        engine.RunStep();
    }
    std::vector<std::uint32_t> result(bitmap.Pixels().begin(), bitmap.Pixels().end());
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        result.push_back(engine.MovableList[i]->Color);
        result.push_back(static_cast<std::uint32_t>(engine.MovableList[i]->X * 1000));
        result.push_back(static_cast<std::uint32_t>(engine.MovableList[i]->Y * 1000));
    }
    return result;
}

TEST(ObstacleEditsStepTest, EditsInsideAStepGiveOneThreadsFlockOnAnyThreadCount) {
    const auto expected = StepWithEdits(1);
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(StepWithEdits(threads), expected);
    }
}

}  // namespace
}  // namespace boids
