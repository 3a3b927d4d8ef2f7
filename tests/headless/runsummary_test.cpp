/*
 * Checks the two reductions of a sweep table: SummarizeRuns turns the rows of each run into one
 * row, and AggregateRuns turns the runs that share their parameters into one row per cell. Both
 * take a parsed table and return CSV text, so the tests pass each result through ParseCsv again
 * before they look up fields or hand it to the next stage. The name given with a table appears in
 * the error messages. Expected values are worked by hand from small tables, and one test feeds in
 * rows made by the sweep runner itself.
 */
#include "headless/runsummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "headless/series.h"
#include "headless/sweep.h"

namespace boids {
namespace {

constexpr double Pi = std::numbers::pi;

// A small sweep table worked by hand: two runs of one cell and one of another. The values
// are chosen so that the means and deviations are exact in binary.
constexpr const char* Table =
    "run,seed,boids,TurnRate,step,polarisation,milling,state,mean_speed,groups\r\n"
    "0,1,10,0.05,0,0.125,0.5,swarm,0.5,3\r\n"
    "0,1,10,0.05,10,0.5,0.25,polarised,0.5,1\r\n"
    "0,1,10,0.05,20,0.75,0.25,transition,0.5,1\r\n"
    "0,1,10,0.05,30,1,0.25,polarised,,1\r\n"
    "1,2,10,0.05,0,0.25,0.5,swarm,0.5,2\r\n"
    "1,2,10,0.05,10,0.25,0.75,milling,0.75,2\r\n"
    "1,2,10,0.05,20,0.25,0.25,swarm,0.25,2\r\n"
    "2,1,10,0.5,0,0,0,swarm,1,4\r\n"
    "2,1,10,0.5,10,0.5,0,swarm,1,4\r\n";

// Starting at step 10 drops the first row of each run. Deviations divide by n - 1: run 1 has
// milling 0.75 and 0.25, so the squares sum to 0.125, which over 1 gives the root 0.35355. Drift
// is the last value minus the first, here 0.25 - 0.75 = -0.5.
TEST(RunSummaryTest, SummarisesEachRunFromTheFirstStepOn) {
    const std::string runs = SummarizeRuns(ParseCsv(Table, "t.csv"), "t.csv", 10);
    EXPECT_EQ(runs,
              "run,seed,boids,TurnRate,rows,polarisation_mean,polarisation_sd,milling_mean,"
              "milling_sd,mean_speed_mean,mean_speed_sd,groups_mean,groups_sd,state_polarised,"
              "state_milling,state_swarm,state_transition,state,polarisation_drift,"
              "milling_drift\r\n"
              // steps 10, 20, 30: polarisation 0.5, 0.75, 1 (sd 0.25, drift 1 - 0.5); an empty
              // mean speed is left out of its mean; two of three rows polarised
              "0,1,10,0.05,3,0.75,0.25,0.25,0,0.5,0,1,0,0.6666666666666666,0,0,"
              "0.3333333333333333,polarised,0.5,0\r\n"
              // milling and swarm tie: the first of polarised, milling, swarm, transition wins
              "1,2,10,0.05,2,0.25,0,0.5,0.3535533905932738,0.5,0.3535533905932738,2,0,0,0.5,"
              "0.5,0,milling,0,-0.5\r\n"
              // one row: no deviation, no drift
              "2,1,10,0.5,1,0.5,,0,,1,,4,,0,0,1,0,swarm,,\r\n");
}

TEST(RunSummaryTest, StepZeroOnAndAStartPastEveryRow) {
    const std::string all = SummarizeRuns(ParseCsv(Table, "t.csv"), "t.csv", 0);
    const TCsvTable table = ParseCsv(all, "runs.csv");
    ASSERT_EQ(table.Rows.size(), 3u);
    EXPECT_EQ(table.Rows[0][ColumnIndex(table, "rows", "")], "4");
    // With step 0 included the mean is (0.125 + 0.5 + 0.75 + 1) / 4 = 0.59375.
    EXPECT_EQ(table.Rows[0][ColumnIndex(table, "polarisation_mean", "")], "0.59375");

    // The last step in the table is 30. A run with no row left keeps its line with a count of 0
    // and empty fields, so it does not vanish from the summaries and no mean is taken of nothing.
    const TCsvTable none = ParseCsv(SummarizeRuns(ParseCsv(Table, "t"), "t", 1000), "runs.csv");
    ASSERT_EQ(none.Rows.size(), 3u);
    EXPECT_EQ(none.Rows[0][ColumnIndex(none, "rows", "")], "0");
    EXPECT_EQ(none.Rows[0][ColumnIndex(none, "polarisation_mean", "")], "");
    EXPECT_EQ(none.Rows[0][ColumnIndex(none, "state", "")], "");
}

TEST(RunSummaryTest, AggregatesTheRunsOfEachCell) {
    const std::string runs = SummarizeRuns(ParseCsv(Table, "t.csv"), "t.csv", 10);
    const std::string cells = AggregateRuns(ParseCsv(runs, "runs.csv"), "runs.csv");
    const TCsvTable table = ParseCsv(cells, "cells.csv");
    // The 3 are boids, TurnRate and runs. The four measures polarisation, milling, mean_speed and
    // groups have a mean, a deviation and an interval each, and the last 4 are the shares of the
    // states. The drifts and the count of rows are not carried over.
    ASSERT_EQ(table.Columns.size(), 3u + 4u * 3u + 4u);
    EXPECT_EQ(table.Columns[0], "boids");
    EXPECT_EQ(table.Columns[2], "runs");
    EXPECT_EQ(table.Columns[3], "polarisation_mean");
    EXPECT_EQ(table.Columns[5], "polarisation_ci95");
    ASSERT_EQ(table.Rows.size(), 2u);

    // Runs 0 and 1 agree in boids and TurnRate and form this cell; run 2 differs in TurnRate and
    // is alone in the next.
    const auto& cell = table.Rows[0];
    EXPECT_EQ(cell[0], "10");
    EXPECT_EQ(cell[1], "0.05");
    EXPECT_EQ(cell[2], "2");
    // the runs' polarisation means 0.75 and 0.25: mean 0.5, sd sqrt(0.125), and the interval
    // t(0.975; 1) = tan(0.475 pi) times sd / sqrt(2) = 0.25
    EXPECT_EQ(cell[3], "0.5");
    EXPECT_DOUBLE_EQ(std::stod(cell[4]), std::sqrt(0.125));
    // The quantile is about 12.706, which makes the half-width about 3.18. The tolerance leaves
    // room for rounding on the way to the quantile.
    EXPECT_NEAR(std::stod(cell[5]), std::tan(0.475 * Pi) * 0.25, 1e-12);
    // The share counts the runs by their one state and does not average the shares within the
    // runs. Run 0 is polarised and run 1 milling, so each gets 0.5; averaging would give 0.6667 /
    // 2 = 0.3333 for polarised and 0.25 instead of 0 for swarm.
    EXPECT_EQ(cell[ColumnIndex(table, "state_polarised", "")], "0.5");
    EXPECT_EQ(cell[ColumnIndex(table, "state_milling", "")], "0.5");
    EXPECT_EQ(cell[ColumnIndex(table, "state_swarm", "")], "0");

    const auto& single = table.Rows[1];
    EXPECT_EQ(single[1], "0.5");
    EXPECT_EQ(single[2], "1");
    EXPECT_EQ(single[3], "0.5");
    EXPECT_EQ(single[4], "");  // below 2 runs: no deviation, no interval
    EXPECT_EQ(single[5], "");
    EXPECT_EQ(single[ColumnIndex(table, "state_swarm", "")], "1");
}

// Only boids is a parameter here, so the four runs make one cell, with its fields in the order
// boids, runs, mean, deviation, interval.
TEST(RunSummaryTest, TheIntervalUsesStudentsQuantileForTheRunsOfTheCell) {
    const char* runs =
        "run,seed,boids,rows,polarisation_mean,state\r\n"
        "0,1,5,3,1,swarm\r\n"
        "1,2,5,3,2,swarm\r\n"
        "2,3,5,3,3,swarm\r\n"
        "3,4,5,3,,\r\n";  // an empty mean counts as a run but not as a value
    const TCsvTable cells = ParseCsv(AggregateRuns(ParseCsv(runs, "r"), "r"), "c");
    ASSERT_EQ(cells.Rows.size(), 1u);
    EXPECT_EQ(cells.Rows[0][1], "4");
    EXPECT_EQ(cells.Rows[0][2], "2");
    EXPECT_EQ(cells.Rows[0][3], "1");
    // sd 1, n 3; with 2 degrees of freedom t(p) = (2p - 1) / sqrt(2 p (1 - p))
    const double t = 0.95 / std::sqrt(2.0 * 0.975 * 0.025);
    // The quantile is about 4.303 and the half-width about 2.484. Taking n as 4, the number of
    // runs, would give another quantile and another root.
    EXPECT_NEAR(std::stod(cells.Rows[0][4]), t / std::sqrt(3.0), 1e-12);
    // Three of four runs are swarm: the run with an empty state stays in the divisor.
    EXPECT_EQ(cells.Rows[0][ColumnIndex(cells, "state_swarm", "")], "0.75");
}

// A table is refused as a whole at its first bad line. Within a run the steps must rise strictly
// and the seed and parameters stay the same, and the rows of a run must stand together.
TEST(RunSummaryTest, DamagedTablesAreRefusedWithTheirLine) {
    const std::string header = "run,seed,boids,step,polarisation,milling,state,mean_speed\r\n";
    struct TCase {
        const char* Rows;
        const char* Message;
    } cases[] = {
        {"0,1,5,0,0.5,0.5,swarm\r\n", "t.csv: line 2: 7 fields where the header has 8"},
        {"0,1,5,0,0.5,0.5,swarm,0.5,1\r\n", "t.csv: line 2: 9 fields where the header has 8"},
        {"0,1,5,0,garbage,0.5,swarm,0.5\r\n",
         "t.csv: line 2: 'garbage' in column polarisation is not a number"},
        {"0,1,5,0,nan,0.5,swarm,0.5\r\n",
         "t.csv: line 2: 'nan' in column polarisation is not a number"},
        {"0,1,5,0,0.5,0.5,flying,0.5\r\n", "t.csv: line 2: 'flying' is not a state"},
        {"x,1,5,0,0.5,0.5,swarm,0.5\r\n", "t.csv: line 2: 'x' in column run is not a whole number"},
        {"0,1,5,5,0.5,0.5,swarm,0.5\r\n0,1,5,5,0.5,0.5,swarm,0.5\r\n",
         "t.csv: line 3: step 5 after step 5 of the same run"},
        {"0,1,5,0,0.5,0.5,swarm,0.5\r\n0,1,6,5,0.5,0.5,swarm,0.5\r\n",
         "t.csv: line 3: the seed or a parameter of run 0 changed"},
        {"0,1,5,0,0.5,0.5,swarm,0.5\r\n1,2,5,0,0.5,0.5,swarm,0.5\r\n0,1,5,5,0.5,0.5,swarm,0.5\r\n",
         "t.csv: line 4: run 0 again (its rows began at line 2)"},
        {"0,1,5,0,\"0.5,0.5,swarm,0.5\r\n", "t.csv: line 2: a quoted field is not closed"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Rows);
        try {
            (void)SummarizeRuns(ParseCsv(header + c.Rows, "t.csv"), "t.csv", 0);
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the other cases.
            ADD_FAILURE() << "accepted";
        } catch (const EMeasureInput& error) {
            EXPECT_EQ(std::string(error.what()), c.Message);
        }
    }
    // These three fix the type of the error but not its words, and leave open whether the parser
    // or the reduction throws it.
    EXPECT_THROW((void)SummarizeRuns(ParseCsv("", "t.csv"), "t.csv", 0), EMeasureInput);
    EXPECT_THROW((void)SummarizeRuns(ParseCsv("seed,run,step,state\r\n", "t"), "t", 0),
                 EMeasureInput);
    EXPECT_THROW((void)AggregateRuns(ParseCsv(header, "t"), "t"), EMeasureInput);  // no rows column
}

TEST(RunSummaryTest, ASweepTableOfTheRunnerSummarisesRunByRun) {
    // Two turn rates with three repetitions each make 6 runs, and "every": 2 records steps 0, 2,
    // 4, 6 and 8.
    const TSweep sweep = ParseSweep(R"({"boids": 12, "steps": 8, "every": 2, "repetitions": 3,
        "settings": {"TurnRate": [0.02, 0.05]}})");
    std::string table;
    AppendSweepHeader(table, sweep);
    for (std::int64_t run = 0; run < CountRuns(sweep); ++run) {
        // The blocks bring rows without a header, so the header is written once, before the loop.
        table += RunBlock(sweep, run);
    }
    const TCsvTable runs = ParseCsv(SummarizeRuns(ParseCsv(table, "t"), "t", 4), "runs");
    ASSERT_EQ(runs.Rows.size(), 6u);
    for (std::size_t r = 0; r < runs.Rows.size(); ++r) {
        EXPECT_EQ(runs.Rows[r][0], std::to_string(r));
        EXPECT_EQ(runs.Rows[r][ColumnIndex(runs, "rows", "")], "3");  // steps 4, 6, 8
    }
    const TCsvTable cells = ParseCsv(AggregateRuns(runs, "runs"), "cells");
    ASSERT_EQ(cells.Rows.size(), 2u);
    EXPECT_EQ(cells.Rows[0][ColumnIndex(cells, "TurnRate", "")], "0.02");
    EXPECT_EQ(cells.Rows[0][ColumnIndex(cells, "runs", "")], "3");
    // Three runs are enough for an interval; an empty field would mean that fewer than two values
    // had come through.
    EXPECT_FALSE(cells.Rows[0][ColumnIndex(cells, "polarisation_ci95", "")].empty());
}

// The quotes have to survive two rounds of writing and reading. If the label split at its comma,
// the fields after it would move by one and the row would no longer fit its header.
TEST(RunSummaryTest, AQuotedParameterStaysOneFieldAndARunTwiceIsRefused) {
    // A parameter that holds a comma (a table from elsewhere) is written quoted, as it was read.
    const char* quoted =
        "run,seed,label,step,polarisation,state\r\n"
        "0,1,\"a,b\",0,0.5,swarm\r\n"
        "1,2,\"a,b\",0,0.25,swarm\r\n";
    const std::string runs = SummarizeRuns(ParseCsv(quoted, "q"), "q", 0);
    EXPECT_EQ(ParseCsv(runs, "runs").Rows.at(0).at(2), "a,b");
    const TCsvTable cells = ParseCsv(AggregateRuns(ParseCsv(runs, "runs"), "runs"), "cells");
    ASSERT_EQ(cells.Rows.size(), 1u);
    EXPECT_EQ(cells.Rows[0][0], "a,b");
    EXPECT_EQ(cells.Rows[0][1], "2");
    // The mean of 0.5 and 0.25; both runs carry the same label and so share the cell.
    EXPECT_EQ(cells.Rows[0][2], "0.375");

    // Two files of summaries joined: the run that stands twice would count twice in its cell.
    const std::string header = runs.substr(0, runs.find("\r\n") + 2);
    const std::string twice = runs + runs.substr(header.size());
    try {
        (void)AggregateRuns(ParseCsv(twice, "r.csv"), "r.csv");
        ADD_FAILURE() << "accepted";
    } catch (const EMeasureInput& error) {
        EXPECT_EQ(std::string(error.what()), "r.csv: line 4: run 0 again (first at line 2)");
    }
}

}  // namespace
}  // namespace boids
