// Runs the real boids-headless program and checks what it writes, prints and exits with.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/portablemath.h"
#include "pngreader.h"
#include "support/tempfolder.h"

extern char** environ;

namespace boids {
namespace {

struct TRun {
    int ExitCode = -1;  // the negated signal number when the program was killed
    std::string Out;
    std::string Err;
};

using test::ReadFile;

bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

class HeadlessProgramTest : public test::TTempFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& text) const {
        test::WriteFile(Path(name), text);
        return Path(name);
    }

    /// Runs the program with its standard output in the file `stdoutTo` (by default one that
    /// Run reads back into TRun::Out), or closed when `stdoutTo` is empty. A `limit` runs the
    /// program under that shell command first ("ulimit -v 40000").
    [[nodiscard]] TRun Run(const std::vector<std::string>& arguments,
                           std::optional<std::string> stdoutTo = std::nullopt,
                           const std::string& limit = "") const {
        const std::string outPath = stdoutTo.value_or(Path(".stdout"));
        const std::string errPath = Path(".stderr");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        if (outPath.empty()) {
            posix_spawn_file_actions_addclose(&actions, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> words{BOIDS_HEADLESS};
        if (!limit.empty()) {
            words = {"/bin/sh", "-c", limit + " && exec \"$0\" \"$@\"", BOIDS_HEADLESS};
        }
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        TRun run;
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << BOIDS_HEADLESS;
            return run;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        run.Out = stdoutTo ? std::string() : ReadFile(outPath);
        run.Err = ReadFile(errPath);
        return run;
    }
};

// Two boids 10 pixels apart on the same row, both heading along +X (heading 0) at Speed 0.5,
// listed right one first; one hidden obstacle beyond the right edge. One step.
//
// Sort: trunc(110 - 100) = 10 > 0, so A (100, 100) goes to position 0 and B (110, 100) to 1.
// Squares (SensorRange 60, h = 30): A's is [70, 130] x [70, 130], B's [80, 140] x [70, 130];
// each holds the other, at a squared distance of 10² = 100. Neighbours: [[1], [0]].
// The nearest obstacle is hidden, so neither boid has one.
//
// A, prepared first, neighbour B (heading 0, speed 0.5):
//   AngleToClosest = DirectionAngle(10, 0) = 0; HeadingDifference = |0 - 0| = 0.
//   AvoidBoid: 100 < 19²; |0| < 0.02, so HeadingDifference = 0.1. AngleToClosest is not
//   below 0: TurnLeft(0.1 x 1) turns by TurnRate, heading h1 = 0 - 0.05.
//   InRange(0, -pi/2, 0) and InRange(0.1, 0, pi): DecreaseSpeed(|0.5 - 0.5| + 0.09):
//   0.5 - 0.09 = 0.41 is clamped to 0.5; colour red. 100 < 17², so SteeringWeight = 0.01.
//   StayCentered: 100 is inside the zone 20², target = mean heading of B = 0; h1 < 0, so
//   TurnRight(|h1 - 0| x 0.01 = 0.0005): hA = h1 + 0.0005.
// B, prepared second, sees A's new heading hA (about -0.0495):
//   AngleToClosest = DirectionAngle(-10, 0) = pi - 0 = pi; HeadingDifference = |hA - 0|.
//   AvoidBoid: 100 < 19²; 0.0495 is neither below 0.02 nor (below 0.09 and beyond 17): no
//   change. pi is not below 0: TurnLeft(|hA| x 1), less than TurnRate, so hB = 0 - |hA| = hA.
//   Neither speed rule applies to pi. SteeringWeight = 0.01.
//   StayCentered: inside the zone, target = hA; hB is not below hA: TurnLeft(0): hB = hA.
//   No speed change: colour white.
// Move: DeltaX = cos(h) x 0.5 x 4, DeltaY = sin(h) x 0.5 x 4, for both boids the same h.
// The obstacle at X 600 > 528 wraps to X 0.
constexpr const char* CloseBoids = R"({
  "width": 528, "height": 387, "blanking": true,
  "settings": {"MaxSpeed": 4.0, "SpeedChange": 0.09, "SensorRange": 60.0, "LineLength": 4.0,
               "OptimalDistance": 20.0, "StayInCenter": 0.0, "TooClose": 19.0,
               "TooCloseInner": 17.0, "TurnRate": 0.05},
  "boids": [{"X": 110, "Y": 100, "Speed": 0.5, "Heading": 0},
            {"X": 100, "Y": 100, "Speed": 0.5, "Heading": 0}],
  "obstacles": [{"X": 600, "Y": 80, "Radius": 20, "Visible": false}]
})";

void ExpectBoid(const nlohmann::json& boid, double x, double y, double dx, double dy, double speed,
                double heading, std::uint32_t color, double distanceSquared) {
    EXPECT_EQ(boid.size(), 8u);
    EXPECT_EQ(boid.at("X").get<double>(), x);
    EXPECT_EQ(boid.at("Y").get<double>(), y);
    EXPECT_EQ(boid.at("DeltaX").get<double>(), dx);
    EXPECT_EQ(boid.at("DeltaY").get<double>(), dy);
    EXPECT_EQ(boid.at("Speed").get<double>(), speed);
    EXPECT_EQ(boid.at("Heading").get<double>(), heading);
    EXPECT_EQ(boid.at("Color").get<std::uint32_t>(), color);
    EXPECT_EQ(boid.at("DistanceSquared").get<double>(), distanceSquared);
}

TEST_F(HeadlessProgramTest, TwoCloseBoidsTurnAsWorkedOutByHand) {
    const TRun run = Run(
        {"--scenario", Write("in.json", CloseBoids), "--steps", "1", "--out", Path("out.json")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, "");
    const auto out = nlohmann::json::parse(ReadFile(Path("out.json")));

    const double h1 = 0.0 - 0.05;
    const double hA = h1 + std::fabs(h1 - 0.0) * 0.01;
    const double hB = 0.0 - std::fabs(hA);
    ASSERT_EQ(hB, hA);
    // The program's own sine and cosine, which give the same bits on every machine.
    const double dx = boids::PortableCos(hA) * 0.5 * 4.0;
    const double dy = boids::PortableSin(hA) * 0.5 * 4.0;
    EXPECT_EQ(out.at("steps").get<int>(), 1);
    ASSERT_EQ(out.at("boids").size(), 2u);
    ExpectBoid(out["boids"][0], 100 + dx, 100 + dy, dx, dy, 0.5, hA, 0x0000FFu, 100.0);  // red
    ExpectBoid(out["boids"][1], 110 + dx, 100 + dy, dx, dy, 0.5, hB, 0xFFFFFFu, 100.0);  // white
    EXPECT_EQ(out.at("obstacles"),
              nlohmann::json::parse(R"([{"X": 0, "Y": 80, "Radius": 20, "Visible": false}])"));
    EXPECT_EQ(out.at("neighbours"), nlohmann::json::parse("[[1], [0]]"));
}

// Two boids far apart, both heading 0, so cos = 1 and sin = 0 and every number is exact.
// MaxSpeed 6: A (522, 100) at Speed 0.5 moves 3 a step, B (100, 300) at 0.75 moves 4.5.
// Their squares ([492, 552] x [70, 130] and [70, 130] x [270, 330]) never meet, so both stay
// white with DistanceSquared 0 and empty neighbour lists.
// Sort: B first (trunc(100 - 522) < 0). After step 1: A 525, B 104.5. Step 2: A 528 (on the
// edge, stays), B 109. Step 3 sorts B before A, then A goes to 531 > 528 and wraps to 0, B
// to 113.5: the output keeps the sorted order [B, A] although A now stands left of B.
// Drawing (LineLength 4, so half a line is 2 along X): B from (trunc(111.5), 300) =
// (111, 300) to (115, 300), the end left out: x 111 to 114. A from (-2, 100) to (2, 100):
// only x 0 and 1 are on the bitmap. Blanking leaves everything else black.
constexpr const char* DistantBoids = R"({
  "settings": {"MaxSpeed": 6, "LineLength": 4},
  "boids": [{"X": 522, "Y": 100, "Speed": 0.5, "Heading": 0},
            {"X": 100, "Y": 300, "Speed": 0.75, "Heading": 0}]
})";

TEST_F(HeadlessProgramTest, TwoDistantBoidsFlyStraightAndWrap) {
    const TRun run = Run({"--scenario", Write("in.json", DistantBoids), "--steps", "3", "--out",
                          Path("out.json"), "--png", Path("frame.png")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const auto out = nlohmann::json::parse(ReadFile(Path("out.json")));
    ASSERT_EQ(out.at("boids").size(), 2u);
    ExpectBoid(out["boids"][0], 113.5, 300, 4.5, 0, 0.75, 0, 0xFFFFFFu, 0);
    ExpectBoid(out["boids"][1], 0, 100, 3, 0, 0.5, 0, 0xFFFFFFu, 0);
    EXPECT_EQ(out.at("obstacles"), nlohmann::json::array());
    EXPECT_EQ(out.at("neighbours"), nlohmann::json::parse("[[], []]"));

    const auto png = testing::DecodePng(ReadFile(Path("frame.png")));
    ASSERT_TRUE(png.Ok) << png.Error;
    ASSERT_EQ(png.Width, 528);
    ASSERT_EQ(png.Height, 387);
    std::vector<std::pair<int, int>> white;
    int other = 0;
    for (int y = 0; y < png.Height; ++y) {
        for (int x = 0; x < png.Width; ++x) {
            const auto pixel = png.Pixel(x, y);
            if (pixel == 0xFFFFFFu) {
                white.emplace_back(x, y);
            } else if (pixel != 0) {
                ++other;
            }
        }
    }
    const std::vector<std::pair<int, int>> expected = {{0, 100},   {1, 100},   {111, 300},
                                                       {112, 300}, {113, 300}, {114, 300}};
    EXPECT_EQ(white, expected);
    EXPECT_EQ(other, 0);
}

struct TBadRun {
    const char* Name;
    std::string Input;                   // written to in.json unless empty
    std::vector<std::string> Arguments;  // "@" stands for the test's folder
    const char* Fragment;                // part of the one line on stderr
};

TEST_F(HeadlessProgramTest, BadInputExitsWith2AndWritesNothing) {
    const std::vector<TBadRun> cases = {
        {"missing input",
         "",
         {"--scenario", "@/none.json", "--steps", "1", "--out", "@/out.json"},
         "none.json: cannot open: No such file or directory"},
        {"input is a folder",
         "",
         {"--scenario", "@", "--steps", "1", "--out", "@/out.json"},
         "cannot read: Is a directory"},
        {"malformed JSON",
         R"({"width": 528)",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json"},
         "in.json: malformed JSON: parse error at line 1, column 14"},
        {"key of the wrong type",
         R"({"boids": [{"X": "ten"}]})",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json"},
         "boids[0].X: expected a number, got a string"},
        {"negative size",
         R"({"height": -1})",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json"},
         "height: must not be negative, got -1"},
        {"non-finite number",
         R"({"settings": {"MaxSpeed": 1e400}})",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json"},
         "not a finite number"},
        {"unknown option",
         "{}",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json", "--fast"},
         "unknown option '--fast'"},
        {"negative step count",
         "{}",
         {"--scenario", "@/in.json", "--steps", "-1", "--out", "@/out.json"},
         "--steps: expected a whole number"},
        {"output folder is a file",
         "{}",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/in.json/out.json"},
         "in.json/out.json: cannot write: Not a directory"},
        {"PNG of a bitmap without pixels",
         R"({"width": 0})",
         {"--scenario", "@/in.json", "--steps", "1", "--out", "@/out.json", "--png", "@/frame.png"},
         "--png: the bitmap is 0 x 387 pixels"},
        {"flock PNG into a missing folder",
         "",
         {"--boids", "5", "--steps", "1", "--png", "@/no/frame.png"},
         "cannot write: its folder does not exist"},
    };
    for (const TBadRun& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Input.empty()) {
            Write("in.json", c.Input);
        }
        std::vector<std::string> arguments;
        for (std::string argument : c.Arguments) {
            if (argument.rfind('@', 0) == 0) {
                argument = m_folder + argument.substr(1);
            }
            arguments.push_back(argument);
        }
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.rfind("boids-headless: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.Fragment), std::string::npos) << run.Err;
        ASSERT_FALSE(run.Err.empty());
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        EXPECT_FALSE(Exists(Path("out.json")));
        EXPECT_FALSE(Exists(Path("frame.png")));
        std::filesystem::remove(Path("in.json"));
    }
    // Only the program's own files were ever made in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == ".stdout" || name == ".stderr") << name;
    }
}

TEST_F(HeadlessProgramTest, AnOldOutputStaysWhenTheInputIsBadOrTheOutputReadOnly) {
    const std::string out = Write("out.json", "old");
    Write("in.json", R"({"blanking": "yes"})");
    TRun run = Run({"--scenario", Path("in.json"), "--steps", "1", "--out", out});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("blanking: expected true or false, got a string"), std::string::npos)
        << run.Err;
    EXPECT_EQ(ReadFile(out), "old");

    // Write bits cleared: refused before the run, also for the superuser.
    Write("in.json", "{}");
    ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
    run = Run({"--scenario", Path("in.json"), "--steps", "1", "--out", out});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("cannot write: the file is read-only"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadFile(out), "old");
}

TEST_F(HeadlessProgramTest, AClosedOrFullStandardOutputIsExit1WithOneLine) {
    const std::string frame = Write("frame.png", "old");
    for (const std::string& stdoutTo : {std::string(), std::string("/dev/full")}) {
        SCOPED_TRACE(stdoutTo.empty() ? "closed" : stdoutTo);
        const TRun run = Run({"--boids", "5", "--steps", "1", "--png", frame}, stdoutTo);
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "boids-headless: cannot write to the standard output\n");
        EXPECT_EQ(ReadFile(frame), "old");  // the frame goes with the summary or not at all
    }
}

TEST_F(HeadlessProgramTest, OneFileUnderTwoSpellingsIsRefusedAndTheOldOneStays) {
    ASSERT_EQ(::mkdir(Path("d").c_str(), 0755), 0);
    Write("in.json", "{}");
    const std::string out = Path("d/out.json");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {out, Path("d/./out.json")},
        {out, Path("d/../d/out.json")},
        {out, m_folder + "//d/out.json"},
    };
    for (const bool exists : {false, true}) {
        for (const auto& [first, second] : cases) {
            SCOPED_TRACE(second + (exists ? ", existing" : ""));
            if (exists) {
                Write("d/out.json", "old");
            }
            const TRun run = Run(
                {"--scenario", Path("in.json"), "--steps", "1", "--out", first, "--png", second});
            EXPECT_EQ(run.ExitCode, 2);
            EXPECT_EQ(run.Err, "boids-headless: --out and --png name the same file\n");
            EXPECT_EQ(Exists(out) ? ReadFile(out) : "none", exists ? "old" : "none");
        }
    }
    // A symbolic link to a file not yet made: both writes would end in that file.
    ASSERT_EQ(::unlink(out.c_str()), 0);
    ASSERT_EQ(::symlink("d/out.json", Path("soft.png").c_str()), 0);
    const TRun soft = Run(
        {"--scenario", Path("in.json"), "--steps", "1", "--out", out, "--png", Path("soft.png")});
    EXPECT_EQ(soft.ExitCode, 2);
    EXPECT_EQ(soft.Err, "boids-headless: --out and --png name the same file\n");
    EXPECT_FALSE(Exists(out));
    // A hard link is the same file as well.
    Write("d/out.json", "old");
    ASSERT_EQ(::link(out.c_str(), Path("linked.png").c_str()), 0);
    const TRun run = Run(
        {"--scenario", Path("in.json"), "--steps", "1", "--out", out, "--png", Path("linked.png")});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(ReadFile(out), "old");
}

// The names in the folder besides the program's own standard output and error.
std::set<std::string> NamesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".stdout" && name != ".stderr") {
            names.insert(name);
        }
    }
    return names;
}

// An input named as an output, under any spelling, would be written over: refused before
// anything is read or written, the input kept as it was.
TEST_F(HeadlessProgramTest, AnInputNamedAsAnOutputIsRefusedAndKept) {
    ASSERT_EQ(::mkdir(Path("d").c_str(), 0755), 0);
    const std::string scenario = Write("d/sc.json", "{}");
    const std::string sweep = Write("d/s.json", R"({"boids": 3, "steps": 2})");
    ASSERT_EQ(::link(scenario.c_str(), Path("linked.json").c_str()), 0);
    const struct {
        std::vector<std::string> Arguments;
        const char* Message;
    } cases[] = {
        {{"--scenario", scenario, "--steps", "1", "--out", scenario},
         "--out names the input file of --scenario"},
        {{"--scenario", scenario, "--steps", "1", "--out", Path("d/./sc.json")},
         "--out names the input file of --scenario"},
        {{"--scenario", scenario, "--steps", "1", "--out", Path("linked.json")},
         "--out names the input file of --scenario"},
        {{"--scenario", scenario, "--steps", "1", "--out", Path("o.json"), "--png", scenario},
         "--png names the input file of --scenario"},
        {{"--scenario", scenario, "--steps", "1", "--out", Path("o.json"), "--series",
          Path("d/../d/sc.json")},
         "--series names the input file of --scenario"},
        {{"--sweep", sweep, "--out", sweep}, "--out names the input file of --sweep"},
        {{"--sweep", sweep, "--out", m_folder + "//d/s.json", "--resume"},
         "--out names the input file of --sweep"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        const TRun run = Run(c.Arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Err, std::string("boids-headless: ") + c.Message + "\n");
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(ReadFile(scenario), "{}");
        EXPECT_EQ(ReadFile(sweep), R"({"boids": 3, "steps": 2})");
        EXPECT_EQ(NamesIn(Path("d")), (std::set<std::string>{"sc.json", "s.json"}));
        EXPECT_EQ(NamesIn(m_folder), (std::set<std::string>{"d", "linked.json"}));
    }
}

TEST_F(HeadlessProgramTest, NoOutputIsReplacedUnlessAllCanBeWritten) {
    // Files of at most 4 KiB: the 2048 x 2048 frame's PNG is about 12 KiB, the JSON of an
    // empty scenario under 100 bytes; 80 boids give about 25 KiB of JSON.
    struct {
        const char* Name;
        const char* Scenario;
    } const cases[] = {
        {"the PNG fails", R"({"width": 2048, "height": 2048})"},
        {"the JSON fails", R"({"boids": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
            {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
            {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
            {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
            {}, {}, {}]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write("in.json", c.Scenario);
        Write("out.json", "old json");
        Write("frame.png", "old png");
        const std::vector<std::string> arguments = {
            "--scenario", Path("in.json"),  "--steps", "1",
            "--out",      Path("out.json"), "--png",   Path("frame.png")};
        const TRun run = Run(arguments, std::nullopt, "trap '' XFSZ && ulimit -f 8");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err.rfind("boids-headless: cannot write ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find("File too large"), std::string::npos) << run.Err;
        EXPECT_EQ(ReadFile(Path("out.json")), "old json");
        EXPECT_EQ(ReadFile(Path("frame.png")), "old png");
        EXPECT_EQ(NamesIn(m_folder), (std::set<std::string>{"in.json", "out.json", "frame.png"}));

        const TRun unlimited = Run(arguments);
        EXPECT_EQ(unlimited.ExitCode, 0) << unlimited.Err;
        EXPECT_TRUE(testing::DecodePng(ReadFile(Path("frame.png"))).Ok);
        EXPECT_EQ(nlohmann::json::parse(ReadFile(Path("out.json"))).at("steps"), 1);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define BOIDS_ADDRESS_SPACE_IS_RESERVED 1  // the sanitizer's shadow memory
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOIDS_ADDRESS_SPACE_IS_RESERVED 1
#endif
#endif

TEST_F(HeadlessProgramTest, AnOutputLargerThanTheMemoryLimitIsStillWritten) {
#ifdef BOIDS_ADDRESS_SPACE_IS_RESERVED
    GTEST_SKIP() << "a limit on the address space stops the sanitizer itself";
#endif
    // 2000 boids on one spot: each has the other 1999 as neighbours, about 22 MB of JSON,
    // written under a limit of 40 MB of address space for the whole program (one thread:
    // each worker's stack takes address space as well).
    std::string scenario = R"({"boids": [{"X": 50, "Y": 50})";
    for (int i = 1; i < 2000; ++i) {
        scenario += R"(, {"X": 50, "Y": 50})";
    }
    Write("in.json", scenario + "]}");
    const TRun run = Run({"--scenario", Path("in.json"), "--steps", "1", "--out", Path("out.json"),
                          "--threads", "1"},
                         std::nullopt, "ulimit -v 40000");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const auto out = nlohmann::json::parse(ReadFile(Path("out.json")));
    ASSERT_EQ(out.at("neighbours").size(), 2000u);
    EXPECT_EQ(out.at("neighbours").at(0).size(), 1999u);
    EXPECT_EQ(out.at("neighbours").at(1999).size(), 1999u);
}

TEST_F(HeadlessProgramTest, RunningOutOfMemoryIsOneLineAndExit1) {
#ifdef BOIDS_ADDRESS_SPACE_IS_RESERVED
    GTEST_SKIP() << "a limit on the address space stops the sanitizer itself";
#endif
    // A million boids: memory runs out while the JSON is read, while the scenario is built
    // or while the engine is, depending on the limit.
    std::string scenario = R"({"boids": [{})";
    for (int i = 1; i < 1000000; ++i) {
        scenario += ",{}";
    }
    Write("in.json", scenario + "]}");
    Write("out.json", "old");
    for (const char* megabytes : {"40", "100", "200", "300"}) {
        SCOPED_TRACE(megabytes);
        const TRun run = Run({"--scenario", Path("in.json"), "--steps", "0", "--out",
                              Path("out.json"), "--threads", "1"},
                             std::nullopt, std::string("ulimit -v ") + megabytes + "000");
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Err, "boids-headless: out of memory\n");
        EXPECT_EQ(ReadFile(Path("out.json")), "old");
        EXPECT_EQ(NamesIn(m_folder), (std::set<std::string>{"in.json", "out.json"}));
    }
}

// Everything before the last field, the measured rate.
std::string WithoutRate(const std::string& line) {
    return line.substr(0, line.rfind(' '));
}

TEST_F(HeadlessProgramTest, AFlockRunRepeatsExactlyButForTheMeasuredRate) {
    const TRun first = Run({"--boids", "100", "--steps", "200", "--png", Path("first.png")});
    const TRun second = Run({"--boids", "100", "--steps", "200", "--png", Path("second.png")});
    ASSERT_EQ(first.ExitCode, 0) << first.Err;
    ASSERT_EQ(second.ExitCode, 0) << second.Err;
    EXPECT_EQ(first.Err, "");
    const std::string pattern = "steps=200 boids=100 polarisation=";
    ASSERT_EQ(first.Out.rfind(pattern, 0), 0u) << first.Out;
    ASSERT_EQ(first.Out.find('\n'), first.Out.size() - 1);
    EXPECT_NE(first.Out.find(" moves_per_second="), std::string::npos);
    EXPECT_EQ(WithoutRate(first.Out), WithoutRate(second.Out));
    const double polarisation = std::stod(first.Out.substr(pattern.size()));
    EXPECT_GT(polarisation, 0.0);
    EXPECT_LE(polarisation, 1.0);
    const std::string frame = ReadFile(Path("first.png"));
    EXPECT_EQ(frame, ReadFile(Path("second.png")));
    const auto png = testing::DecodePng(frame);
    ASSERT_TRUE(png.Ok) << png.Error;
    EXPECT_EQ(png.Width, 528);
    EXPECT_EQ(png.Height, 387);
}

// The SHA-256 of a file by coreutils' sha256sum, independent of the program's own.
std::string Sha256Sum(const std::string& path) {
    const std::string command = "sha256sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char digest[65] = {};
    const std::size_t got = std::fread(digest, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(digest, got);
}

constexpr const char* SmallSweep =
    R"({"boids": 15, "steps": 6, "every": 2, "repetitions": 2, "seed": 7,
        "settings": {"TurnRate": [0.02, 0.05]}})";

TEST_F(HeadlessProgramTest, FromTableToSummariesAndCellsEachWithItsMetadata) {
    Write("s.json", SmallSweep);
    const std::string table = Path("t.csv");
    ASSERT_EQ(Run({"--sweep", Path("s.json"), "--out", table, "--jobs", "2"}).ExitCode, 0);
    TRun run = Run({"--summarize", table, "--from", "2", "--out", Path("r.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out + run.Err, "");
    run = Run({"--aggregate", Path("r.csv"), "--out", Path("c.csv")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;

    const std::string cells = ReadFile(Path("c.csv"));
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 3);  // the header and two cells
    EXPECT_EQ(cells.rfind("boids,TurnRate,runs,polarisation_mean,", 0), 0u) << cells;
    // Standard output gets the same bytes, and no metadata is written for it.
    run = Run({"--summarize", table, "--from", "2", "--out", "-"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, ReadFile(Path("r.csv")));
    EXPECT_FALSE(Exists(Path("-")));
    EXPECT_FALSE(Exists(Path("--metadata.json")));

    // Each metadata file names its table and every column in order, and the hashes are those
    // sha256sum gives for the bytes.
    const struct {
        const char* Csv;
        const char* Source;
    } outputs[] = {{"t.csv", nullptr}, {"r.csv", "t.csv"}, {"c.csv", "r.csv"}};
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.Csv);
        const auto metadata = nlohmann::json::parse(ReadFile(Path(output.Csv) + "-metadata.json"));
        EXPECT_EQ(metadata.at("@context"), "http://www.w3.org/ns/csvw");
        EXPECT_EQ(metadata.at("url"), output.Csv);
        const std::string text = ReadFile(Path(output.Csv));
        const std::string header = text.substr(0, text.find("\r\n"));
        std::string names;
        for (const auto& column : metadata.at("tableSchema").at("columns")) {
            names += (names.empty() ? "" : ",") + column.at("name").get<std::string>();
            EXPECT_TRUE(column.contains("datatype")) << column;
        }
        EXPECT_EQ(names, header);
        const auto& used = metadata.at("prov:wasGeneratedBy").at("prov:used");
        if (output.Source != nullptr) {
            EXPECT_EQ(used.at(0).at("@id"), output.Source);
            EXPECT_EQ(used.at(0).at("schema:sha256"), Sha256Sum(Path(output.Source)));
        } else {
            const std::string sweep = used.at(0).at("schema:text");
            Write("resolved.json", sweep);
            EXPECT_EQ(used.at(0).at("schema:sha256"), Sha256Sum(Path("resolved.json")));
            EXPECT_EQ(nlohmann::json::parse(sweep).at("seed"), 7);
        }
    }
    EXPECT_EQ(nlohmann::json::parse(ReadFile(Path("r.csv-metadata.json")))
                  .at("prov:wasGeneratedBy")
                  .at("prov:used")
                  .at(1)
                  .at("schema:value"),
              2);

    // The same inputs give the same bytes, the metadata included.
    const std::string first = ReadFile(table + "-metadata.json");
    ASSERT_EQ(Run({"--sweep", Path("s.json"), "--out", Path("u.csv"), "--jobs", "1"}).ExitCode, 0);
    std::string second = ReadFile(Path("u.csv-metadata.json"));
    const auto url = second.find("\"u.csv\"");
    ASSERT_NE(url, std::string::npos);
    second.replace(url, 7, "\"t.csv\"");
    EXPECT_EQ(first, second);
}

TEST_F(HeadlessProgramTest, BadTablesAndOptionsOfSummariesExitWith2AndWriteNothing) {
    Write("s.json", SmallSweep);
    ASSERT_EQ(Run({"--sweep", Path("s.json"), "--out", Path("t.csv")}).ExitCode, 0);
    Write("bad.csv",
          "run,seed,boids,step,polarisation,state\r\n0,1,5,0,0.5,swarm\r\n0,1,5,0,x,\r\n");
    Write("r.csv", "old");
    const std::vector<TBadRun> cases = {
        {"no output", "", {"--summarize", "@/t.csv"}, "--summarize needs --out RUNS.csv"},
        {"both commands",
         "",
         {"--summarize", "@/t.csv", "--aggregate", "@/t.csv", "--out", "@/r.csv"},
         "--summarize and --aggregate cannot be used together"},
        {"--from with --aggregate",
         "",
         {"--aggregate", "@/t.csv", "--from", "3", "--out", "@/r.csv"},
         "--aggregate takes only --out, not --from"},
        {"--from alone",
         "",
         {"--boids", "3", "--steps", "1", "--from", "3"},
         "--from goes with --summarize"},
        {"another command's option",
         "",
         {"--summarize", "@/t.csv", "--jobs", "2", "--out", "@/r.csv"},
         "--summarize takes only --from and --out, not --jobs"},
        {"bad first step",
         "",
         {"--summarize", "@/t.csv", "--from", "-4", "--out", "@/r.csv"},
         "--from: expected a whole number from 0 to 2147483647, got '-4'"},
        {"missing table",
         "",
         {"--summarize", "@/none.csv", "--out", "@/r.csv"},
         "none.csv: cannot open: No such file or directory"},
        {"damaged table",
         "",
         {"--summarize", "@/bad.csv", "--out", "@/r.csv"},
         "bad.csv: line 3: step 0 after step 0 of the same run"},
        {"a sweep table is no summaries",
         "",
         {"--aggregate", "@/t.csv", "--out", "@/r.csv"},
         "t.csv: no column 'rows'"},
        {"output is the input",
         "",
         {"--summarize", "@/t.csv", "--out", "@/./t.csv"},
         "--out names the input file of --summarize"},
        {"metadata is the input",
         "",
         {"--aggregate", "@/t.csv-metadata.json", "--out", "@/t.csv"},
         "--out's metadata names the input file of --aggregate"},
        {"output in a missing folder",
         "",
         {"--summarize", "@/t.csv", "--out", "@/no/r.csv"},
         "cannot write: its folder does not exist"},
    };
    for (const TBadRun& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> arguments;
        for (std::string argument : c.Arguments) {
            if (argument.rfind('@', 0) == 0) {
                argument = m_folder + argument.substr(1);
            }
            arguments.push_back(argument);
        }
        const std::string tableBefore = ReadFile(Path("t.csv"));
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_EQ(run.Err.rfind("boids-headless: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.Fragment), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        EXPECT_EQ(ReadFile(Path("r.csv")), "old");
        EXPECT_FALSE(Exists(Path("r.csv-metadata.json")));
        EXPECT_EQ(ReadFile(Path("t.csv")), tableBefore);
    }
}

}  // namespace
}  // namespace boids
