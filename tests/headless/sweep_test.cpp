/*
 * Checks sweeps: a JSON file that spans runs over flock sizes, settings and repetitions, and the
 * CSV table with a block of rows for each run. RunBlock makes one run's rows in this process, and
 * the tests join such blocks into the table they expect from RunSweep, --run, --merge and
 * --resume. Tables are compared byte for byte, so run order, line ends and digits all count.
 * SweepTest holds the parsed sweep; SweepMergeTest adds the blocks and a folder to merge from.
 * RunBlock's own rows are checked against a plain --series run.
 */
#include "headless/sweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "headless/commandline.h"
#include "headless/series.h"
#include "headless/sweepmerge.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

using test::ReadFile;
using test::WriteFile;

// Splits at commas, with no quoting. An empty last field is lost, an empty line gives no fields,
// and a '\r' still on the line stays in the last field, so callers cut the line before it or carry
// it along on both sides of a comparison.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// Small runs, so that a whole sweep takes a fraction of a second.
constexpr const char* SmallSweep = R"({
    "boids": [12, 20], "steps": 9, "every": 4, "repetitions": 2, "seed": 41,
    "settings": {"TurnRate": [0.02, 0.05], "MaxSpeed": 6, "SensorRange": {"from": 30, "to": 50, "by": 20}}
})";

// Holds SmallSweep parsed, for direct calls. Tests that go through RunHeadless need the same text
// in a file, so that both ways describe the same 16 runs: 2 flock sizes x 2 SensorRange x 2
// TurnRate x 2 repetitions, with MaxSpeed fixed.
class SweepTest : public test::TTempFolderTest {
protected:
    void SetUp() override {
        TTempFolderTest::SetUp();
        m_sweep = ParseSweep(SmallSweep);
    }

    // The whole table, each run's rows made in this process.
    [[nodiscard]] std::string ExpectedTable() const {
        // The header once, then the blocks in run order: the reference for what RunSweep, --merge
        // and --resume must write.
        std::string table;
        AppendSweepHeader(table, m_sweep);
        for (std::int64_t run = 0; run < CountRuns(m_sweep); ++run) {
            table += RunBlock(m_sweep, run);
        }
        return table;
    }

    TSweep m_sweep;
};

// The nested loops go from the slowest axis to the fastest while `run` counts up by one. Settings
// nest in the settings' own order, although SmallSweep names TurnRate first. Tables already
// written depend on this numbering: --resume and --merge find a run by its number and refuse rows
// whose seed, boids or settings do not belong to it.
TEST_F(SweepTest, RunsAreNumberedWithTheRepetitionFastestAndTheBoidsSlowest) {
    ASSERT_EQ(CountRuns(m_sweep), 2 * 2 * 2 * 1 * 2);
    std::int64_t run = 0;
    for (const int boids : {12, 20}) {
        for (const double maxSpeed : {6.0}) {
            for (const double sensorRange : {30.0, 50.0}) {
                for (const double turnRate : {0.02, 0.05}) {
                    for (std::uint64_t repetition = 0; repetition < 2; ++repetition) {
                        SCOPED_TRACE(run);
                        const TSweepRun r = DescribeRun(m_sweep, run);
                        EXPECT_EQ(r.Run, run);
                        EXPECT_EQ(r.Seed, 41 + repetition);
                        EXPECT_EQ(r.Boids, boids);
                        EXPECT_EQ(r.Settings.At("MaxSpeed"), maxSpeed);
                        EXPECT_EQ(r.Settings.At("SensorRange"), sensorRange);
                        EXPECT_EQ(r.Settings.At("TurnRate"), turnRate);
                        // A setting the sweep does not name stays without a value; no default is
                        // filled in.
                        EXPECT_FALSE(r.Settings.At("TooClose").has_value());
                        ++run;
                    }
                }
            }
        }
    }
    std::string header;
    AppendSweepHeader(header, m_sweep);
    EXPECT_EQ(header,
              "run,seed,boids,MaxSpeed,SensorRange,TurnRate,step,polarisation,milling,state,"
              "mean_speed,nearest_neighbour,groups,largest_group,faster,slower,avoiding\r\n");

    // A run's block: its rows at steps 0, 4, 8 and 9, each with the run's own columns.
    const std::string block = RunBlock(m_sweep, 13);
    EXPECT_EQ(RowsPerRun(m_sweep), 4);
    std::istringstream rows(block);
    std::string row;
    std::vector<std::string> steps;
    while (std::getline(rows, row)) {
        // getline stops at '\n', so the '\r' is still the row's last character. The prefix is 19
        // characters long, which is where the step begins.
        EXPECT_EQ(row.rfind("13,42,20,6,50,0.02,", 0), 0u) << row;
        EXPECT_EQ(row.back(), '\r');
        steps.push_back(row.substr(19, row.find(',', 19) - 19));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"0", "4", "8", "9"}));

    // The seed wraps round at 2^64.
    TSweep wrapped = ParseSweep(R"({"boids": 1, "steps": 0, "repetitions": 3,
                                    "seed": 18446744073709551615})");
    EXPECT_EQ(DescribeRun(wrapped, 1).Seed, 0u);
    EXPECT_EQ(DescribeRun(wrapped, 2).Seed, 1u);
}

// Keys left out take defaults: a row at every step, one repetition, TRandom's default seed. A
// range stops at the last value not past `to`, so 1 to 2.5 by 1 gives 1 and 2. A list keeps its
// order and its repeats.
TEST_F(SweepTest, RangesListsAndDefaults) {
    const TSweep sweep = ParseSweep(R"({"boids": 5, "steps": 3,
        "settings": {"TurnRate": {"from": 0.1, "to": 0.3, "by": 0.1},
                     "TooClose": {"from": 1, "to": 2.5, "by": 1}, "StayInCenter": [3, 1, 3]}})");
    EXPECT_EQ(sweep.Every, 1);
    EXPECT_EQ(sweep.Repetitions, 1);
    EXPECT_EQ(sweep.Seed, TRandom::DefaultSeed);
    EXPECT_FALSE(sweep.LinkDistance.has_value());
    ASSERT_EQ(sweep.Settings.size(), 3u);
    EXPECT_STREQ(sweep.Settings[0].Key->Name, "StayInCenter");  // in the settings' own order
    EXPECT_EQ(sweep.Settings[0].Values, (std::vector<double>{3, 1, 3}));
    EXPECT_STREQ(sweep.Settings[1].Key->Name, "TooClose");
    EXPECT_EQ(sweep.Settings[1].Values, (std::vector<double>{1, 2}));
    // 0.1 + 2 * 0.1 is a little above 0.3 in binary and still belongs to the range.
    EXPECT_EQ(sweep.Settings[2].Values, (std::vector<double>{0.1, 0.1 + 0.1, 0.1 + 2 * 0.1}));
    // 1 flock size x 3 StayInCenter x 2 TooClose x 3 TurnRate x 1 repetition = 18; the repeated 3
    // gets runs of its own.
    EXPECT_EQ(CountRuns(sweep), 18);
}

struct TBadSweep {
    std::string Json;
    std::string Message;
};

TEST_F(SweepTest, RefusesBadSweepFilesWithOneLineAndExitCode2) {
    // Far longer than a message should be: both are expected back as 40 characters and "...". For
    // the letters the opening quote is one of the 40, hence 39 of them.
    const std::string digits(100000, '7');
    const std::string letters(100000, 'a');
    // In the control character case, {"boids":" takes columns 1 to 10 and the letters the next
    // 100000, so the bad byte is at column 100011. In the last case each axis is within its own
    // bounds, but 1000000 repetitions x 1000 MaxSpeed values x 3 TurnRate values make 3000000000
    // runs, above 2147483647.
    const TBadSweep cases[] = {
        {"", "not valid JSON: parse error at line 1, column 1"},
        // Numbers beyond a double, and input quoted in a message, are cut as keys are.
        {R"({"boids":1e400,"steps":2})", "not a finite number: number overflow parsing '1e400'"},
        {R"({"boids":)" + digits + R"(,"steps":2})",
         "not a finite number: number overflow parsing '" + digits.substr(0, 40) + "...'"},
        {R"({"boids":")" + letters + "\x01\"}",
         "not valid JSON: parse error at line 1, column 100011: syntax error while parsing value "
         "- invalid string: control character U+0001 (SOH) must be escaped to \\u0001; last "
         "read: '\"" +
             letters.substr(0, 39) + "...'"},
        {"[1]", "sweep: expected an object, got an array"},
        {R"({"steps": 1})", "sweep: boids is missing"},
        {R"({"boids": 3})", "sweep: steps is missing"},
        {R"({"boids": 3, "steps": 1, "step": 2})", "sweep: unknown key \"step\""},
        {R"({"boids": [], "steps": 1})", "boids: an empty list"},
        {R"({"boids": [3, -1], "steps": 1})",
         "boids[1]: expected a whole number from 0 to 1000000, got -1"},
        {R"({"boids": 2.5, "steps": 1})",
         "boids: expected a whole number from 0 to 1000000, got a number with a fraction or an "
         "exponent"},
        {R"({"boids": "3", "steps": 1})",
         "boids: expected a whole number from 0 to 1000000, got a string"},
        {R"({"boids": 3, "steps": 2147483648})",
         "steps: expected a whole number from 0 to 2147483647, got 2147483648"},
        {R"({"boids": 3, "steps": 1, "every": 0})",
         "every: expected a whole number from 1 to 2147483647, got 0"},
        {R"({"boids": 3, "steps": 1, "repetitions": 0})",
         "repetitions: expected a whole number from 1 to 2147483647, got 0"},
        {R"({"boids": 3, "steps": 1, "seed": -1})",
         "seed: expected a whole number from 0 to 18446744073709551615, got -1"},
        {R"({"boids": 3, "steps": 1, "link_distance": -2})",
         "link_distance: expected a number of at least 0"},
        {R"({"boids": 3, "steps": 1, "settings": [1]})",
         "settings: expected an object, got an array"},
        {R"({"boids": 3, "steps": 1, "settings": {"Speed": 1}})",
         "settings: unknown setting \"Speed\""},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": true}})",
         "settings.MaxSpeed: expected a number, a list of numbers or {\"from\", \"to\", \"by\"}, "
         "got a boolean"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": []}})",
         "settings.MaxSpeed: an empty list"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": [1, null]}})",
         "settings.MaxSpeed[1]: expected a number, got null"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": 1e13}})",
         "settings.MaxSpeed: expected a finite number of at most 1e12 in size"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": {"from": 1, "to": 2}}})",
         "settings.MaxSpeed: a range needs from, to and by"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": {"from": 1, "to": 2, "by": 0}}})",
         "settings.MaxSpeed.by: expected a number greater than 0"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": {"from": 3, "to": 2, "by": 1}}})",
         "settings.MaxSpeed: to is less than from"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": {"from": 0, "to": 1, "by": 1e-7}}})",
         "settings.MaxSpeed: more than 1000000 values"},
        {R"({"boids": 3, "steps": 1, "settings": {"MaxSpeed": {"from": 0, "to": 1, "by": 1, "step": 1}}})",
         "settings.MaxSpeed: unknown key \"step\" (a range has from, to and by)"},
        {R"({"boids": 3, "steps": 1, "repetitions": 1000000,
             "settings": {"MaxSpeed": {"from": 0, "to": 999, "by": 1}, "TurnRate": [1, 2, 3]}})",
         "sweep: more than 2147483647 runs"},
    };
    const std::string file = Path("sweep.json");
    for (const TBadSweep& bad : cases) {
        SCOPED_TRACE(bad.Json.substr(0, 80));
        WriteFile(file, bad.Json);
        for (const char* action : {"--count", "--header"}) {
            std::ostringstream out;
            std::ostringstream err;
            EXPECT_EQ(RunHeadless({"--sweep", file, action}, out, err), ExitBadInput);
            const std::string expected = "boids-headless: " + file + ": " + bad.Message;
            // Only the start is compared, so more detail may follow it. The next checks still hold
            // the message to one line, with its only line end last, and to fewer than 200
            // characters beyond the expected text, so the long inputs cannot spill into it.
            EXPECT_EQ(err.str().substr(0, expected.size()), expected);
            EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
            EXPECT_LT(err.str().size(), expected.size() + 200);
            EXPECT_EQ(out.str(), "");
        }
    }
}

TEST_F(SweepTest, RefusesBadSweepOptions) {
    const std::string file = Path("sweep.json");
    WriteFile(file, SmallSweep);
    // --sweep needs exactly one action, so none and two get the same message. SmallSweep has runs
    // 0 to 15, which makes 16 the first number refused, alone or as the end of a range. The bound
    // 2147483646 is one less than the largest number of runs, as runs count from 0. '-3' and
    // '1-+2' show that a run number takes no sign.
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--sweep", file}, "--sweep needs one of --out TABLE.csv, --count, --header, --run K"},
        {{"--sweep", file, "--count", "--header"},
         "--sweep needs one of --out TABLE.csv, --count, --header, --run K"},
        {{"--sweep", file, "--count", "--jobs", "2"},
         "--jobs and --resume go with --sweep and --out"},
        {{"--sweep", file, "--run", "0", "--resume"},
         "--jobs and --resume go with --sweep and --out"},
        {{"--sweep", file, "--out", Path("t.csv"), "--jobs", "0"},
         "--jobs: expected a whole number from 1 to 4096, got '0'"},
        {{"--sweep", file, "--out", Path("t.csv"), "--boids", "3"},
         "--sweep takes its boids, steps, seed and settings from SWEEP.json; only --out, --jobs, "
         "--resume, --merge, --count, --header and --run go with it"},
        {{"--sweep", file, "--run", "16"}, "--run 16: the sweep has 16 runs, numbered from 0"},
        {{"--sweep", file, "--run", "2-16"}, "--run 16: the sweep has 16 runs, numbered from 0"},
        {{"--sweep", file, "--run", "5-3"}, "--run 5-3: the last run is before the first"},
        {{"--sweep", file, "--run", "3-"},
         "--run: expected a run K or runs A-B, each a whole number from 0 to 2147483646, got '3-'"},
        {{"--sweep", file, "--run", "-3"},
         "--run: expected a run K or runs A-B, each a whole number from 0 to 2147483646, got '-3'"},
        {{"--sweep", file, "--run", "1-+2"},
         "--run: expected a run K or runs A-B, each a whole number from 0 to 2147483646, got "
         "'1-+2'"},
        {{"--sweep", file, "--merge", Path("b"), "--out", Path("t.csv"), "--resume"},
         "--merge goes with --sweep and --out, without --jobs and --resume"},
        {{"--sweep", file, "--merge", Path("b"), "--run", "1"},
         "--merge goes with --sweep and --out, without --jobs and --resume"},
        {{"--sweep", file, "--merge", Path("missing.csv"), "--out", Path("t.csv")},
         Path("missing.csv") + ": cannot open: No such file or directory"},
        {{"--sweep", file, "--out", Path("t.csv"), "--threads", "2"},
         "--threads goes with --sweep and --run K; a sweep's runs take one thread each"},
        {{"--sweep", Path("missing.json"), "--count"},
         Path("missing.json") + ": cannot open: No such file or directory"},
        {{"--sweep", file, "--out", Path("no/table.csv")},
         "--out " + Path("no/table.csv") + ": cannot write: its folder does not exist"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Message);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunHeadless(bad.Arguments, out, err), ExitBadInput);
        EXPECT_EQ(err.str(), "boids-headless: " + bad.Message + "\n");
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    std::ostringstream err;
    // The same file with one action is accepted, so the refusals above are not due to its
    // contents.
    EXPECT_EQ(RunHeadless({"--sweep", file, "--count"}, out, err), ExitSuccess);
    EXPECT_EQ(out.str(), "16\n");
}

TEST_F(SweepTest, ATableIsTheSameForAnyNumberOfJobs) {
    const std::string expected = ExpectedTable();
    // From one job to as many jobs as there are runs. Runs may finish in any order, so the tables
    // match only if the blocks are put in run order regardless.
    for (const int jobs : {1, 3, 16}) {
        SCOPED_TRACE(jobs);
        const std::string table = Path("t" + std::to_string(jobs) + ".csv");
        std::ostringstream err;
        RunSweep(m_sweep, table, jobs, false, false, err);
        EXPECT_EQ(ReadFile(table), expected);
        EXPECT_EQ(err.str(), "");
    }
    // --run K prints run K's block alone, as a scheduler on other machines would run it.
    const std::string file = Path("sweep.json");
    WriteFile(file, SmallSweep);
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunHeadless({"--sweep", file, "--run", "5"}, out, err), ExitSuccess);
    EXPECT_EQ(out.str(), RunBlock(m_sweep, 5));
    std::ostringstream threaded;
    EXPECT_EQ(RunHeadless({"--sweep", file, "--run", "5", "--threads", "3"}, threaded, err),
              ExitSuccess);
    EXPECT_EQ(threaded.str(), out.str());
    std::ostringstream header;
    EXPECT_EQ(RunHeadless({"--sweep", file, "--header"}, header, err), ExitSuccess);
    // The header ends with the first '\n', so --header prints it with its line end. --run prints
    // no header, which lets the output of many runs be joined under one.
    EXPECT_EQ(header.str(), expected.substr(0, expected.find('\n') + 1));
    // --run A-B prints runs A to B in run order, as many --run K would, on any threads.
    for (const char* threads : {"1", "4"}) {
        std::ostringstream range;
        EXPECT_EQ(RunHeadless({"--sweep", file, "--run", "3-9", "--threads", threads}, range, err),
                  ExitSuccess);
        std::string blocks;
        // Both ends count, so 3-9 is 7 blocks, and on 4 threads they must still come out in run
        // order.
        for (std::int64_t run = 3; run <= 9; ++run) {
            blocks += RunBlock(m_sweep, run);
        }
        EXPECT_EQ(range.str(), blocks);
    }
    std::ostringstream single;
    EXPECT_EQ(RunHeadless({"--sweep", file, "--run", "5-5"}, single, err), ExitSuccess);
    EXPECT_EQ(single.str(), out.str());
    EXPECT_EQ(err.str(), "");
}

// --merge, as a scheduler's blocks arrive: in files of one or many blocks, in any order,
// some twice, in folders beside files that are not blocks.
class SweepMergeTest : public SweepTest {
protected:
    // The base SetUp fills m_sweep, which the loop needs, so it goes first. The file holds the
    // same text, so its runs are those of m_blocks.
    void SetUp() override {
        SweepTest::SetUp();
        WriteFile(Path("sweep.json"), SmallSweep);
        for (std::int64_t run = 0; run < CountRuns(m_sweep); ++run) {
            m_blocks.push_back(RunBlock(m_sweep, run));
        }
        std::filesystem::create_directory(Path("blocks"));
    }

    // Runs --merge; the exit code, and stderr in `err`.
    int Merge(std::vector<std::string> paths, std::string& err) {
        // The output is table.csv each time, so a second call writes over the first one's table,
        // and a test can name that table among its inputs. Messages belong on stderr, hence the
        // check that stdout stays empty.
        std::vector<std::string> arguments = {"--sweep", Path("sweep.json"), "--merge"};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        arguments.push_back("--out");
        arguments.push_back(Path("table.csv"));
        std::ostringstream out;
        std::ostringstream errors;
        const int code = RunHeadless(arguments, out, errors);
        EXPECT_EQ(out.str(), "");
        err = errors.str();
        return code;
    }

    // An entry is a run's 4 rows with their line ends and no header, so entries can be joined in
    // any order to make a block file.
    std::vector<std::string> m_blocks;  // by run
};

// The merged table must not depend on how the blocks are split over files, on their order or on
// equal repeats, so it is compared with a table that RunSweep wrote and with ExpectedTable.
TEST_F(SweepMergeTest, ShuffledBlocksMakeTheTableOfJobs) {
    std::ostringstream jobsErr;
    RunSweep(m_sweep, Path("jobs.csv"), 3, false, false, jobsErr);
    std::vector<std::int64_t> order(m_blocks.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<std::int64_t>(i);
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    // Files of 1, 2, 3, ... blocks, most in the folder; one a table with its header.
    std::vector<std::string> files;
    std::string header;
    AppendSweepHeader(header, m_sweep);
    std::size_t next = 0;
    // Sizes 1 to 5 use up 15 of the 16 blocks, and a sixth file gets the last one: part0 to part5.
    // The third, part2, starts with the header. part0 and part3 lie outside the blocks folder and
    // are named to --merge one by one.
    for (std::size_t size = 1; next < order.size(); ++size) {
        std::string text = files.size() == 2 ? header : "";
        for (std::size_t i = 0; i < size && next < order.size(); ++i) {
            text += m_blocks[static_cast<std::size_t>(order[next++])];
        }
        const std::string name = (files.size() % 3 == 0 ? Path("") : Path("blocks/")) + "part" +
                                 std::to_string(files.size()) + ".csv";
        WriteFile(name, text);
        files.push_back(name);
    }
    // The same run again with the same bytes, and files a glob of *.csv leaves out.
    WriteFile(Path("blocks/again.csv"), m_blocks[4] + m_blocks[4] + m_blocks[0]);
    // This name and the next do not end in .csv, so giving the folder must not read them; their
    // text would be refused as rows. The empty .csv file does match, and must count as holding no
    // blocks.
    WriteFile(Path("blocks/0.err"), "slurmstepd: error\r\n");
    WriteFile(Path("blocks/.table.csv.tmp"), "garbage\r\n");
    WriteFile(Path("blocks/empty.csv"), "");
    std::vector<std::string> paths = {Path("blocks")};
    for (const std::string& file : files) {
        if (file.find("/blocks/") == std::string::npos) {
            paths.push_back(file);
        }
    }
    std::string err;
    EXPECT_EQ(Merge(paths, err), ExitSuccess);
    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadFile(Path("table.csv")), ReadFile(Path("jobs.csv")));
    EXPECT_EQ(ReadFile(Path("table.csv")), ExpectedTable());
    // Its description is that of the same table swept in one go, but for the file's name.
    std::string described = ReadFile(Path("jobs.csv-metadata.json"));
    // The description holds the table's name, and 8 is the length of "jobs.csv". Only the first
    // mention is replaced, so the comparison also requires that the name appears just once.
    const std::size_t name = described.find("jobs.csv");
    ASSERT_NE(name, std::string::npos);
    described.replace(name, 8, "table.csv");
    EXPECT_EQ(ReadFile(Path("table.csv-metadata.json")), described);
    // The table among its own inputs: read before it is replaced.
    EXPECT_EQ(Merge({Path("table.csv"), Path("blocks/again.csv")}, err), ExitSuccess);
    EXPECT_EQ(ReadFile(Path("table.csv")), ExpectedTable());
}

TEST_F(SweepMergeTest, MissingRunsAreNamedAndResumeRunsExactlyThose) {
    std::string some;
    // Goes from run 15 down, so the merged table has to be put back in order. Runs 3, 5, 6, 7 and
    // 15 are left out: a single run, three neighbours that the message joins to 5-7, and the last
    // run.
    for (std::int64_t run = 15; run >= 0; --run) {
        if (run != 3 && (run < 5 || run > 7) && run != 15) {
            some += m_blocks[static_cast<std::size_t>(run)];
        }
    }
    WriteFile(Path("blocks/some.csv"), some);
    std::string err;
    // Gaps give ExitFailure, not ExitBadInput: the blocks themselves are good, and the table is
    // still written with what there is, ready for a resume.
    EXPECT_EQ(Merge({Path("blocks")}, err), ExitFailure);
    EXPECT_EQ(err, "boids-headless: missing runs: 3, 5-7, 15\n");
    std::string withGaps;
    AppendSweepHeader(withGaps, m_sweep);
    for (std::size_t run = 0; run < m_blocks.size(); ++run) {
        if (run != 3 && (run < 5 || run > 7) && run != 15) {
            withGaps += m_blocks[run];
        }
    }
    EXPECT_EQ(ReadFile(Path("table.csv")), withGaps);
    // A kept block changed by hand shows that no run but the missing ones runs again.
    const std::string table = Path("table.csv");
    std::string marked = withGaps;
    // "\r\n1," first occurs where run 1 begins, as the comma rules out runs 10 to 15, so the
    // character before it ends run 0's last row. A digit takes its place, which keeps the field a
    // number that the resume accepts.
    const std::size_t mark = marked.find("\r\n1,") - 1;  // the last field of run 0's last row
    marked.replace(mark, 1, "7");
    WriteFile(table, marked);
    std::ostringstream resumeErr;
    RunSweep(m_sweep, table, 2, true, false, resumeErr);
    std::string expected = ExpectedTable();
    expected.replace(expected.find("\r\n1,") - 1, 1, "7");
    EXPECT_EQ(ReadFile(table), expected);

    EXPECT_EQ(DescribeRuns({}), "");
    std::vector<std::int64_t> everyOther;
    // 60 even numbers, with no neighbours to join into ranges. The first 50, 0 to 98, are written
    // out: 49 commas between them and one before the "..." make the 50 counted below.
    for (std::int64_t run = 0; run < 120; run += 2) {
        everyOther.push_back(run);
    }
    const std::string many = DescribeRuns(everyOther);
    EXPECT_TRUE(many.ends_with(", 96, 98, ... (60 runs in all)")) << many;
    EXPECT_EQ(std::count(many.begin(), many.end(), ','), 50);
}

TEST_F(SweepMergeTest, RefusesCutDamagedForeignAndConflictingBlocksByFileAndLine) {
    const std::string block0 = m_blocks[0];
    const std::string block1 = m_blocks[1];
    const std::size_t secondRow = block1.find('\n') + 1;
    // Takes off only the final "\r\n". All the values are there, yet the row counts as cut, since
    // without a line end a last number could have lost digits unnoticed.
    const std::string lastRowCut = block1.substr(0, block1.size() - 2);
    std::string otherValue = block1;
    otherValue.replace(otherValue.rfind(',') + 1, 1, "9");  // the last field of its last row
    // The same sweep but for the seed: its run 1 has seed 100, where m_sweep's has 42.
    const TSweep other = ParseSweep(R"({"boids": [12, 20], "steps": 9, "every": 4, "repetitions": 2,
        "seed": 99, "settings": {"TurnRate": [0.02, 0.05], "MaxSpeed": 6,
        "SensorRange": {"from": 30, "to": 50, "by": 20}}})");
    std::string otherHeader;
    AppendSweepHeader(otherHeader, ParseSweep(R"({"boids": 12, "steps": 9})"));
    // Run 1 with the state of its first row (field 9) damaged.
    std::vector<std::string> fields = SplitFields(block1.substr(0, block1.find('\r')));
    fields.at(9) = "storm";
    std::string damaged;
    for (const std::string& field : fields) {
        damaged += (damaged.empty() ? "" : ",") + field;
    }
    damaged += block1.substr(block1.find('\r'));
    const struct {
        std::string Text;
        std::string Message;
    } cases[] = {
        {block0 + block1.substr(0, secondRow) + m_blocks[2],
         "line 5: run 1 is cut short: it has 1 of its 4 rows"},
        {block0 + block1.substr(0, secondRow),
         "line 5: run 1 is cut short: it has 1 of its 4 rows"},
        {block0 + lastRowCut, "line 8: the last row is cut short (no line end)"},
        {block0 + block1.substr(secondRow),
         "line 5: a row of run 1 has step '4' where step 0 belongs"},
        {block0 + RunBlock(other, 1), "line 5: a row of run 1 has other seed, boids or settings"},
        {otherHeader + block0, "line 1: the header is not this sweep's; a table of another sweep?"},
        {"16,41,12\r\n", "line 1: a row does not begin with a run of this sweep: '16,41,12'"},
        {block0 + block0 + damaged, "line 9: a row of run 1 has 'storm' as its state"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Message);
        WriteFile(Path("blocks/a.csv"), m_blocks[3]);
        WriteFile(Path("blocks/b.csv"), bad.Text);
        std::string err;
        EXPECT_EQ(Merge({Path("blocks")}, err), ExitBadInput);
        EXPECT_EQ(err, "boids-headless: " + Path("blocks/b.csv") + ": " + bad.Message + "\n");
        EXPECT_FALSE(std::filesystem::exists(Path("table.csv")));
    }
    // The same run twice with other bytes: both places are named.
    WriteFile(Path("blocks/b.csv"), block0 + block1);
    WriteFile(Path("c.csv"), m_blocks[2] + otherValue);
    std::string err;
    EXPECT_EQ(Merge({Path("blocks"), Path("c.csv")}, err), ExitBadInput);
    EXPECT_EQ(err, "boids-headless: " + Path("c.csv") + ": line 5: run 1 differs from run 1 in " +
                       Path("blocks/b.csv") + " (line 5)\n");
    EXPECT_FALSE(std::filesystem::exists(Path("table.csv")));
}

// A sweep draws nothing; its rows must still be those of the same flock run alone, which
// draws every step.
TEST_F(SweepTest, ARunsRowsAreThoseOfTheSameFlockRunOnItsOwn) {
    // 2 flock sizes x 2 TurnRate x 2 repetitions make runs 0 to 7. Run 0 is 40 boids with seed 7
    // and TurnRate 0.03; run 5 is 4 + 0 + 1, so 70 boids with seed 8 and 0.03; run 7 differs from
    // run 5 in its TurnRate, 0.08.
    const std::string file = Path("sweep.json");
    WriteFile(file, R"({"boids": [40, 70], "steps": 150, "every": 25, "repetitions": 2,
        "seed": 7, "settings": {"TurnRate": [0.03, 0.08], "TooClose": 12}})");
    std::ostringstream header;
    std::ostringstream err;
    ASSERT_EQ(RunHeadless({"--sweep", file, "--header"}, header, err), ExitSuccess);
    const std::vector<std::string> names =
        SplitFields(header.str().substr(0, header.str().find('\r')));
    // The settings' columns lie between boids (2) and step, here TooClose (3) and TurnRate (4)
    // with step at 5. Finding step by name lets the loops below work for whatever settings the
    // sweep has.
    const auto step = std::find(names.begin(), names.end(), "step") - names.begin();
    for (const char* run : {"0", "5", "7"}) {
        SCOPED_TRACE(run);
        std::ostringstream block;
        ASSERT_EQ(RunHeadless({"--sweep", file, "--run", run}, block, err), ExitSuccess);
        const std::vector<std::string> first =
            SplitFields(block.str().substr(0, block.str().find('\r')));
        ASSERT_EQ(first.size(), names.size());
        // The command line is made from the fields of the block's first row, so the settings as
        // printed must read back to the values the sweep ran with.
        std::vector<std::string> arguments = {"--boids", first[2],  "--seed", first[1],   "--steps",
                                              "150",     "--every", "25",     "--series", "-"};
        for (std::ptrdiff_t i = 3; i < step; ++i) {
            arguments.push_back("--set");
            arguments.push_back(names[static_cast<std::size_t>(i)] + "=" +
                                first[static_cast<std::size_t>(i)]);
        }
        std::ostringstream series;
        ASSERT_EQ(RunHeadless(arguments, series, err), ExitSuccess) << err.str();
        // The sweep's rows from the step on, against the series' rows without "boids".
        std::string fromSweep;
        std::istringstream rows(block.str());
        for (std::string line; std::getline(rows, line);) {
            const std::vector<std::string> fields = SplitFields(line);
            for (auto i = static_cast<std::size_t>(step); i < fields.size(); ++i) {
                fromSweep += fields[i] + (i + 1 < fields.size() ? "," : "\n");
            }
        }
        std::string fromSeries;
        std::istringstream lines(series.str());
        std::string columns;
        std::getline(lines, columns);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields = SplitFields(line);
            // Field 1 of a series row is boids, which a sweep's row has before its step and which
            // is therefore not in fromSweep. The '\r' stays on the last field on both sides and
            // cancels out.
            fields.erase(fields.begin() + 1);
            for (std::size_t i = 0; i < fields.size(); ++i) {
                fromSeries += fields[i] + (i + 1 < fields.size() ? "," : "\n");
            }
        }
        EXPECT_EQ(fromSweep, fromSeries);
        // Steps 0, 25, ..., 150.
        EXPECT_EQ(std::count(fromSweep.begin(), fromSweep.end(), '\n'), 7);
    }
}

// Wherever the table was cut, a resume must end in the same bytes as an unbroken sweep: whole
// blocks are kept, and a run whose block is not whole is done again.
TEST_F(SweepTest, ResumeRunsOnlyWhatTheTableLacks) {
    const std::string expected = ExpectedTable();
    const std::string table = Path("t.csv");
    const std::size_t headerEnd = expected.find('\n') + 1;
    // The start of run 5's first row, which is also the end of run 4's block. The '\n' before the
    // 5 keeps run 15 from matching.
    const std::size_t sixthBlock = expected.find("\n5,", headerEnd) + 1;
    // Cut where a crash may have cut it: in the header, after it, inside a row, at the end of a
    // row inside a block, and at the end of a block.
    const std::size_t cuts[] = {0,
                                7,
                                headerEnd,
                                headerEnd + 11,
                                sixthBlock,
                                sixthBlock + 40,
                                expected.size() - 3,
                                expected.size()};
    // Cut at 0 the file is empty, and at 7 the header itself is broken; both count as a table just
    // begun, not as another sweep's. At expected.size() - 3 the line end and one character are
    // gone, so only run 15 is missing. At expected.size() nothing is left to run.
    for (const std::size_t cut : cuts) {
        SCOPED_TRACE(cut);
        WriteFile(table, expected.substr(0, cut));
        std::ostringstream err;
        RunSweep(m_sweep, table, 4, true, false, err);
        EXPECT_EQ(ReadFile(table), expected);
    }

    // Blocks in any order (as a scheduler gathers them) count as done and are kept as they
    // stand, in run order among the new ones: a value changed by hand shows that run 2 was
    // not run again.
    std::vector<std::string> blocks;
    for (std::int64_t run = 0; run < CountRuns(m_sweep); ++run) {
        blocks.push_back(RunBlock(m_sweep, run));
    }
    const std::size_t rowEnd = blocks[2].find("\r\n");
    const std::size_t lastField = blocks[2].rfind(',', rowEnd) + 1;
    blocks[2].replace(lastField, rowEnd - lastField, "0.123456789");  // no share of 12 or 20
    std::shuffle(blocks.begin(), blocks.end(), std::mt19937(3));
    std::string gathered = expected.substr(0, headerEnd);
    // Leaves out the last three of the shuffled blocks, as the runs still to do. Run 2 must not be
    // among them, or its changed value would be lost and the search for it below would fail; that
    // depends on the shuffle and its seed.
    for (std::size_t i = 0; i + 3 < blocks.size(); ++i) {
        gathered += blocks[i];
    }
    WriteFile(table, gathered);
    std::ostringstream err;
    RunSweep(m_sweep, table, 2, true, false, err);
    const std::string resumed = ReadFile(table);
    EXPECT_NE(resumed.find(",0.123456789\r\n"), std::string::npos);
    std::string inRunOrder = expected.substr(0, headerEnd);
    for (std::int64_t run = 0; run < CountRuns(m_sweep); ++run) {
        // Looks for the run among the blocks that were written to the table. One found there is
        // expected back byte for byte, and one that is not is expected as RunBlock makes it.
        const auto kept = std::find_if(
            blocks.begin(), blocks.end() - 3,
            [run](const std::string& b) { return b.rfind(std::to_string(run) + ",", 0) == 0; });
        inRunOrder += kept != blocks.end() - 3 ? *kept : RunBlock(m_sweep, run);
    }
    EXPECT_EQ(resumed, inRunOrder);

    // Without --resume the table starts afresh.
    RunSweep(m_sweep, table, 2, false, false, err);
    EXPECT_EQ(ReadFile(table), expected);
}

// A resume writes the kept rows and the new ones into a new file that replaces the table,
// never cutting and appending to the table in place: a reader that opened it before still
// reads the old table whole, and nothing else is left in the folder.
TEST_F(SweepTest, AResumeReplacesTheTableWholeInsteadOfCuttingIt) {
    const std::string expected = ExpectedTable();
    const std::string cut = expected.substr(0, expected.find("\n5,") + 40);  // in run 5
    const std::string table = Path("t.csv");
    WriteFile(table, cut);
    // Opened before the sweep and read after it. Were the table cut and appended to in place, this
    // reader would get the new bytes; with the file replaced, it still holds the old one.
    std::ifstream reader(table, std::ios::binary);
    std::ostringstream err;
    RunSweep(m_sweep, table, 3, true, false, err);
    EXPECT_EQ(ReadFile(table), expected);
    std::ostringstream before;
    before << reader.rdbuf();
    EXPECT_EQ(before.str(), cut);
    EXPECT_EQ(FolderNames(),
              (std::set<std::string>{"t.csv", "t.csv-metadata.json"}));  // and its metadata
}

TEST_F(SweepTest, ResumeRefusesATableItCannotTrustAndLeavesItAlone) {
    const std::string expected = ExpectedTable();
    const std::size_t headerEnd = expected.find('\n') + 1;
    const std::string block0 = RunBlock(m_sweep, 0);
    const std::string block1 = RunBlock(m_sweep, 1);
    const std::string header = expected.substr(0, headerEnd);
    std::string otherHeader = header;
    otherHeader.replace(otherHeader.find("TurnRate"), 8, "TooClose");
    std::string wrongSeed = block1;
    wrongSeed.replace(0, 4, "1,40");  // run 1 has seed 42
    // Block 1 with field `field` of its second row (line 7 after block 0) set to `value`;
    // a field past the last one is appended, an empty value with `drop` removes the field.
    const auto damaged = [&block1](std::size_t field, const std::string& value, bool drop = false) {
        const std::size_t rowStart = block1.find('\n') + 1;
        // rowEnd is at the '\r', so the changed row keeps its line end when the rest of the block
        // is added back. The block's first row stays good, which shows that later rows are checked
        // too.
        const std::size_t rowEnd = block1.find('\r', rowStart);
        std::vector<std::string> fields = SplitFields(block1.substr(rowStart, rowEnd - rowStart));
        if (drop) {
            fields.pop_back();
        } else if (field == fields.size()) {
            fields.push_back(value);
        } else {
            fields.at(field) = value;
        }
        std::string row;
        for (const std::string& f : fields) {
            row += (row.empty() ? "" : ",") + f;
        }
        return block1.substr(0, rowStart) + row + block1.substr(rowEnd);
    };
    // run, seed, boids, MaxSpeed, SensorRange, TurnRate, then the step and the measures.
    constexpr std::size_t Step = 6;
    // A full row has 17 fields, 6 for the run and 11 from the step on, so index 17 appends a field
    // and Step + 10 is the last one. The bad value in the last case has 101 characters and is
    // quoted as its first 40 with "...".
    const struct {
        std::string Table;
        std::string Message;
    } cases[] = {
        {otherHeader + block0, "its header is not this sweep's; give another --out"},
        {"something else\r\n", "its header is not this sweep's; give another --out"},
        {header + block0.substr(0, block0.find('\n') + 1) + block1,
         "line 2: run 0 has 1 of its 4 rows; the table is damaged"},
        {header + block0 + block1 + block0,
         "line 10: run 0 appears twice (first at line 2); the table is damaged"},
        // A run's rows again after its whole block: twice, even when cut short.
        {header + block0 + block0.substr(0, block0.find('\n') + 1),
         "line 6: run 0 appears twice (first at line 2); the table is damaged"},
        {header + wrongSeed,
         "line 2: a row of run 1 has other seed, boids or settings; the table is damaged"},
        {header + "16,41,12\r\n",
         "line 2: a row does not begin with a run of this sweep: '16,41,12'; the "
         "table is damaged"},
        {header + "x\r\n",
         "line 2: a row does not begin with a run of this sweep: 'x'; the table is "
         "damaged"},
        {header + block0 + damaged(17, "1"),
         "line 7: a row of run 1 has 18 fields, not the header's 17; the table is damaged"},
        {header + block0 + damaged(16, "", true),
         "line 7: a row of run 1 has 16 fields, not the header's 17; the table is damaged"},
        {header + block0 + damaged(Step + 1, "garbage"),
         "line 7: a row of run 1 has 'garbage' as its polarisation; the table is damaged"},
        {header + block0 + damaged(Step, "5"),
         "line 7: a row of run 1 has step '5' where step 4 belongs; the table is damaged"},
        {header + block0 + damaged(Step + 3, "calm"),
         "line 7: a row of run 1 has 'calm' as its state; the table is damaged"},
        {header + block0 + damaged(Step + 6, "1.5"),
         "line 7: a row of run 1 has '1.5' as its groups; the table is damaged"},
        {header + block0 + damaged(Step + 10, "inf"),
         "line 7: a row of run 1 has 'inf' as its avoiding; the table is damaged"},
        {header + block0 + damaged(Step + 2, std::string(100, '9') + "x"),
         "line 7: a row of run 1 has '" + std::string(40, '9') +
             "...' as its milling; the table is damaged"},
    };
    const std::string file = Path("sweep.json");
    WriteFile(file, SmallSweep);
    const std::string table = Path("t.csv");
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Message);
        WriteFile(table, bad.Table);
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunHeadless({"--sweep", file, "--out", table, "--resume"}, out, err),
                  ExitBadInput);
        EXPECT_EQ(err.str(), "boids-headless: " + table + ": " + bad.Message + "\n");
        // A refused table must still hold the bytes it had, so a mistaken --out costs nothing.
        EXPECT_EQ(ReadFile(table), bad.Table);
    }
}

}  // namespace
}  // namespace boids
