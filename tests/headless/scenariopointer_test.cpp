// A scenario's "predator": the pointer's path read and checked, and runs with it that repeat
// bit for bit.
#include <gtest/gtest.h>

#include <string>

#include "headless/scenario.h"
#include "headless/scenariorun.h"

namespace boids {
namespace {

// The first scenario sets each key to something other than its default, apart from the mode, which
// is "predator" either way; the leader further down covers the other mode.
TEST(ScenarioPointerTest, ReadsTheKeyAndFillsInItsDefaults) {
    const TScenario full = ParseScenario(R"({"predator": {"mode": "predator", "range": 120.5,
        "between": "hold", "path": [{"step": 0, "x": 10, "y": 20.5}, {"step": 7, "x": -3, "y": 4}]}})");
    ASSERT_TRUE(full.Pointer.has_value());
    EXPECT_EQ(full.Pointer->Mode, TPointerMode::pmPredator);
    EXPECT_EQ(full.Pointer->Range, 120.5);
    EXPECT_FALSE(full.Pointer->Linear);
    ASSERT_EQ(full.Pointer->Path.size(), 2u);
    EXPECT_EQ(full.Pointer->Path[1].Step, 7);
    EXPECT_EQ(full.Pointer->Path[1].X, -3.0);
    EXPECT_EQ(full.Pointer->Path[0].Y, 20.5);

    // Only the path is required, and it need not begin at step 0.
    const TScenario least =
        ParseScenario(R"({"predator": {"path": [{"step": 3, "x": 1, "y": 2}]}})");
    ASSERT_TRUE(least.Pointer.has_value());
    EXPECT_EQ(least.Pointer->Mode, TPointerMode::pmPredator);
    EXPECT_EQ(least.Pointer->Range, DefaultPredatorRange);
    EXPECT_TRUE(least.Pointer->Linear);
    EXPECT_EQ(
        ParseScenario(R"({"predator": {"mode": "leader", "path": [{"step": 0, "x": 1, "y": 2}]}})")
            .Pointer->Mode,
        TPointerMode::pmLeader);
    // Without the key there is no pointer at all, rather than one with default values.
    EXPECT_FALSE(ParseScenario("{}").Pointer.has_value());
}

// The path needs at least one place, each with a step, an x and a y, and the steps must be whole,
// not negative and strictly rising. Equal steps are refused because two places would then claim
// the same moment and the stretch between them would have no length. The range runs from 5 to 500,
// so 4.9 falls just outside, and it is refused for a leader even when the number itself is good.
TEST(ScenarioPointerTest, RefusesABadKeyWithAOneLineMessage) {
    struct TBad {
        const char* Json;
        const char* Message;
    };
    const TBad cases[] = {
        {R"({"predator": []})", "predator: expected an object, got an array"},
        {R"({"predator": {}})", "predator: missing \"path\""},
        {R"({"predator": {"path": []}})", "predator.path: needs at least one place"},
        {R"({"predator": {"path": {}}})", "predator.path: expected an array, got an object"},
        {R"({"predator": {"mode": "prey", "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.mode: expected \"predator\" or \"leader\", got \"prey\""},
        {R"({"predator": {"mode": 1, "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.mode: expected \"predator\" or \"leader\", got an integer"},
        {R"({"predator": {"between": "cubic", "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.between: expected \"linear\" or \"hold\", got \"cubic\""},
        {R"({"predator": {"range": 4.9, "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.range: must lie from 5 to 500 pixels"},
        {R"({"predator": {"range": "80", "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.range: expected a number, got a string"},
        {R"({"predator": {"mode": "leader", "range": 80, "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator.range: only a predator has a range"},
        {R"({"predator": {"path": [{"step": 0, "x": 0}]}})", "predator.path[0]: missing \"y\""},
        {R"({"predator": {"path": [{"step": -1, "x": 0, "y": 0}]}})",
         "predator.path[0].step: must not be negative, got -1"},
        {R"({"predator": {"path": [{"step": 0.5, "x": 0, "y": 0}]}})",
         "predator.path[0].step: expected an integer, got a number with a fraction or an exponent"},
        {R"({"predator": {"path": [{"step": 2, "x": 0, "y": 0}, {"step": 2, "x": 1, "y": 1}]}})",
         "predator.path[1].step: must be greater than the step before, 2"},
        {R"({"predator": {"path": [{"step": 0, "x": 2e12, "y": 0}]}})",
         "predator.path[0].x: larger in size than the limit of 1e12"},
        {R"({"predator": {"path": [{"step": 0, "x": 0, "y": 0, "z": 1}]}})",
         "predator.path[0]: unknown key \"z\""},
        {R"({"predator": {"speed": 1, "path": [{"step": 0, "x": 0, "y": 0}]}})",
         "predator: unknown key \"speed\""},
    };
    for (const TBad& bad : cases) {
        SCOPED_TRACE(bad.Json);
        try {
            (void)ParseScenario(bad.Json);
            // Does not throw, so the handler below cannot mistake it for the expected refusal.
            ADD_FAILURE() << "accepted";
        } catch (const EScenarioError& error) {
            EXPECT_EQ(std::string(error.what()), bad.Message);
        }
    }
}

// Before its first step the path stays at the first place, and after its last step at the last
// one. In between, the linear form goes evenly from place to place, and the held form stays at the
// latest place whose step has been reached.
TEST(ScenarioPointerTest, ThePathHoldsItsEndsAndIsFollowedOrHeldBetween) {
    TScenarioPointer pointer;
    pointer.Path = {{10, 100, 50}, {20, 200, 150}, {30, 0, 0}};
    // Done is the number of steps finished, followed by the place expected in the linear form and
    // in the held one.
    struct TCase {
        std::int64_t Done;
        double LinearX;
        double LinearY;
        double HeldX;
        double HeldY;
    };
    // At 19 nine tenths of the first stretch are done: x is 100 + 0.9 * 100 = 190 and y is 50 +
    // 0.9 * 100 = 140, while the held form is still at (100, 50). At 25, halfway from (200, 150)
    // to (0, 0), the linear form gives (100, 75). 10, 20 and 30 hit the places themselves, where
    // both forms must agree.
    const TCase cases[] = {
        {0, 100, 50, 100, 50},   {10, 100, 50, 100, 50},   {15, 150, 100, 100, 50},
        {19, 190, 140, 100, 50}, {20, 200, 150, 200, 150}, {25, 100, 75, 200, 150},
        {30, 0, 0, 0, 0},        {1000000, 0, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Done);
        pointer.Linear = true;
        EXPECT_DOUBLE_EQ(pointer.At(c.Done).X, c.LinearX);
        EXPECT_DOUBLE_EQ(pointer.At(c.Done).Y, c.LinearY);
        pointer.Linear = false;
        // A held place is copied from the path without arithmetic, so it is compared exactly,
        // unlike the interpolated one.
        EXPECT_EQ(pointer.At(c.Done).X, c.HeldX);
        EXPECT_EQ(pointer.At(c.Done).Y, c.HeldY);
    }
}

// The pointer's place for a step is looked up by the number of steps already done, so the first
// step uses the place at 0 and the second the place at 1. Moving it only after the step would
// shift its effect by one.
TEST(ScenarioPointerTest, TheRunnerMovesThePointerAlongItsPathBeforeEachStep) {
    // One boid flying right at (100, 100); the predator stands behind and below it for the
    // first step, then far away: the boid turns up and speeds up once, as a hand-worked boid
    // does, then flies on.
    const std::string boid = R"("boids": [{"X": 100, "Y": 100, "Heading": 0, "Speed": 0.6}])";
    const TScenario scenario = ParseScenario("{" + boid + R"(, "predator": {"between": "hold",
            "path": [{"step": 0, "x": 80, "y": 110}, {"step": 1, "x": 500, "y": 380}]}})");
    const TScenarioOutcome one = RunScenario(scenario, 1);
    ASSERT_EQ(one.Boids.size(), 1u);
    // y grows downwards, so a turn up, away from the predator at y 110, is a negative heading.
    EXPECT_DOUBLE_EQ(one.Boids[0].Heading, -0.05);
    EXPECT_DOUBLE_EQ(one.Boids[0].Speed, 0.69);
    const TScenarioOutcome two = RunScenario(scenario, 2);
    // The same values as after one step: from its far place the predator no longer acts, and the
    // boid neither turns back nor loses the speed it gained. Had the pointer stayed where it was,
    // this step could have changed them again.
    EXPECT_DOUBLE_EQ(two.Boids[0].Heading, -0.05);
    EXPECT_DOUBLE_EQ(two.Boids[0].Speed, 0.69);

    // A leader beside it on another heading: the boid steers with it.
    const TScenario leader = ParseScenario(
        "{" + boid +
        R"(, "predator": {"mode": "leader", "path": [{"step": 0, "x": 110, "y": 104}]}})");
    EXPECT_NE(RunScenario(leader, 1).Boids[0].Heading, 0.0);
    const TScenario alone = ParseScenario("{" + boid + "}");
    // The control for the leader: the same boid on its own keeps its heading at exactly 0, so the
    // change above can only come from the leader.
    EXPECT_EQ(RunScenario(alone, 1).Boids[0].Heading, 0.0);
}

// A flock of 300 that a predator crosses, or a leader leads.
std::string Hunted(const char* mode) {
    // Headings and speeds are left out, so the run has to choose them itself, and choose them
    // alike each time for the outcomes to agree.
    std::string json = R"({"width": 400, "height": 300, "boids": [)";
    for (int i = 0; i < 300; ++i) {
        json += i == 0 ? "" : ", ";
        // Spreads the boids without a random generator. x runs from 40 to 359 and y from 30 to
        // 269, inside the 400 by 300 area. The x values repeat after 320 boids and the y values
        // after 240, so a pair comes back only after 960 and no two of the 300 start on the same
        // spot.
        json += "{\"X\": " + std::to_string(40 + (i * 37) % 320) +
                ", \"Y\": " + std::to_string(30 + (i * 53) % 240) + "}";
    }
    // The pointer crosses the area at half its height in 30 steps, about 13.3 pixels a step, which
    // is as long as the runs below last.
    return json + R"(], "predator": {"mode": ")" + mode +
           R"(", "path": [{"step": 0, "x": 0, "y": 150}, {"step": 30, "x": 400, "y": 150}]}})";
}

TEST(ScenarioPointerTest, ARunWithAPointerRepeatsBitForBitOnAnyThreads) {
    for (const char* mode : {"predator", "leader"}) {
        SCOPED_TRACE(mode);
        const std::string text = Hunted(mode);
        // The outcome without any threading argument is the measure for the rest: first a plain
        // repeat, then the runs on 2 and 4 threads.
        const std::string expected = FormatOutcome(RunScenario(ParseScenario(text), 30));
        EXPECT_EQ(FormatOutcome(RunScenario(ParseScenario(text), 30)), expected);
        for (const int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            TThreading threading;
            threading.Threads = threads;
            // Set far below the 300 boids, so that the size of the flock is no reason to stay on
            // one thread.
            threading.MinimumMovables = 2;
            EXPECT_EQ(FormatOutcome(RunScenario(ParseScenario(text), 30, threading)), expected);
        }
    }
    // The pointer draws from a generator of its own: before the first step the flock is the
    // one of the scenario without the key, and the pointer then changes it.
    std::string without = Hunted("predator");
    // Cuts the text at the comma before the "predator" key and closes the object again. The mode's
    // value is the same word but follows a colon, so the search cannot stop there.
    without = without.substr(0, without.find(R"(, "predator")")) + "}";
    // Zero steps give the flock as it starts, before the pointer has acted.
    EXPECT_EQ(FormatOutcome(RunScenario(ParseScenario(without), 0)),
              FormatOutcome(RunScenario(ParseScenario(Hunted("predator")), 0)));
    // Without this check the comparison at step 0 would also pass if the pointer never had an
    // effect.
    EXPECT_NE(FormatOutcome(RunScenario(ParseScenario(without), 30)),
              FormatOutcome(RunScenario(ParseScenario(Hunted("predator")), 30)));
}

}  // namespace
}  // namespace boids
