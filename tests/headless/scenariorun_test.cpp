#include "headless/scenariorun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agents/movable.h"
#include "headless/scenario.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/recordingboidengine.h"

namespace boids {
namespace {

TEST(ScenarioRunTest, CreatesEachBoidAsTheEngineDoesThenSetsTheGivenValues) {
    TRandom random;
    const TScenario scenario = ParseScenario(R"({"width": 200, "height": 100,
        "boids": [{"X": 5.5, "Y": 6.5}, {"Speed": 0.75, "Heading": 1.25}],
        "obstacles": [{"X": 300, "Y": -7, "Radius": 9, "Visible": false}]})");
    // The same draws in the same order: speed, heading, X, Y of each boid in turn.
    TBitmap bitmap(200, 100);
    TCanvas canvas(bitmap);
    const TMovable first(&canvas, random);
    const TMovable second(&canvas, random);

    const TScenarioOutcome outcome = RunScenario(scenario, 0);
    ASSERT_EQ(outcome.Boids.size(), 2u);
    EXPECT_EQ(outcome.Boids[0].X, 5.5);
    EXPECT_EQ(outcome.Boids[0].Y, 6.5);
    EXPECT_EQ(outcome.Boids[0].Speed, first.Speed);
    EXPECT_EQ(outcome.Boids[0].Heading, first.Heading);
    EXPECT_EQ(outcome.Boids[1].X, second.X);
    EXPECT_EQ(outcome.Boids[1].Y, second.Y);
    EXPECT_EQ(outcome.Boids[1].Speed, 0.75);
    EXPECT_EQ(outcome.Boids[1].Heading, 1.25);
    EXPECT_EQ(outcome.Boids[1].Color, clBlack);  // never prepared
    ASSERT_EQ(outcome.Obstacles.size(), 1u);
    EXPECT_EQ(outcome.Obstacles[0].X, 300.0);  // no step, so not yet wrapped
    EXPECT_EQ(outcome.Obstacles[0].Y, -7.0);
    EXPECT_EQ(outcome.Obstacles[0].Radius, 9);
    EXPECT_FALSE(outcome.Obstacles[0].Visible);
    EXPECT_TRUE(NeighbourRows(outcome).empty());
    EXPECT_EQ(outcome.Frame.Width(), 200);
    EXPECT_EQ(outcome.Frame.Height(), 100);
}

TEST(ScenarioRunTest, BoidsTakeTheEngineDefaultsUnlessASettingIsGiven) {
    // A lone boid heading along +X moves Speed x MaxSpeed: 0.5 x 5 with the engine's
    // default MaxSpeed, 0.5 x 4 with the given one.
    struct {
        const char* Settings;
        double DeltaX;
    } const cases[] = {{"{}", 2.5}, {R"({"MaxSpeed": 4})", 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Settings);
        const TScenario scenario =
            ParseScenario(std::string(R"({"settings": )") + c.Settings +
                          R"(, "boids": [{"X": 50, "Y": 50, "Speed": 0.5, "Heading": 0}]})");
        const TScenarioOutcome outcome = RunScenario(scenario, 1);
        EXPECT_EQ(outcome.Boids[0].DeltaX, c.DeltaX);
        EXPECT_EQ(outcome.Boids[0].X, 50 + c.DeltaX);
    }
}

TEST(ScenarioRunTest, RecordsTheLastStepsSearchesAsSortedListPositions) {
    // Listed out of order; the sort puts A (100, 100), B (110, 100), D (130, 130) and
    // C (300, 300) at positions 0 to 3. D lies exactly on the right and bottom edges of A's
    // square [70, 130] x [70, 130], and A exactly on the left and top edges of D's square
    // [100, 160] x [100, 160]; C is far from all.
    const TScenario scenario = ParseScenario(R"({"settings": {"MaxSpeed": 0.5},
        "boids": [{"X": 300, "Y": 300}, {"X": 110, "Y": 100}, {"X": 100, "Y": 100}, {"X": 130, "Y": 130}]})");
    const TScenarioOutcome outcome = RunScenario(scenario, 1);
    const std::vector<std::vector<int>> expected = {{1, 2}, {0, 2}, {0, 1}, {}};
    EXPECT_EQ(NeighbourRows(outcome), expected);
    ASSERT_EQ(outcome.Boids.size(), 4u);
    EXPECT_NEAR(outcome.Boids[0].X, 100, 0.5);
    EXPECT_NEAR(outcome.Boids[3].X, 300, 0.5);
}

TEST(ScenarioRunTest, BoidsWithLinesFarLongerThanTheBitmapDrawOnlyItsPart) {
    // Each line reaches about 5e11 pixels each way, so its ends are cut to the corners of the
    // 32-bit range: a line from (min, min) to (max, max) or back crosses the bitmap along
    // its diagonal, the other two miss it. Only what crosses the bitmap is walked.
    const TScenario scenario = ParseScenario(
        R"({"settings": {"LineLength": 1e12}, "boids": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}]})");
    const TScenarioOutcome outcome = RunScenario(scenario, 20);
    ASSERT_EQ(outcome.Boids.size(), 10u);
    int painted = 0;
    for (int y = 0; y < outcome.Frame.Height(); ++y) {
        for (int x = 0; x < outcome.Frame.Width(); ++x) {
            if (outcome.Frame.Pixel(x, y) != clBlack) {
                ++painted;
                EXPECT_EQ(x, y);
            }
        }
    }
    EXPECT_EQ(painted, 387);
}

// A flock of 300 boids in random places, as JSON.
std::string RandomFlock() {
    TRandom random(11);
    std::string json =
        R"({"width": 400, "height": 300, "obstacles": [{"X": 200, "Y": 150}], "boids": [)";
    for (int i = 0; i < 300; ++i) {
        json += i == 0 ? "" : ", ";
        json += "{\"X\": " + std::to_string(random.Next(400000) / 1000.0) +
                ", \"Y\": " + std::to_string(random.Next(300000) / 1000.0) + "}";
    }
    return json + "]}";
}

TEST(ScenarioRunTest, OutputReadsBackToTheSameDoublesAndRepeatsExactly) {
    const TScenario scenario = ParseScenario(RandomFlock());
    const TScenarioOutcome outcome = RunScenario(scenario, 40);
    const std::vector<std::vector<int>> neighbours = NeighbourRows(outcome);
    const std::string text = FormatOutcome(outcome);
    EXPECT_EQ(FormatOutcome(RunScenario(scenario, 40)), text);

    const auto json = nlohmann::json::parse(text);
    EXPECT_EQ(json.at("steps").get<int>(), 40);
    const auto& boids = json.at("boids");
    ASSERT_EQ(boids.size(), outcome.Boids.size());
    int withNeighbours = 0;
    for (std::size_t i = 0; i < outcome.Boids.size(); ++i) {
        const TBoidState& b = outcome.Boids[i];
        const auto& j = boids[i];
        ASSERT_EQ(j.size(), 8u);
        EXPECT_EQ(j.at("X").get<double>(), b.X);
        EXPECT_EQ(j.at("Y").get<double>(), b.Y);
        EXPECT_EQ(j.at("DeltaX").get<double>(), b.DeltaX);
        EXPECT_EQ(j.at("DeltaY").get<double>(), b.DeltaY);
        EXPECT_EQ(j.at("Speed").get<double>(), b.Speed);
        EXPECT_EQ(j.at("Heading").get<double>(), b.Heading);
        EXPECT_EQ(j.at("Color").get<std::uint32_t>(), b.Color);
        EXPECT_EQ(j.at("DistanceSquared").get<double>(), b.DistanceSquared);
        withNeighbours += neighbours[i].empty() ? 0 : 1;
    }
    EXPECT_GT(withNeighbours, 0);
    ASSERT_EQ(json.at("neighbours").size(), outcome.Boids.size());  // the last step only
    for (std::size_t i = 0; i < neighbours.size(); ++i) {
        EXPECT_EQ(json.at("neighbours")[i].get<std::vector<int>>(), neighbours[i]);
        for (const int k : neighbours[i]) {
            EXPECT_NE(k, static_cast<int>(i));
            EXPECT_GE(k, 0);
            EXPECT_LT(k, static_cast<int>(outcome.Boids.size()));
        }
    }
    const auto& obstacle = json.at("obstacles").at(0);
    EXPECT_EQ(obstacle.at("X").get<double>(), 200.0);
    EXPECT_EQ(obstacle.at("Radius").get<int>(), 20);
    EXPECT_TRUE(obstacle.at("Visible").get<bool>());
}

TEST(ScenarioRunTest, SearchingAgainGivesWhatTheLastStepsSearchesReturned) {
    // The engine that records every search of its last step, built and run the same way.
    const TScenario scenario = ParseScenario(RandomFlock());
    for (const int steps : {1, 2, 25}) {
        SCOPED_TRACE(steps);
        TBitmap bitmap(scenario.Width, scenario.Height);
        TCanvas canvas(bitmap);
        TNoMessages messages;
        test::TRecordingBoidEngine recording(0, &canvas);
        recording.Application = &messages;
        BuildScenario(scenario, recording, canvas);
        for (int step = 0; step < steps; ++step) {
            if (step == steps - 1) {
                recording.StartRecording();
            }
            recording.RunStep();
        }

        const TScenarioOutcome outcome = RunScenario(scenario, steps);
        ASSERT_EQ(outcome.LastSearch.size(), outcome.Boids.size());
        EXPECT_EQ(NeighbourRows(outcome), recording.FoundPositions());
        for (int i = 0; i < recording.MovableList.Count(); ++i) {
            EXPECT_EQ(outcome.Boids[static_cast<std::size_t>(i)].X, recording.MovableList[i]->X);
        }
    }
}

TEST(ScenarioRunTest, OutputComesInPiecesOfBoundedSize) {
    // 400 boids on one spot: each sees the other 399, 160,000 entries in all.
    std::string json = R"({"boids": [)";
    for (int i = 0; i < 400; ++i) {
        json += i == 0 ? R"({"X": 50, "Y": 50})" : R"(, {"X": 50, "Y": 50})";
    }
    const TScenarioOutcome outcome = RunScenario(ParseScenario(json + "]}"), 1);
    std::string whole;
    std::size_t largest = 0;
    WriteOutcome(outcome, [&](std::string_view piece) {
        largest = std::max(largest, piece.size());
        whole += piece;
    });
    EXPECT_EQ(whole, FormatOutcome(outcome));
    EXPECT_GT(whole.size(), 800000u);
    EXPECT_LE(largest, 80000u);
    EXPECT_EQ(nlohmann::json::parse(whole).at("neighbours").at(7).size(), 399u);
}

TEST(ScenarioRunTest, OutputOfNoBoidsIsStillComplete) {
    const auto json = nlohmann::json::parse(FormatOutcome(RunScenario(ParseScenario("{}"), 3)));
    EXPECT_EQ(json, nlohmann::json::parse(
                        R"({"steps": 3, "boids": [], "obstacles": [], "neighbours": []})"));
}

TEST(ScenarioRunTest, OutputRefusesAValueJsonCannotHold) {
    TScenarioOutcome outcome;
    outcome.Boids.push_back({});
    outcome.Boids[0].Speed = std::numeric_limits<double>::infinity();
    EXPECT_THROW((void)FormatOutcome(outcome), std::runtime_error);
}

}  // namespace
}  // namespace boids
