#include "headless/trajectory.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/programflock.h"
#include "headless/commandline.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "support/headlessrun.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

using test::ReadFile;
using test::WriteFile;

// The whole of a gzip file, decompressed by zlib's own reader.
std::string Gunzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) {
        return {};
    }
    std::string text;
    char buffer[1 << 14];
    for (int got; (got = gzread(file, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(gzclose(file), Z_OK);
    return text;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) {
        fields.push_back(field);
    }
    return fields;
}

// A trajectory's rows without the header, split; every line must end in CRLF.
std::vector<std::vector<std::string>> Rows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::size_t start = csv.find("\r\n");
    EXPECT_EQ(csv.substr(0, start + 2), TrajectoryHeader);
    for (start += 2; start < csv.size();) {
        const std::size_t end = csv.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a row without its line end";
        if (end == std::string::npos) {
            break;
        }
        rows.push_back(SplitFields(csv.substr(start, end - start)));
        EXPECT_EQ(rows.back().size(), 7u);
        start = end + 2;
    }
    return rows;
}

using TResult = test::THeadlessResult;
using test::Headless;

using TrajectoryTest = test::TTempFolderTest;

// 60 boids, most of them placed by their creation, around an obstacle that some of them
// avoid, so that colours differ.
std::string Scenario() {
    std::string boids;
    for (int i = 0; i < 60; ++i) {
        boids += i == 0 ? "{\"X\": 264.25, \"Heading\": 0.5}" : ", {}";
    }
    return R"({"settings": {"MaxSpeed": 6, "SensorRange": 60, "TurnRate": 0.05},
               "obstacles": [{"X": 264, "Y": 193, "Radius": 50}], "boids": [)" +
           boids + "]}";
}

// The trajectory's last step holds exactly the boids of --out at that step; the .gz name
// gives the same bytes gzipped.
TEST_F(TrajectoryTest, TheLastStepIsTheOutputsBoidsAndTheGzipFileTheSameBytes) {
    WriteFile(Path("in.json"), Scenario());
    const TResult plain =
        Headless({"--scenario", Path("in.json"), "--steps", "25", "--every", "10", "--out",
                  Path("out.json"), "--trajectory", Path("t.csv"), "--threads", "1"});
    ASSERT_EQ(plain.Code, ExitSuccess) << plain.Err;
    const TResult zipped =
        Headless({"--scenario", Path("in.json"), "--steps", "25", "--every", "10", "--out",
                  Path("out2.json"), "--trajectory", Path("t.csv.gz"), "--threads", "3"});
    ASSERT_EQ(zipped.Code, ExitSuccess) << zipped.Err;
    const std::string text = ReadFile(Path("t.csv"));
    EXPECT_EQ(Gunzip(Path("t.csv.gz")), text);
    EXPECT_NE(ReadFile(Path("t.csv.gz")).substr(0, 2), "st");  // compressed, not plain

    // Steps 0, 10, 20 and the last, 25, each with every boid in the order of creation.
    const auto rows = Rows(text);
    ASSERT_EQ(rows.size(), 4u * 60u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], std::to_string(i / 60 < 3 ? i / 60 * 10 : 25));
        EXPECT_EQ(rows[i][1], std::to_string(i % 60));
    }
    EXPECT_EQ(rows[0][2], "264.25");  // the scenario's X of boid 0, as it stands at step 0
    EXPECT_EQ(rows[0][4], "0.5");

    // The output lists the boids in the sorted order, the trajectory by id: the same set of
    // boids, value for value.
    using TBoidValues = std::tuple<double, double, double, double, std::int64_t>;
    std::vector<TBoidValues> fromOut;
    const nlohmann::json out = nlohmann::json::parse(ReadFile(Path("out.json")));
    for (const auto& boid : out["boids"]) {
        fromOut.emplace_back(boid["X"].get<double>(), boid["Y"].get<double>(),
                             boid["Heading"].get<double>(), boid["Speed"].get<double>(),
                             boid["Color"].get<std::int64_t>());
    }
    std::vector<TBoidValues> fromTrajectory;
    std::map<std::string, int> colours;
    for (std::size_t i = 3 * 60; i < rows.size(); ++i) {
        const auto& r = rows[i];
        fromTrajectory.emplace_back(std::strtod(r[2].c_str(), nullptr),
                                    std::strtod(r[3].c_str(), nullptr),
                                    std::strtod(r[4].c_str(), nullptr),
                                    std::strtod(r[5].c_str(), nullptr), std::stoll(r[6]));
        ++colours[r[6]];
    }
    std::sort(fromOut.begin(), fromOut.end());
    std::sort(fromTrajectory.begin(), fromTrajectory.end());
    EXPECT_EQ(fromTrajectory, fromOut);
    EXPECT_GE(colours.size(), 2u) << "a fixture whose boids all have one colour";
    // The neighbour lists and everything else of --out are the same with a trajectory.
    EXPECT_EQ(ReadFile(Path("out2.json")), ReadFile(Path("out.json")));
}

// An id follows its boid through the sort of the list: the rows of every step are the boids
// in the order the flock was made, wherever the sort has put them.
TEST_F(TrajectoryTest, IdsFollowTheirBoidsThroughTheSort) {
    TBitmap bitmap(FlockWidth, FlockHeight);
    TCanvas canvas(bitmap);
    TNoMessages messages;
    TProgramFlock flock(11);
    const std::unique_ptr<TBoidEngine> engine = flock.StartRun(150, &canvas);
    engine->Application = &messages;
    std::vector<const TMovable*> made;
    for (int i = 0; i < engine->MovableList.Count(); ++i) {
        made.push_back(engine->MovableList[i]);
    }
    std::vector<const TMovable*> scratch;
    bool reordered = false;
    for (std::int64_t step = 0; step <= 20; ++step) {
        SCOPED_TRACE(step);
        if (step > 0) {
            engine->RunStep();
        }
        std::string expected;
        for (std::size_t id = 0; id < made.size(); ++id) {
            const TMovable& m = *made[id];
            std::ostringstream row;
            row << step << ',' << id << ',';
            std::string reals;
            for (const double value : {m.X, m.Y, m.Heading, m.Speed}) {
                char shortest[32];
                reals.append(shortest, std::to_chars(shortest, shortest + 32, value).ptr);
                reals += ',';
            }
            expected += row.str() + reals + std::to_string(m.Color) + "\r\n";
        }
        std::string rows;
        AppendTrajectoryRows(rows, step, *engine, scratch);
        ASSERT_EQ(rows, expected);
        for (int i = 0; i < engine->MovableList.Count(); ++i) {
            reordered = reordered || engine->MovableList[i] != made[static_cast<std::size_t>(i)];
        }
    }
    EXPECT_TRUE(reordered) << "the sort never moved a boid; the fixture shows nothing";

    // Boids freed and made again get new ids after the others.
    engine->AdjustMovableCount(148);
    engine->AdjustMovableCount(150);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < engine->MovableList.Count(); ++i) {
        ids.push_back(engine->MovableList[i]->Id);
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_LT(ids[147], 150);  // the survivors, whichever the sort put at the end
    EXPECT_EQ(ids[148], 150);
    EXPECT_EQ(ids[149], 151);
}

// A sweep's run writes the trajectory that --boids writes of the same flock, through --out
// and --run alike, and the table is the same with trajectories or without.
TEST_F(TrajectoryTest, ASweepsRunsWriteTheTrajectoriesOfTheirFlocks) {
    WriteFile(Path("sweep.json"), R"({"boids": 25, "steps": 30, "every": 7, "seed": 4,
        "width": [200, 300], "settings": {"TurnRate": 0.1}})");
    std::filesystem::create_directory(Path("runs"));
    std::filesystem::create_directory(Path("again"));
    ASSERT_EQ(Headless({"--sweep", Path("sweep.json"), "--out", Path("t.csv"), "--jobs", "2",
                        "--trajectories", Path("runs")})
                  .Code,
              ExitSuccess);
    ASSERT_EQ(Headless({"--sweep", Path("sweep.json"), "--out", Path("plain.csv")}).Code,
              ExitSuccess);
    EXPECT_EQ(ReadFile(Path("t.csv")), ReadFile(Path("plain.csv")));
    const TResult alone =
        Headless({"--sweep", Path("sweep.json"), "--run", "1", "--trajectories", Path("again")});
    ASSERT_EQ(alone.Code, ExitSuccess) << alone.Err;
    EXPECT_EQ(ReadFile(Path("again/run-1.csv")), ReadFile(Path("runs/run-1.csv")));
    EXPECT_FALSE(std::filesystem::exists(Path("again/run-0.csv")));

    for (const char* width : {"200", "300"}) {
        SCOPED_TRACE(width);
        const TResult flock =
            Headless({"--boids", "25", "--seed", "4", "--width", width, "--set", "TurnRate=0.1",
                      "--steps", "30", "--every", "7", "--trajectory", Path("flock.csv")});
        ASSERT_EQ(flock.Code, ExitSuccess) << flock.Err;
        const std::string run = width == std::string("200") ? "runs/run-0.csv" : "runs/run-1.csv";
        EXPECT_EQ(ReadFile(Path(run)), ReadFile(Path("flock.csv")));
        EXPECT_EQ(Rows(ReadFile(Path(run))).size(), 6u * 25u);  // steps 0, 7, ..., 28, 30
    }
}

TEST_F(TrajectoryTest, RefusesTrajectoryOptionsThatCannotBeMetBeforeAnyWork) {
    WriteFile(Path("sweep.json"), R"({"boids": 3, "steps": 2})");
    WriteFile(Path("in.json"), "{}");
    const std::string sweep = Path("sweep.json");
    const std::string csv = Path("t.csv");
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"--sweep", sweep, "--out", Path("table.csv"), "--trajectory", csv},
         "--trajectory goes with --boids or --scenario; a sweep takes --trajectories DIR"},
        {{"--boids", "3", "--steps", "2", "--trajectories", m_folder},
         "--trajectories DIR goes with --sweep and --out or --run"},
        {{"--sweep", sweep, "--count", "--trajectories", m_folder},
         "--trajectories DIR goes with --sweep and --out or --run"},
        {{"--boids", "3", "--steps", "2", "--trajectory", ""}, "an output file name is empty"},
        {{"--boids", "3", "--steps", "2", "--trajectory", csv, "--series", csv},
         "--trajectory names the same file as another output"},
        {{"--scenario", Path("in.json"), "--steps", "2", "--out", Path("o.json"), "--trajectory",
          Path("./o.json")},
         "--trajectory names the same file as another output"},
        {{"--scenario", Path("in.json"), "--steps", "2", "--out", Path("o.json"), "--trajectory",
          Path("in.json")},
         "--trajectory names the input file of --scenario"},
        {{"--boids", "3", "--steps", "2", "--trajectory", Path("no/t.csv")},
         "--trajectory " + Path("no/t.csv") + ": cannot write: its folder does not exist"},
        {{"--sweep", sweep, "--run", "0", "--trajectories", Path("none")},
         "--trajectories " + Path("none") + "/run-0.csv: cannot write: its folder does not exist"},
        // --every without a series is the trajectory's; --link-distance is the series' alone.
        {{"--boids", "3", "--steps", "2", "--trajectory", csv, "--link-distance", "3"},
         "--link-distance goes with --series FILE.csv"},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.Message);
        const TResult run = Headless(bad.Arguments);
        EXPECT_EQ(run.Code, ExitBadInput);
        EXPECT_EQ(run.Err, "boids-headless: " + bad.Message + "\n");
        EXPECT_EQ(run.Out, "");
        EXPECT_FALSE(std::filesystem::exists(csv));
        EXPECT_FALSE(std::filesystem::exists(Path("o.json")));
        EXPECT_EQ(ReadFile(Path("in.json")), "{}");
    }
    // --every alone goes with a trajectory.
    const TResult every =
        Headless({"--boids", "3", "--steps", "5", "--every", "2", "--trajectory", csv});
    ASSERT_EQ(every.Code, ExitSuccess) << every.Err;
    EXPECT_EQ(Rows(ReadFile(csv)).size(), 4u * 3u);  // steps 0, 2, 4, 5
}

}  // namespace
}  // namespace boids
