// Sweeps over the area (width, height) and over obstacle sets.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "headless/commandline.h"
#include "headless/flockrun.h"
#include "headless/series.h"
#include "headless/sweep.h"

namespace boids {
namespace {

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& csv) {
    std::vector<std::string> lines;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        EXPECT_FALSE(line.empty() || line.back() != '\r') << "a row without CRLF: " << line;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Header(const TSweep& sweep) {
    std::string header;
    AppendSweepHeader(header, sweep);
    return header;
}

// The fields of a block from "step" on, one line each: what a run measured, without the
// columns that name the run.
std::string MeasuredPart(const std::string& block, std::size_t step) {
    std::string part;
    for (const std::string& line : Lines(block)) {
        const std::vector<std::string> fields = SplitFields(line);
        for (std::size_t i = step; i < fields.size(); ++i) {
            part += fields[i] + (i + 1 < fields.size() ? "," : "\n");
        }
    }
    return part;
}

constexpr const char* Measures =
    "step,polarisation,milling,state,mean_speed,nearest_neighbour,groups,largest_group,faster,"
    "slower,avoiding\r\n";

TEST(SweepAreaTest, ReadsWidthsHeightsAndObstacleSetsIntoTheirColumns) {
    const struct {
        const char* Json;
        std::vector<int> Widths;
        std::vector<int> Heights;
        std::size_t Sets;
        std::int64_t Runs;
        std::string Columns;  // between "run,seed,boids," and the measures
    } cases[] = {
        {R"({"boids": 4, "steps": 2})", {}, {}, 0, 1, ""},
        {R"({"boids": 4, "steps": 2, "width": 100})", {100}, {}, 0, 1, "width,"},
        {R"({"boids": [4, 5], "steps": 2, "height": [0, 16384, 7]})",
         {},
         {0, 16384, 7},
         0,
         6,
         "height,"},
        {R"({"boids": 4, "steps": 2, "obstacles": [[]]})", {}, {}, 1, 1, "obstacles,"},
        // Every key, in file order unlike the columns' order.
        {R"({"settings": {"TurnRate": [0.1, 0.2]}, "obstacles": [[], [{"X": 3}], []],
             "height": [50, 60], "width": [528, 10], "boids": 4, "steps": 2})",
         {528, 10},
         {50, 60},
         3,
         24,
         "width,height,obstacles,TurnRate,"},
    };
    for (const auto& good : cases) {
        SCOPED_TRACE(good.Json);
        const TSweep sweep = ParseSweep(good.Json);
        EXPECT_EQ(sweep.Widths, good.Widths);
        EXPECT_EQ(sweep.Heights, good.Heights);
        EXPECT_EQ(sweep.ObstacleSets.size(), good.Sets);
        EXPECT_EQ(CountRuns(sweep), good.Runs);
        EXPECT_EQ(Header(sweep), "run,seed,boids," + good.Columns + Measures);
    }

    // An obstacle set holds a scenario's obstacles, defaults and all.
    const TSweep sweep = ParseSweep(R"({"boids": 1, "steps": 1, "obstacles": [[],
        [{"X": -5, "Y": 2147483647, "Radius": 7, "Visible": false}, {"Y": 9}]]})");
    ASSERT_EQ(sweep.ObstacleSets.size(), 2u);
    EXPECT_TRUE(sweep.ObstacleSets[0].empty());
    ASSERT_EQ(sweep.ObstacleSets[1].size(), 2u);
    const TScenarioObstacle& first = sweep.ObstacleSets[1][0];
    EXPECT_EQ(first.X, -5);
    EXPECT_EQ(first.Y, 2147483647);
    EXPECT_EQ(first.Radius, 7);
    EXPECT_FALSE(first.Visible);
    const TScenarioObstacle& second = sweep.ObstacleSets[1][1];
    EXPECT_EQ(second.X, 0);
    EXPECT_EQ(second.Y, 9);
    EXPECT_EQ(second.Radius, 20);
    EXPECT_TRUE(second.Visible);
}

TEST(SweepAreaTest, RefusesBadWidthsHeightsAndObstacleSets) {
    const struct {
        const char* Json;
        const char* Message;
    } cases[] = {
        {R"({"boids": 4, "steps": 2, "width": 16385})",
         "width: expected a whole number from 0 to 16384, got 16385"},
        {R"({"boids": 4, "steps": 2, "height": [10, -1]})",
         "height[1]: expected a whole number from 0 to 16384, got -1"},
        {R"({"boids": 4, "steps": 2, "width": 2.5})",
         "width: expected a whole number from 0 to 16384, got a number with a fraction or an "
         "exponent"},
        {R"({"boids": 4, "steps": 2, "height": []})", "height: an empty list"},
        {R"({"boids": 4, "steps": 2, "width": {"from": 1, "to": 2, "by": 1}})",
         "width: expected a whole number from 0 to 16384, got an object"},
        {R"({"boids": 4, "steps": 2, "obstacles": []})", "obstacles: an empty list"},
        {R"({"boids": 4, "steps": 2, "obstacles": {"X": 1}})",
         "obstacles: expected a list of obstacle sets, got an object"},
        // A single set given without its list of sets.
        {R"({"boids": 4, "steps": 2, "obstacles": [{"X": 1}]})",
         "obstacles[0]: expected an array, got an object"},
        {R"({"boids": 4, "steps": 2, "obstacles": [[], [{"X": 1, "Colour": 2}]]})",
         "obstacles[1][0]: unknown key \"Colour\""},
        {R"({"boids": 4, "steps": 2, "obstacles": [[{"Radius": 2147483648}]]})",
         "obstacles[0][0].Radius: larger than the limit of 2147483647"},
        {R"({"boids": 4, "steps": 2, "obstacles": [[{"Visible": 1}]]})",
         "obstacles[0][0].Visible: expected true or false, got an integer"},
        // The area's lists count towards the limit on runs.
        {R"({"boids": 4, "steps": 2, "repetitions": 2147483647, "width": [1, 2]})",
         "sweep: more than 2147483647 runs"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Json);
        try {
            (void)ParseSweep(bad.Json);
            ADD_FAILURE() << "accepted";
        } catch (const EMeasureInput& error) {
            EXPECT_EQ(std::string(error.what()), bad.Message);
        }
    }
}

// The boid count slowest, then the width, the height, the obstacle set, the settings and the
// repetition fastest: the columns' order from left to right.
TEST(SweepAreaTest, RunsAreNumberedInTheOrderOfTheColumns) {
    const TSweep sweep = ParseSweep(R"({"boids": [3, 4], "steps": 1, "repetitions": 2,
        "seed": 10, "width": [100, 200, 300], "height": [50, 60],
        "obstacles": [[], [{"X": 1}]], "settings": {"TurnRate": [0.1, 0.2]}})");
    ASSERT_EQ(CountRuns(sweep), 2 * 3 * 2 * 2 * 2 * 2);
    std::int64_t run = 0;
    for (const int boids : {3, 4}) {
        for (const int width : {100, 200, 300}) {
            for (const int height : {50, 60}) {
                for (const std::size_t set : {0u, 1u}) {
                    for (const double turnRate : {0.1, 0.2}) {
                        for (const std::uint64_t repetition : {0u, 1u}) {
                            SCOPED_TRACE(run);
                            const TSweepRun r = DescribeRun(sweep, run);
                            EXPECT_EQ(r.Boids, boids);
                            EXPECT_EQ(r.Width, width);
                            EXPECT_EQ(r.Height, height);
                            EXPECT_EQ(r.ObstacleSet, set);
                            EXPECT_EQ(r.Settings.At("TurnRate"), turnRate);
                            EXPECT_EQ(r.Seed, 10 + repetition);
                            ++run;
                        }
                    }
                }
            }
        }
    }
    // The row of run 37 (boids 3, width 300, height 50, set 1, TurnRate 0.1, seed 11) names it.
    const std::string row = Lines(RunBlock(sweep, 37)).front();
    EXPECT_EQ(row.substr(0, row.find(",0,")), "37,11,3,300,50,1,0.1");

    // Without the keys a run has the program's area and no obstacles.
    const TSweepRun plain = DescribeRun(ParseSweep(R"({"boids": 3, "steps": 1})"), 0);
    EXPECT_EQ(plain.Width, 528);
    EXPECT_EQ(plain.Height, 387);
    EXPECT_FALSE(plain.ObstacleSet.has_value());
}

// A run on another area is the program's flock on that area, as --boids N --width W
// --height H makes it; naming the program's own area changes the columns only.
TEST(SweepAreaTest, ARunOnAnAreaIsTheFlockOfBoidsWidthAndHeight) {
    const TSweep sweep = ParseSweep(R"({"boids": [30, 60], "steps": 120, "every": 20,
        "seed": 5, "width": [150, 528], "height": 387, "settings": {"SensorRange": [40, 90]}})");
    const std::size_t step = 6;  // run, seed, boids, width, height, SensorRange
    ASSERT_EQ(SplitFields(Header(sweep))[step], "step");
    for (const std::int64_t run : {1, 3, 6}) {
        SCOPED_TRACE(run);
        const std::string block = RunBlock(sweep, run);
        const std::vector<std::string> first = SplitFields(Lines(block).front());
        std::ostringstream series;
        std::ostringstream err;
        ASSERT_EQ(RunHeadless({"--boids", first[2], "--seed", first[1], "--width", first[3],
                               "--height", first[4], "--set", "SensorRange=" + first[5], "--steps",
                               "120", "--every", "20", "--series", "-"},
                              series, err),
                  ExitSuccess)
            << err.str();
        std::string fromSeries;
        for (const std::string& line : Lines(series.str())) {
            std::vector<std::string> fields = SplitFields(line);
            if (fields.front() == "step") {
                continue;
            }
            fields.erase(fields.begin() + 1);  // boids
            for (std::size_t i = 0; i < fields.size(); ++i) {
                fromSeries += fields[i] + (i + 1 < fields.size() ? "," : "\n");
            }
        }
        EXPECT_EQ(MeasuredPart(block, step), fromSeries);
    }
    // Width 528 and height 387 are the program's own area: the same rows as a sweep that
    // does not name them.
    const TSweep plain = ParseSweep(R"({"boids": 30, "steps": 120, "every": 20, "seed": 5,
                       "settings": {"SensorRange": [40, 90]}})");
    EXPECT_EQ(MeasuredPart(RunBlock(sweep, 3), step), MeasuredPart(RunBlock(plain, 1), 4));
}

// The obstacles of a set are in the run's flock, after the settings, as a scenario makes
// them; the flock without them is the plain one.
TEST(SweepAreaTest, ARunWithAnObstacleSetIsTheFlockWithThoseObstacles) {
    const TSweep sweep = ParseSweep(R"({"boids": 80, "steps": 60, "every": 10, "seed": 3,
        "obstacles": [[], [{"X": 264, "Y": 193, "Radius": 60}, {"X": 40, "Y": 40, "Radius": 30,
        "Visible": false}]]})");
    const std::size_t step = 4;  // run, seed, boids, obstacles
    const auto inProcess = [&](const std::vector<TScenarioObstacle>& obstacles) {
        TFlockSetup setup;
        setup.Count = 80;
        setup.Seed = 3;
        setup.Obstacles = obstacles;
        std::string rows;
        TSeriesRecorder recorder(10, 60, std::nullopt,
                                 [&](std::int64_t at, const TFlockMeasures& measures) {
                                     rows += std::to_string(at) + ',';
                                     AppendMeasureFields(rows, measures);
                                     rows += '\n';
                                 });
        (void)RunFlock(setup, 60, std::ref(recorder));
        return rows;
    };
    const std::string without = MeasuredPart(RunBlock(sweep, 0), step);
    const std::string with = MeasuredPart(RunBlock(sweep, 1), step);
    EXPECT_EQ(without, inProcess({}));
    EXPECT_EQ(with, inProcess(sweep.ObstacleSets[1]));
    EXPECT_NE(with, without);
    // The visible obstacle of 60 pixels in the middle of the area turns boids away: the last
    // column, avoiding, is above 0 in some row of run 1 and 0 in every row of run 0.
    const auto avoided = [](const std::string& rows) {
        std::istringstream in(rows);
        bool any = false;
        for (std::string line; std::getline(in, line);) {
            any = any || SplitFields(line).back() != "0";
        }
        return any;
    };
    EXPECT_FALSE(avoided(without));
    EXPECT_TRUE(avoided(with));
}

// A table with the new columns reads back for --resume: the step and the measures are found
// after them, and a cut table is completed to the whole one.
TEST(SweepAreaTest, ATableWithTheAreaColumnsResumes) {
    const TSweep sweep = ParseSweep(R"({"boids": 6, "steps": 4, "every": 2, "width": [90, 120],
        "height": 80, "obstacles": [[], [{"X": 40, "Y": 40}]]})");
    std::string table;
    AppendSweepHeader(table, sweep);
    for (std::int64_t run = 0; run < CountRuns(sweep); ++run) {
        table += RunBlock(sweep, run);
    }
    const TTableContents whole = ReadTable(sweep, table, "t.csv");
    EXPECT_EQ(whole.Done, std::vector<bool>(4, true));
    EXPECT_EQ(whole.KeepLength, table.size());
    // Two runs and a half: the first two are kept, the rest run again.
    const std::size_t rows = Header(sweep).size();
    std::size_t cut = rows;
    for (int line = 0; line < 7; ++line) {
        cut = table.find("\r\n", cut) + 2;
    }
    const TTableContents part = ReadTable(sweep, table.substr(0, cut), "t.csv");
    EXPECT_EQ(part.Done, (std::vector<bool>{true, true, false, false}));
    // A row whose width is not its run's is refused.
    std::string damaged = table;
    const std::size_t at = damaged.find(",90,80,0,", rows);
    damaged.replace(at, 9, ",91,80,0,");
    EXPECT_THROW((void)ReadTable(sweep, damaged, "t.csv"), EMeasureInput);
}

}  // namespace
}  // namespace boids
