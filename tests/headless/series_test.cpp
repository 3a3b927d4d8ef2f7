/*
 * Runs the headless command line in a temporary folder and checks the CSV table that --series
 * writes, along with options that shape a run, such as --every, --seed and --set. Headless returns
 * the exit code and the text of both output streams; Lines and Field take the table apart. Results
 * are set against one another (series against summary, file against standard output, a scenario's
 * row against a measure made here), so no measured numbers are stored. The last test gives bad
 * options and expects a set message and no file.
 */
#include "headless/series.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "agents/movable.h"
#include "engine/flockmeasures.h"
#include "headless/commandline.h"
#include "platform/list.h"
#include "platform/random.h"
#include "support/headlessrun.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

using TResult = test::THeadlessResult;
using test::Headless;

using test::ReadFile;
using test::WriteFile;

// Splits at the CRLF that must end every row, the last one included, and drops the line ends. Text
// after the last CRLF fails the check, and the break then keeps `end + 2` from wrapping round to 1
// and sending the loop back to the start.
std::vector<std::string> Lines(const std::string& csv) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < csv.size()) {
        const std::size_t end = csv.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a row without its line end";
        if (end == std::string::npos) {
            break;
        }
        lines.push_back(csv.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Reads on from field 0 up to `index` and returns the last one read. The index must lie within the
// line: once the stream is at its end, getline leaves the string as it was, and the line's last
// field would come back again.
std::string Field(const std::string& line, int index) {
    std::istringstream fields(line);
    std::string field;
    for (int i = 0; i <= index; ++i) {
        std::getline(fields, field, ',');
    }
    return field;
}

using SeriesTest = test::TTempFolderTest;

// With 7 steps and a row every 3, rows fall at 0, 3 and 6, and step 7 gets one as the last step: 4
// rows and the header make 5 lines.
TEST_F(SeriesTest, RowsAtStepZeroEveryMStepsAndAfterTheLast) {
    const std::string csv = Path("s.csv");
    const TResult run =
        Headless({"--boids", "30", "--steps", "7", "--series", csv, "--every", "3"});
    ASSERT_EQ(run.Code, ExitSuccess) << run.Err;
    const std::vector<std::string> lines = Lines(ReadFile(csv));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "step,boids,polarisation,milling,state,mean_speed,nearest_neighbour,groups,"
              "largest_group,faster,slower,avoiding");
    const char* steps[] = {"0", "3", "6", "7"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Field(lines[i + 1], 0), steps[i]);
        EXPECT_EQ(Field(lines[i + 1], 1), "30");
    }
    // The series and the summary measure the same flock.
    const std::string summary = run.Out.substr(run.Out.find("polarisation=") + 13);
    // The 13 skipped above is the length of "polarisation=", and the value runs to the next space.
    // Both texts are read as doubles, so they may be written differently but must give the same
    // number.
    EXPECT_EQ(std::stod(Field(lines[4], 2)), std::stod(summary.substr(0, summary.find(' '))));

    // Steps a multiple of M: the last row is not written twice; to standard output, the
    // summary is left out.
    const TResult out =
        Headless({"--boids", "30", "--steps", "6", "--series", "-", "--every", "3"});
    ASSERT_EQ(out.Code, ExitSuccess) << out.Err;
    const std::vector<std::string> printed = Lines(out.Out);
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0], lines[0]);
    EXPECT_EQ(Field(printed[3], 0), "6");
    EXPECT_EQ(printed[3], lines[3]);  // the same flock as the file's at step 6
}

TEST_F(SeriesTest, NewOptionsAtTheirDefaultsChangeNothing) {
    const std::vector<std::string> plain = {"--boids", "40", "--steps", "60"};
    // Runs the plain flock with extra options and keeps only the output before moves_per_second=,
    // so that figure and what follows it take no part in the comparisons.
    const auto summary = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = plain;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const TResult run = Headless(arguments);
        EXPECT_EQ(run.Code, ExitSuccess) << run.Err;
        return run.Out.substr(0, run.Out.find(" moves_per_second="));
    };
    const std::string expected = summary({});
    // Sets that restate defaults or only ask for a series. The series measures the flock while it
    // runs, so the last two show that measuring does not disturb it.
    const std::vector<std::vector<std::string>> same = {
        {"--seed", std::to_string(TRandom::DefaultSeed)},
        {"--width", "528", "--height", "387"},
        {"--set", "MaxSpeed=6", "--set", "TooCloseInner=17", "--set", "TurnRate=0.05"},
        {"--series", Path("x.csv"), "--every", "7"},
        {"--series", Path("y.csv"), "--link-distance", "3"},
    };
    for (const auto& extra : same) {
        SCOPED_TRACE(extra[0]);
        EXPECT_EQ(summary(extra), expected);
    }
    // 18446744073709551615 is 2^64 - 1, the largest seed taken. The loop below knows the last
    // entry by its position alone and expects it to equal the defaults, so a new entry that should
    // differ belongs before it.
    const std::vector<std::vector<std::string>> different = {
        {"--seed", "0"},
        {"--seed", "18446744073709551615"},
        {"--width", "300"},
        {"--height", "200"},
        {"--set", "MaxSpeed=3"},
        {"--set", "SensorRange=61"},
        {"--set", "TurnRate=0.02", "--set", "TurnRate=0.05"},  // the later one wins: same
    };
    for (std::size_t i = 0; i < different.size(); ++i) {
        SCOPED_TRACE(different[i][0] + " " + different[i][1]);
        if (i + 1 == different.size()) {
            EXPECT_EQ(summary(different[i]), expected);
        } else {
            EXPECT_NE(summary(different[i]), expected);
        }
    }
    // One seed gives one flock.
    EXPECT_EQ(summary({"--seed", "12345"}), summary({"--seed", "12345"}));
}

TEST_F(SeriesTest, AScenarioSeriesMeasuresTheBoidsItsOutputHolds) {
    TRandom random;
    const std::string in = Path("in.json");
    WriteFile(in, R"({"width": 200, "height": 150, "settings": {"SensorRange": 45},
        "boids": [{"X": 10, "Y": 10}, {"X": 20, "Y": 12}, {"X": 195, "Y": 140},
                  {"X": 100, "Y": 75}, {"X": 104, "Y": 77, "Heading": 0}],
        "obstacles": [{"X": 100, "Y": 60, "Radius": 10}]})");
    const std::string out = Path("out.json");
    const std::string csv = Path("s.csv");
    const TResult run = Headless({"--scenario", in, "--steps", "25", "--out", out, "--series", csv,
                                  "--every", "10", "--seed", "99"});
    ASSERT_EQ(run.Code, ExitSuccess) << run.Err;
    const std::vector<std::string> lines = Lines(ReadFile(csv));
    ASSERT_EQ(lines.size(), 5u);  // header, 0, 10, 20, 25

    // Rebuild the last step's boids from the output (17 digits read back exactly) and measure
    // them as the series does: on the scenario's area, linked within its SensorRange.
    const auto json = nlohmann::json::parse(ReadFile(out));
    // The constructor draws values from `random`, but X, Y, Speed and Heading are overwritten
    // here, so the seed of `random` has no bearing on the result.
    TObjectList<TMovable> boids;
    for (const auto& b : json["boids"]) {
        auto movable = std::make_unique<TMovable>(nullptr, random);
        movable->X = b["X"].get<double>();
        movable->Y = b["Y"].get<double>();
        movable->Speed = b["Speed"].get<double>();
        movable->Heading = b["Heading"].get<double>();
        movable->Color = b["Color"].get<TColor>();
        boids.Add(std::move(movable));
    }
    TFlockMeter meter;
    std::string expected;
    AppendSeriesRow(expected, 25, meter.Measure(boids, 200, 150, 45));
    // AppendSeriesRow ends its row with the CRLF that Lines took off, so it is put back. The rows
    // are compared as text: the measures must agree to the last printed digit.
    EXPECT_EQ(lines[4] + "\r\n", expected);

    // The seed reaches the scenario's random parts (Speed, Heading and places not given).
    const TResult other = Headless({"--scenario", in, "--steps", "25", "--out", Path("o2.json")});
    ASSERT_EQ(other.Code, ExitSuccess) << other.Err;
    // Without --seed this run takes the default seed, not 99. No boid in the scenario has a Speed
    // and only one has a Heading, so the drawn values differ, and the outputs with them.
    EXPECT_NE(ReadFile(Path("o2.json")), ReadFile(out));
}

struct TBadOption {
    std::vector<std::string> Arguments;
    std::string Message;
};

TEST_F(SeriesTest, RefusesBadMeasuringOptionsWithOneLineAndExitCode2) {
    const std::string csv = Path("s.csv");
    // A number must be read to its last character, so '4,5' and '6 ' are refused, and
    // 18446744073709551616 is one above the largest seed. The in.json cases name a file this test
    // never writes: options are judged before the scenario is opened, or the message would be
    // about the file.
    const TBadOption cases[] = {
        {{"--boids", "5", "--steps", "1", "--series", csv, "--every", "0"},
         "--every: expected a whole number from 1 to 2147483647, got '0'"},
        {{"--boids", "5", "--steps", "1", "--every", "2"},
         "--every goes with --series FILE.csv, --trajectory FILE.csv or --video FILE.mp4"},
        {{"--boids", "5", "--steps", "1", "--link-distance", "4"},
         "--link-distance goes with --series FILE.csv"},
        {{"--boids", "5", "--steps", "1", "--series", csv, "--link-distance", "-1"},
         "--link-distance: expected a number of at least 0, got '-1'"},
        {{"--boids", "5", "--steps", "1", "--series", csv, "--link-distance", "4,5"},
         "--link-distance: expected a number, got '4,5'"},
        {{"--boids", "5", "--steps", "1", "--seed", "-1"},
         "--seed: expected a whole number from 0 to 18446744073709551615, got '-1'"},
        {{"--boids", "5", "--steps", "1", "--seed", "18446744073709551616"},
         "--seed: expected a whole number from 0 to 18446744073709551615, got "
         "'18446744073709551616'"},
        {{"--boids", "5", "--steps", "1", "--seed", "1", "--seed", "2"},
         "--seed is given more than once"},
        {{"--boids", "5", "--steps", "1", "--set", "MaxSpeed"},
         "--set: expected Name=Value, got 'MaxSpeed'"},
        {{"--boids", "5", "--steps", "1", "--set", "maxspeed=3"},
         "--set: unknown setting 'maxspeed' (one of MaxSpeed, SpeedChange, SensorRange, "
         "LineLength, OptimalDistance, StayInCenter, TooClose, TooCloseInner, TurnRate)"},
        {{"--boids", "5", "--steps", "1", "--set", "MaxSpeed="},
         "--set MaxSpeed: expected a number, got ''"},
        {{"--boids", "5", "--steps", "1", "--set", "MaxSpeed=inf"},
         "--set MaxSpeed: expected a number, got 'inf'"},
        {{"--boids", "5", "--steps", "1", "--set", "MaxSpeed=6 "},
         "--set MaxSpeed: expected a number, got '6 '"},
        {{"--boids", "5", "--steps", "1", "--set", "MaxSpeed=2e12"},
         "--set MaxSpeed: 2e12 is larger than 1e12 in size"},
        {{"--scenario", "in.json", "--steps", "1", "--out", "o.json", "--set", "MaxSpeed=2"},
         "--set, --width and --height go with --boids; a scenario has its own"},
        {{"--scenario", "in.json", "--steps", "1", "--out", "o.json", "--width", "20"},
         "--set, --width and --height go with --boids; a scenario has its own"},
        {{"--boids", "5", "--steps", "1", "--height", "16385"},
         "--height: expected a whole number from 0 to 16384, got '16385'"},
        {{"--boids", "5", "--steps", "1", "--width", "0", "--png", Path("f.png")},
         "--png: the bitmap is 0 x 387 pixels, a PNG needs at least 1 x 1"},
        {{"--scenario", "in.json", "--steps", "1", "--out", "o.json", "--series", "o.json"},
         "--series names the same file as another output"},
        {{"--boids", "5", "--steps", "1", "--series", ""}, "an output file name is empty"},
        {{"--boids", "5", "--steps", "1", "--series", Path("no/such/folder.csv")},
         "--series " + Path("no/such/folder.csv") + ": cannot write: its folder does not exist"},
        {{"--boids", "5", "--steps", "1", "--jobs", "2"},
         "--jobs, --resume, --merge, --count, --header and --run go with --sweep"},
        {{"--boids", "5", "--steps", "1", "--resume"},
         "--jobs, --resume, --merge, --count, --header and --run go with --sweep"},
    };
    for (const TBadOption& bad : cases) {
        SCOPED_TRACE(bad.Message);
        const TResult run = Headless(bad.Arguments);
        EXPECT_EQ(run.Code, ExitBadInput);
        EXPECT_EQ(run.Err, "boids-headless: " + bad.Message + "\n");
        EXPECT_EQ(run.Out, "");
        // A refusal has to come before the output file is created. A file left by one case would
        // also fail the cases after it.
        EXPECT_FALSE(std::filesystem::exists(csv));
    }
}

}  // namespace
}  // namespace boids
