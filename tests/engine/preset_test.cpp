/*
 * Checks how a preset of bar positions, flock size, obstacles and drawing area is read from and
 * written to a section of an ini file. The tests write the ini text by hand or through
 * TPreset::Write, read it back with TPreset::Read and compare the fields, while the write tests
 * also compare the file's exact text. Bad input does not stop a read: its messages come back
 * inside the preset, for obstacles as a stored exception that ErrorOf turns into text. For
 * obstacle lines a plain index-by-index lookup serves as the reference for the result.
 */
#include "engine/preset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/conversions.h"
#include "platform/trunc.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

namespace fs = std::filesystem;

using test::ReadFile;
using test::WriteFile;

// Gives the message held in a stored exception, or an empty string when there is none, so "no
// error" can be compared like any other text. Only EConvertError is caught; an exception of
// another type leaves the function and fails the test.
std::string ErrorOf(const std::exception_ptr& error) {
    if (!error) {
        return {};
    }
    try {
        std::rethrow_exception(error);
    } catch (const EConvertError& e) {
        return e.what();
    }
}

// Positions the window's bars stand at before the load: the defaults of missing lines.
constexpr TTrackBarPositions Current = {13, 9, 60, 20, 19, 5, 4, 7};

class PresetTest : public test::TTempFolderTest {
protected:
    void SetUp() override {
        // The base fixture is set up before Path is asked for a name in its folder.
        TTempFolderTest::SetUp();
        m_path = Path("boids.ini");
    }

    std::string m_path;
};

TEST_F(PresetTest, ReadCases) {
    struct Case {
        const char* Name;
        // An empty text means that the file is not written, which differs from a file whose
        // section holds nothing.
        std::string Section;  // the lines of [P]; none: no file at all
        bool WithObstacles;
        std::int32_t MaxSpeed;  // tbMaxSpeed's position after the read
        std::int32_t BoidCount;
        // The count as the file states it, not the number of obstacles read: with "obstacle 0"
        // missing and a count of 2 it stays 2 while one obstacle is read.
        std::int32_t ObstacleCount;
        std::vector<TPresetObstacle> Obstacles;
        // The message for the first bad obstacle line, empty if none; obstacles read before that
        // line are still expected in Obstacles.
        std::string Error;
    };
    const std::string longField(1019, '7');
    // Bar positions are brought into range, so 99 reads as 30 and -4 as 1, whereas a flock size of
    // -3 is kept as it stands. An unreadable or missing position falls back to the 13 of Current,
    // an unreadable or missing flock size to 25, which does not come from Current.
    const Case cases[] = {
        {"no file", "", true, 13, 25, 0, {}, ""},
        {"other spellings and hex", "TBMAXSPEED = 2\r\nBoidCount=0x0A\r\n", true, 2, 10, 0, {}, ""},
        {"position above the range", "tbMaxSpeed=99\r\n", true, 30, 25, 0, {}, ""},
        {"position below the range", "tbMaxSpeed=-4\r\n", true, 1, 25, 0, {}, ""},
        {"bad numbers keep their defaults",
         "tbMaxSpeed=abc\r\nboidcount=1x\r\n",
         true,
         13,
         25,
         0,
         {},
         ""},
        {"negative flock size as read", "boidcount=-3\r\n", true, 13, -3, 0, {}, ""},
        {"largest flock size", "boidcount=25000\r\n", true, 13, 25000, 0, {}, ""},
        {"fractions cut toward zero",
         "obstacle 0=10.9,3.7,20.5\r\nobstacle 1=-3.7,-0.5,7\r\nobstacle count=2\r\n",
         true,
         13,
         25,
         2,
         {{10, 3, 20}, {-3, 0, 7}},
         ""},
        {"missing line skipped",
         "obstacle 1=50,60,20\r\nobstacle count=2\r\n",
         true,
         13,
         25,
         2,
         {{50, 60, 20}},
         ""},
        {"stale lines after fewer obstacles",
         "obstacle 0=1,2,3\r\nobstacle 1=4,5,6\r\nobstacle 2=7,8,9\r\nobstacle count=1\r\n",
         true,
         13,
         25,
         1,
         {{1, 2, 3}},
         ""},
        {"outside a run no obstacle line is read",
         "obstacle 0=x\r\nobstacle count=1\r\n",
         false,
         13,
         25,
         1,
         {},
         ""},
        {"extra field",
         "obstacle 0=1,2,3\r\nobstacle 1=1,2,3,4\r\nobstacle count=2\r\n",
         true,
         13,
         25,
         2,
         {{1, 2, 3}},
         "'3,4' is not a valid floating point value"},
        {"empty field",
         "obstacle 0=5,,20\r\nobstacle 1=1,2,3\r\nobstacle count=2\r\n",
         true,
         13,
         25,
         2,
         {},
         "'' is not a valid floating point value"},
        {"over-long field quoted short",
         "obstacle 0=1,2," + longField + "\r\nobstacle count=1\r\n",
         true,
         13,
         25,
         1,
         {},
         "'" + std::string(40, '7') + "...' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The file of the previous case must go, or a case without a file would read the old one.
        // Removing a file that does not exist is no error, so the first pass is fine.
        fs::remove(m_path);
        if (!c.Section.empty()) {
            // The 99 in the other section must not be picked up, and the heading is [p] while the
            // read asks for "P", so each case with a file also relies on section names ignoring
            // letter case.
            WriteFile(m_path, "[Other]\r\nboidcount=99\r\n[p]\r\n" + c.Section);
        }
        const TPreset preset = TPreset::Read(TIniFile(m_path), "P", Current, c.WithObstacles);
        EXPECT_EQ(preset.Positions[0], c.MaxSpeed);
        // Index 0 is tbMaxSpeed, the only bar the cases set; the others have no line and must keep
        // the positions passed in.
        for (std::size_t i = 1; i < TrackBarCount; ++i) {
            EXPECT_EQ(preset.Positions[i], Current[i]) << TrackBars()[i].Name;
        }
        EXPECT_EQ(preset.BoidCount, c.BoidCount);
        EXPECT_EQ(preset.ObstacleCount, c.ObstacleCount);
        ASSERT_EQ(preset.Obstacles.size(), c.Obstacles.size());
        for (std::size_t i = 0; i < c.Obstacles.size(); ++i) {
            EXPECT_EQ(preset.Obstacles[i].X, c.Obstacles[i].X) << i;
            EXPECT_EQ(preset.Obstacles[i].Y, c.Obstacles[i].Y) << i;
            EXPECT_EQ(preset.Obstacles[i].Radius, c.Obstacles[i].Radius) << i;
        }
        EXPECT_EQ(ErrorOf(preset.ObstacleError), c.Error);
    }
}

// What reading every index from 0 to count - 1 in turn gives: the obstacles and the error.
struct TLookedUp {
    std::vector<TPresetObstacle> Obstacles;
    std::string Error;
};

// The reference for TPreset::Read: it asks for each key by its exact index, so increasing order
// and the skipping of gaps follow from the loop itself. It costs one lookup per index, which suits
// small counts only; a count of 0 or less gives an empty result.
TLookedUp ReadEveryIndex(const TIniFile& file, const std::string& name, std::int32_t count) {
    TLookedUp result;
    for (std::int32_t i = 0; i < count; ++i) {
        // The default is a line break, which a value taken from one line cannot contain. Getting
        // it back therefore means that the key is missing, while a key with an empty value goes on
        // to the conversion and fails there.
        const std::string line = file.ReadString(name, "obstacle " + std::to_string(i), "\n");
        if (line == "\n") {
            continue;
        }
        try {
            // Only the first comma splits here, and the radius is all that follows the second. For
            // "1,2,3,4" the rest is "2,3,4", Y is 2 and the radius text is "3,4", which is why the
            // message quotes both numbers.
            const std::string rest = TextAfter(',', line);
            TPresetObstacle obstacle;
            obstacle.X = Trunc(TextToReal(TextBefore(',', line)));
            obstacle.Y = Trunc(TextToReal(TextBefore(',', rest)));
            obstacle.Radius = Trunc(TextToReal(TextAfter(',', rest)));
            // Reached only when all three numbers converted, so a line that fails halfway leaves
            // no partial obstacle behind.
            result.Obstacles.push_back(obstacle);
        } catch (const EConvertError& error) {
            result.Error = error.what();
            // The first bad line ends the reading: later indices are not tried, and the obstacles
            // before it stay.
            break;
        }
    }
    return result;
}

// Reduces obstacles to their X values, which the tests use as labels telling which lines were read
// and in what order.
std::vector<double> XsOf(const std::vector<TPresetObstacle>& obstacles) {
    std::vector<double> xs;
    for (const TPresetObstacle& o : obstacles) {
        xs.push_back(o.X);
    }
    return xs;
}

// Obstacle lines are found from the section's key names; the result must be the one that
// looking up every index in turn gives. Each line's X tells which line it was.
TEST_F(PresetTest, ObstacleLinesAsEveryIndexLookedUpInTurnFindsThem) {
    struct Case {
        const char* Name;
        // Each line needs its own line end, the last one too, because the count line is appended
        // directly after this text.
        std::string Lines;  // of [P], "obstacle count" not included
        std::int32_t Count;
        std::vector<double> Xs;  // of the obstacles read, in order
    };
    const Case cases[] = {
        {"sparse, in increasing index whatever the file order",
         "obstacle 7=7,0,1\r\nobstacle 0=0,0,1\r\ntbMaxSpeed=3\r\nobstacle 3=3,0,1\r\n",
         10,
         {0, 3, 7}},
        {"indices at or above the count are left out",
         "obstacle 0=0,0,1\r\nobstacle 1=1,0,1\r\nobstacle 2=2,0,1\r\nobstacle 3=3,0,1\r\n",
         2,
         {0, 1}},
        {"the first line of a repeated key holds its value",
         "obstacle 1=1,0,1\r\nOBSTACLE 1=11,0,1\r\nobstacle 1=21,0,1\r\n",
         3,
         {1}},
        {"letter case and blanks round the key and the value",
         "OBSTACLE 2=2,0,1\r\n  Obstacle 0 \t=\t 0,0,1  \r\n",
         3,
         {0, 2}},
        {"other spellings of an index are other keys",
         "obstacle 01=1,0,1\r\nobstacle +2=2,0,1\r\nobstacle -3=3,0,1\r\nobstacle 4.0=4,0,1\r\n"
         "obstacle  5=5,0,1\r\nobstacle\t6=6,0,1\r\nobstacle7=7,0,1\r\nobstacle 8x=8,0,1\r\n"
         "obstacle \xD9=9,0,1\r\n; obstacle 1=11,0,1\r\nobstacle 0=10,0,1\r\n",
         12,
         {10}},
        {"the first bad line in index order stops the reading",
         "obstacle 2=x,0,1\r\nobstacle 1=1,0,1\r\nobstacle 3=3,0,1\r\nobstacle 0=0,0,1\r\n"
         "obstacle 0=0,0\r\n",
         4,
         {0, 1}},
        {"a count of 0 or less reads none", "obstacle 0=0,0,1\r\n", -1, {}},
        {"no obstacle lines at all", "boidcount=3\r\n", 5, {}},
    };
    for (const Case& c : cases) {
        // The lines outside the first [P] carry X values 91 to 93, which no case expects, so one
        // read by mistake shows up in the list.
        SCOPED_TRACE(c.Name);
        // Lines outside the first [P] must never count: before any section, in another
        // section and in a second section of the same name.
        WriteFile(m_path, "obstacle 1=91,0,1\r\n[Other]\r\nobstacle 1=92,0,1\r\n[P]\r\n" + c.Lines +
                              "obstacle count=" + std::to_string(c.Count) +
                              "\r\n[p]\r\nobstacle 1=93,0,1\r\n");
        const TIniFile file(m_path);
        const TPreset preset = TPreset::Read(file, "p", Current, true);
        // The reference is compared with the hand-written list as well, so an error shared by both
        // ways of reading would still be noticed.
        const TLookedUp expected = ReadEveryIndex(file, "P", c.Count);
        EXPECT_EQ(XsOf(preset.Obstacles), c.Xs);
        ASSERT_EQ(XsOf(expected.Obstacles), c.Xs);
        for (std::size_t i = 0; i < c.Xs.size(); ++i) {
            EXPECT_EQ(preset.Obstacles[i].Y, expected.Obstacles[i].Y) << i;
            EXPECT_EQ(preset.Obstacles[i].Radius, expected.Obstacles[i].Radius) << i;
        }
        // With "obstacle 2=x,0,1" and a count of 4, both ways read indices 0 and 1, fail on the
        // "x" and never reach index 3, so the messages must agree too.
        EXPECT_EQ(ErrorOf(preset.ObstacleError), expected.Error);
    }
}

// A count near the top of the range must not mean two thousand million lookups; indices
// whose digits do not fit into 32 bits are other keys, not indices cut to fit.
TEST_F(PresetTest, HugeObstacleCountReadsOnlyTheLinesThere) {
    WriteFile(m_path,
              "[P]\r\nobstacle 2147483647=1,0,1\r\nobstacle 4294967296=2,0,1\r\n"
              "obstacle 12345678901=3,0,1\r\nobstacle 2147483646=4,0,1\r\nobstacle 5=5,0,1\r\n"
              "obstacle count=2147483647\r\n[Q]\r\nobstacle count=2147483647\r\n");
    const TIniFile file(m_path);
    const TPreset preset = TPreset::Read(file, "P", Current, true);
    EXPECT_EQ(preset.ObstacleCount, 2147483647);
    // Index 5 comes first, then 2147483646, the last one below the count; 2147483647 equals the
    // count and is left out. Were 4294967296 cut to 32 bits it would become index 0 and put an X
    // of 2 at the front.
    EXPECT_EQ(XsOf(preset.Obstacles), (std::vector<double>{5, 4}));
    EXPECT_FALSE(preset.ObstacleError);
    // A huge count with no obstacle lines at all must also end at once with nothing read.
    EXPECT_TRUE(TPreset::Read(file, "Q", Current, true).Obstacles.empty());
}

// Too many boids read as the default flock size with the message; the rest still reads.
TEST_F(PresetTest, TooManyBoidsReadAsTheDefault) {
    WriteFile(m_path,
              "[P]\r\ntbTurnRate=30\r\nboidcount=25001\r\nobstacle 0=1,2,3\r\n"
              "obstacle count=1\r\n[Q]\r\nboidcount=25000\r\n");
    const TIniFile file(m_path);
    const TPreset preset = TPreset::Read(file, "P", Current, true);
    EXPECT_EQ(preset.BoidCountError,
              "25001 boids are too many: the number of boids must be at most 25000");
    // The default takes the place of the refused 25001; the 25000 of [Q] below is the largest size
    // accepted and gives no message.
    EXPECT_EQ(preset.BoidCount, 25);
    EXPECT_EQ(preset.Positions[5], 30);  // tbTurnRate
    EXPECT_EQ(XsOf(preset.Obstacles), std::vector<double>{1});
    const TPreset most = TPreset::Read(file, "Q", Current, true);
    EXPECT_EQ(most.BoidCount, 25000);
    EXPECT_TRUE(most.BoidCountError.empty());
}

// The example of a preset saved during a run into a file without it, then saved again
// with fewer obstacles: the lines of the earlier ones stay and reading ignores them.
TEST_F(PresetTest, WriteThenSaveAgainWithFewerObstacles) {
    WriteFile(m_path, "; mine\r\n[Windy]\r\ntbMaxSpeed=30\r\n");
    TIniFile file(m_path);
    TPreset calm;
    calm.Obstacles = {{245, 130, 20}, {100, 300, 20}, {-1, 2, 3}};
    calm.Write(file, "Calm");
    // The new section goes after the existing text, which stays untouched, comment line included.
    // The file is read while the TIniFile still exists, so Write must have put its text on disk by
    // the time it returns.
    EXPECT_EQ(ReadFile(m_path),
              "; mine\r\n[Windy]\r\ntbMaxSpeed=30\r\n[Calm]\r\ntbMaxSpeed=12\r\ntbSpeedChange=9\r\n"
              "tbSensorRange=60\r\ntbOptimalDistance=20\r\ntbTooClose=19\r\ntbTurnRate=5\r\n"
              "tbLineLength=4\r\ntbStayInCenter=0\r\nboidcount=25\r\nobstacle 0=245,130,20\r\n"
              "obstacle 1=100,300,20\r\nobstacle 2=-1,2,3\r\nobstacle count=3\r\n");

    calm.Obstacles.resize(1);
    calm.Positions[5] = 30;
    calm.BoidCount = 40;
    // The other spelling must find the existing [Calm]: its heading keeps its letters and changed
    // values are replaced in place. Only the count drops to 1, so the lines of obstacles 1 and 2
    // remain.
    calm.Write(file, "CALM");
    EXPECT_EQ(ReadFile(m_path),
              "; mine\r\n[Windy]\r\ntbMaxSpeed=30\r\n[Calm]\r\ntbMaxSpeed=12\r\ntbSpeedChange=9\r\n"
              "tbSensorRange=60\r\ntbOptimalDistance=20\r\ntbTooClose=19\r\ntbTurnRate=30\r\n"
              "tbLineLength=4\r\ntbStayInCenter=0\r\nboidcount=40\r\nobstacle 0=245,130,20\r\n"
              "obstacle 1=100,300,20\r\nobstacle 2=-1,2,3\r\nobstacle count=1\r\n");
    const TPreset back = TPreset::Read(file, "Calm", Current, true);
    // Current differs from the saved positions at indices 0, 5 and 7 (13, 5 and 7 against 12, 30
    // and 0), so equality shows that these came from the file and not from the defaults.
    EXPECT_EQ(back.Positions, calm.Positions);
    EXPECT_EQ(back.BoidCount, 40);
    ASSERT_EQ(back.Obstacles.size(), 1u);
    EXPECT_EQ(back.Obstacles[0].X, 245);
}

// The drawing area's size: written only when it is not the designed one, read back, and
// written again as the designed size once the section holds it, so the old size is gone.
TEST_F(PresetTest, AreaSizeRoundTripAndOlderPresets) {
    TIniFile file(m_path);
    TPreset designed;
    designed.Write(file, "Old");
    EXPECT_FALSE(ReadFile(m_path).find("area") != std::string::npos);
    const TPreset old = TPreset::Read(file, "Old", Current, true);
    // HasArea tells whether the section holds a size line, not whether the size differs from the
    // designed one; without such lines the designed size is filled in.
    EXPECT_FALSE(old.HasArea);
    EXPECT_EQ(old.AreaWidth, FlockWidth);
    EXPECT_EQ(old.AreaHeight, FlockHeight);

    TPreset wide;
    wide.AreaWidth = 800;
    wide.AreaHeight = 600;
    wide.Write(file, "Wide");
    EXPECT_TRUE(
        ReadFile(m_path).ends_with("obstacle count=0\r\nareawidth=800\r\nareaheight=600\r\n"));
    // Obstacles are not asked for here, and the area must be read all the same.
    const TPreset back = TPreset::Read(file, "Wide", Current, false);
    EXPECT_TRUE(back.HasArea);
    EXPECT_EQ(back.AreaWidth, 800);
    EXPECT_EQ(back.AreaHeight, 600);

    designed.Write(file, "Wide");
    const TPreset again = TPreset::Read(file, "Wide", Current, false);
    // Still true although the size is the designed one again: leaving the lines out on this save
    // would have kept 800 by 600 in the file.
    EXPECT_TRUE(again.HasArea);
    EXPECT_EQ(again.AreaWidth, FlockWidth);
    EXPECT_EQ(again.AreaHeight, FlockHeight);

    // Sizes the window cannot show read as the nearest it can; a bad number as the design.
    const struct {
        const char* Lines;
        std::int32_t Width;
        std::int32_t Height;
    } cases[] = {
        {"areawidth=100\r\nareaheight=99999\r\n", FlockWidth, MaxAreaSide},
        {"areawidth=abc\r\nareaheight=500\r\n", FlockWidth, 500},
        {"areaheight=0x400\r\n", FlockWidth, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        WriteFile(m_path, std::string("[P]\r\n") + c.Lines);
        // The same TIniFile is used after the file was rewritten behind it, so each read must see
        // the text now on disk and not an earlier copy.
        const TPreset read = TPreset::Read(file, "P", Current, true);
        EXPECT_TRUE(read.HasArea);
        EXPECT_EQ(read.AreaWidth, c.Width);
        EXPECT_EQ(read.AreaHeight, c.Height);
    }
}

}  // namespace
}  // namespace boids
