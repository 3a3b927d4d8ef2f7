// The runner's outputs for every thread count: the same bytes as on one thread.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "headless/commandline.h"
#include "headless/flockrun.h"
#include "headless/pngwriter.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"

namespace boids {
namespace {

// Each scenario runs once with default threading as the baseline and once more for every entry of
// Threadings(), and the JSON and PNG bytes must match exactly. A second test compares a plain
// flock in the same way, and a third drives the command line to check which --threads values it
// accepts. The comparisons hold only if a run repeats exactly, so the same input must place its
// boids the same way each time.
struct TScenarioCase {
    const char* Name;
    std::string Json;
    int Steps;
};

// Lays the boids out row by row: X advances by dx within a row of perColumn boids, then Y steps by
// dy from 20. With (300, 100, 0.3, 30, 1.5), boid 31 has remainder 1 and quotient 1, so it stands
// at X 100.3, Y 21.5. With dx and dy both 0, every boid shares one point.
std::string Boids(int count, double x0, double dx, int perColumn, double dy) {
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        json += i == 0 ? "" : ",";
        json += "{\"X\": " + std::to_string(x0 + dx * (i % perColumn)) +
                ", \"Y\": " + std::to_string(20 + dy * (i / perColumn)) + "}";
    }
    return json + "]";
}

// Gives no positions, so the scenario run has to choose them: a count of 3 yields [{},{},{}].
std::string RandomBoids(int count) {
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        json += i == 0 ? "{}" : ",{}";
    }
    return json + "]";
}

const std::vector<TScenarioCase>& Cases() {
    // Built on the first call and kept for the whole program, so the returned reference stays
    // valid.
    static const std::vector<TScenarioCase> Cases{
        {"two boids, 300 steps", R"({"boids": [{"X": 10, "Y": 10}, {"X": 30, "Y": 12}]})", 300},
        {"300 boids, 50 steps", "{\"boids\": " + RandomBoids(300) + "}", 50},
        {"5000 boids, 1 step", "{\"boids\": " + RandomBoids(5000) + "}", 1},
        // Columns 0.3 px apart under a wide sensor range: the order's non-transitive ties.
        {"ties",
         R"({"settings": {"SensorRange": 250}, "boids": )" + Boids(300, 100, 0.3, 30, 1.5) + "}",
         50},
        {"obstacles half hidden",
         "{\"boids\": " + RandomBoids(300) +
             R"(, "obstacles": [{"X": 100, "Y": 100, "Visible": false}, {"X": 300, "Y": 200},
                 {"X": 200, "Y": 300, "Radius": 40, "Visible": false}, {"X": 450, "Y": 80}]})",
         50},
        {"zero area", R"({"width": 0, "height": 0, "boids": )" + RandomBoids(300) + "}", 50},
        {"one point", R"({"boids": )" + Boids(200, 200, 0, 200, 0) + "}", 20},
    };
    return Cases;
}

struct TOutput {
    std::string Json;
    std::string Png;
};

TOutput RunCase(const TScenarioCase& c, const TThreading& threading) {
    const TScenarioOutcome outcome = RunScenario(ParseScenario(c.Json), c.Steps, threading);
    TOutput output{FormatOutcome(outcome), ""};
    // A frame without pixels is not encoded. Png then stays empty, and for such a case the JSON
    // alone carries the comparison.
    if (outcome.Frame.Width() > 0 && outcome.Frame.Height() > 0) {
        output.Png = EncodePng(outcome.Frame);
    }
    return output;
}

// Every thread count; the workers also on the smallest flocks; every worker late.
std::vector<TThreading> Threadings() {
    // Nine settings in all: four thread counts with two minimums each, and the late workers once.
    std::vector<TThreading> all;
    for (const int threads : {2, 3, 8, 16}) {
        all.push_back({threads, -1, false});
        all.push_back({threads, 2, false});
    }
    all.push_back({3, 2, true});
    return all;
}

TEST(ThreadsTest, ScenarioOutputsAreTheSameBytesForEveryThreadCount) {
    for (const TScenarioCase& c : Cases()) {
        // Computed once per case, outside the inner loop, so all nine settings are held against
        // the same baseline.
        const TOutput expected = RunCase(c, {});
        for (const TThreading& threading : Threadings()) {
            SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threading.Threads) +
                         ", minimum " + std::to_string(threading.MinimumMovables) +
                         (threading.LateWorkers ? ", late workers" : ""));
            const TOutput output = RunCase(c, threading);
            EXPECT_TRUE(output.Json == expected.Json);  // not printed: megabytes
            EXPECT_TRUE(output.Png == expected.Png);
        }
    }
}

TEST(ThreadsTest, FlockSummaryAndFrameAreTheSameForEveryThreadCount) {
    const TFlockOutcome expected = RunFlock(1000, 20);
    for (const TThreading& threading : Threadings()) {
        SCOPED_TRACE(std::to_string(threading.Threads) + " threads, minimum " +
                     std::to_string(threading.MinimumMovables));
        const TFlockOutcome outcome = RunFlock(1000, 20, threading);
        // Exact equality with no tolerance: a sum added up in another order, differing only in its
        // last bit, would fail here.
        EXPECT_EQ(outcome.Polarisation, expected.Polarisation);
        EXPECT_TRUE(outcome.Frame.Pixels() == expected.Frame.Pixels());
    }
}

TEST(ThreadsTest, TheThreadsOptionTakesOneToMaxAndRefusesTheRest) {
    struct TCase {
        std::vector<std::string> Arguments;
        int Code;
        // The whole of the error stream, with program name and line end; empty means that a
        // successful run must print nothing there.
        const char* Error;
    };
    // The values sit on both sides of each limit: 0 and 1 at the bottom, 1025 above the top.
    const TCase cases[] = {
        {{"--boids", "30", "--steps", "3", "--threads", "1"}, ExitSuccess, ""},
        {{"--boids", "30", "--steps", "3", "--threads", "16"}, ExitSuccess, ""},
        {{"--boids", "30", "--steps", "3", "--threads", "0"},
         ExitBadInput,
         "boids-headless: --threads: expected a whole number from 1 to 1024, got '0'\n"},
        {{"--boids", "30", "--steps", "3", "--threads", "1025"},
         ExitBadInput,
         "boids-headless: --threads: expected a whole number from 1 to 1024, got '1025'\n"},
        {{"--boids", "30", "--steps", "3", "--threads", "-2"},
         ExitBadInput,
         "boids-headless: --threads: expected a whole number from 1 to 1024, got '-2'\n"},
        {{"--boids", "30", "--steps", "3", "--threads", "2", "--threads", "2"},
         ExitBadInput,
         "boids-headless: --threads is given more than once\n"},
        {{"--boids", "30", "--steps", "3", "--threads"},
         ExitBadInput,
         "boids-headless: --threads needs a value\n"},
    };
    std::string first;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunHeadless(c.Arguments, out, err), c.Code);
        EXPECT_EQ(err.str(), c.Error);
        if (c.Code == ExitSuccess) {
            // The summary without its measured rate.
            const std::string line = out.str().substr(0, out.str().rfind(' '));
            // The run on one thread comes first in the table, so its summary becomes the reference
            // for the run on 16.
            if (first.empty()) {
                first = line;
            }
            EXPECT_EQ(line, first);
        }
    }
    EXPECT_GE(AvailableCores(), 1);
}

}  // namespace
}  // namespace boids
