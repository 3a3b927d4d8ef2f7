/*
 * Checks how a scenario in JSON becomes a TScenario, and what is said when it cannot.
 * ParseScenario works on text, and ReadScenarioFile reads a file and puts its path before the
 * message. Bad input ends in an EScenarioError whose message is a single line that names the
 * place, such as "boids[1].Y", and the reason. The file tests work in a temporary folder from
 * their base class.
 */
#include "headless/scenario.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/tempfolder.h"

namespace boids {
namespace {

// Unset values are handled in two ways: a boid keeps a missing key as an empty optional, to be
// filled in later, while an obstacle gets its defaults while it is being read. Whole numbers such
// as 50 or -3 are accepted where a fraction is allowed.
TEST(ScenarioReaderTest, ReadsEveryKeyOfTheFormat) {
    const TScenario s = ParseScenario(R"({"width": 300, "height": 200, "blanking": false,
        "settings": {"MaxSpeed": 6.0, "SpeedChange": 0.08, "SensorRange": 50, "LineLength": 4.5,
                     "OptimalDistance": 21, "StayInCenter": 1.5, "TooClose": 18, "TooCloseInner": 16,
                     "TurnRate": 0.07},
        "boids": [{"X": 10.5, "Y": 20.0, "Speed": 0.7, "Heading": 1.2}, {"Heading": -3}],
        "obstacles": [{"X": 100, "Y": -80, "Radius": 21, "Visible": false}, {}]})");
    EXPECT_EQ(s.Width, 300);
    EXPECT_EQ(s.Height, 200);
    EXPECT_FALSE(s.Blanking);
    EXPECT_EQ(s.Settings.At("MaxSpeed"), 6.0);
    EXPECT_EQ(s.Settings.At("SpeedChange"), 0.08);
    EXPECT_EQ(s.Settings.At("SensorRange"), 50.0);
    EXPECT_EQ(s.Settings.At("LineLength"), 4.5);
    EXPECT_EQ(s.Settings.At("OptimalDistance"), 21.0);
    EXPECT_EQ(s.Settings.At("StayInCenter"), 1.5);
    EXPECT_EQ(s.Settings.At("TooClose"), 18.0);
    EXPECT_EQ(s.Settings.At("TooCloseInner"), 16.0);
    EXPECT_EQ(s.Settings.At("TurnRate"), 0.07);
    ASSERT_EQ(s.Boids.size(), 2u);
    EXPECT_EQ(s.Boids[0].X, 10.5);
    EXPECT_EQ(s.Boids[0].Y, 20.0);
    EXPECT_EQ(s.Boids[0].Speed, 0.7);
    EXPECT_EQ(s.Boids[0].Heading, 1.2);
    EXPECT_FALSE(s.Boids[1].X.has_value());
    EXPECT_FALSE(s.Boids[1].Y.has_value());
    EXPECT_FALSE(s.Boids[1].Speed.has_value());
    EXPECT_EQ(s.Boids[1].Heading, -3.0);
    ASSERT_EQ(s.Obstacles.size(), 2u);
    EXPECT_EQ(s.Obstacles[0].X, 100);
    EXPECT_EQ(s.Obstacles[0].Y, -80);
    EXPECT_EQ(s.Obstacles[0].Radius, 21);
    EXPECT_FALSE(s.Obstacles[0].Visible);
    // An obstacle without keys is the one a click places at the origin.
    EXPECT_EQ(s.Obstacles[1].X, 0);
    EXPECT_EQ(s.Obstacles[1].Radius, 20);
    EXPECT_TRUE(s.Obstacles[1].Visible);
}

TEST(ScenarioReaderTest, AnEmptyObjectGivesTheDefaults) {
    // The spaces around the object are legal JSON and must not count as extra text.
    const TScenario s = ParseScenario(" {} ");
    EXPECT_EQ(s.Width, 528);
    EXPECT_EQ(s.Height, 387);
    EXPECT_TRUE(s.Blanking);
    // A setting that was not given stays empty, unlike the width and height, which are filled in
    // at once. Whoever uses the settings can therefore tell "not given" from a given value.
    EXPECT_FALSE(s.Settings.At("MaxSpeed").has_value());
    EXPECT_FALSE(s.Settings.At("TooCloseInner").has_value());
    EXPECT_TRUE(s.Boids.empty());
    EXPECT_TRUE(s.Obstacles.empty());
}

// The limits are inclusive, and a height of 0 is allowed. The table of bad scenarios below holds
// the nearest values outside, such as 16385 and 2147483648.
TEST(ScenarioReaderTest, TakesTheLimitsThemselves) {
    const TScenario s = ParseScenario(R"({"width": 16384, "height": 0,
        "boids": [{"X": 1e12, "Y": -1e12}],
        "obstacles": [{"X": -2147483648, "Y": 2147483647, "Radius": 0}]})");
    EXPECT_EQ(s.Width, 16384);
    EXPECT_EQ(s.Height, 0);
    EXPECT_EQ(s.Boids[0].X, 1e12);
    // Written as a subtraction because 2147483648 does not fit an int, so a plain -2147483648
    // would be a negated value of a wider type.
    EXPECT_EQ(s.Obstacles[0].X, -2147483647 - 1);
    EXPECT_EQ(s.Obstacles[0].Y, 2147483647);
}

TEST(ScenarioReaderTest, HoldsAtMostAsManyBoidsAsTheFlockCommand) {
    std::string json = R"({"boids": [{})";
    // Starts at 1 because the string already holds the first boid; 999999 more make the million.
    // The array is left open so that the same text can be closed at the limit or after one boid
    // more.
    for (int i = 1; i < 1000000; ++i) {
        json += ",{}";
    }
    EXPECT_EQ(ParseScenario(json + "]}").Boids.size(), 1000000u);
    try {
        (void)ParseScenario(json + ",{}]}");
        ADD_FAILURE() << "accepted";
    } catch (const EScenarioError& error) {
        EXPECT_STREQ(error.what(), "boids: more than the limit of 1000000 boids");
    }
}

// One refused input with the message it must give.
struct TBadScenario {
    const char* Json;
    const char* Message;  // the whole message, or its beginning when it ends in "..."
};

// Several rows stand close to a neighbouring rule. 18446744073709551615 is the largest unsigned
// 64-bit number and would turn into -1 if forced into a signed one, yet it must be called too
// large, not negative. 528.0 is whole but written with a fraction, so it is refused. 1e999 does
// not fit a double, while 1.5e12 does and only breaks the limit of the format. In the last row the
// line break and the quote within the key come out as \x0a and \x22, which keeps the message on
// one line.
const TBadScenario BadScenarios[] = {
    {"", "malformed JSON: parse error at line 1, column 1: ..."},
    {R"({"width": 528,})", "malformed JSON: ..."},
    {"{} {}", "malformed JSON: ..."},
    {"{\"\xff\": 1}", "malformed JSON: ..."},
    {"[]", "scenario: expected a JSON object, got an array"},
    {R"({"width": -1})", "width: must not be negative, got -1"},
    {R"({"height": -387})", "height: must not be negative, got -387"},
    {R"({"height": 16385})", "height: larger than the limit of 16384"},
    {R"({"width": 18446744073709551615})", "width: larger than the limit of 16384"},
    {R"({"width": 528.0})",
     "width: expected an integer, got a number with a fraction or an exponent"},
    {R"({"width": "528"})", "width: expected an integer, got a string"},
    {R"({"blanking": 1})", "blanking: expected true or false, got an integer"},
    {R"({"settings": []})", "settings: expected an object, got an array"},
    {R"({"settings": {"MaxSpeed": "6"}})", "settings.MaxSpeed: expected a number, got a string"},
    {R"({"settings": {"TurnRate": true}})", "settings.TurnRate: expected a number, got a boolean"},
    {R"({"settings": {"MaxSpeed": 1e999}})", "not a finite number: ..."},
    {R"({"boids": [{"X": -1e400}]})", "not a finite number: ..."},
    {R"({"settings": {"SensorRange": 1.5e12}})",
     "settings.SensorRange: larger in size than the limit of 1e12"},
    {R"({"settings": {"Maxspeed": 6}})", "settings: unknown key \"Maxspeed\""},
    {R"({"boids": {}})", "boids: expected an array, got an object"},
    {R"({"boids": [1]})", "boids[0]: expected an object, got an integer"},
    {R"({"boids": [{"X": 1}, {"Y": null}]})", "boids[1].Y: expected a number, got null"},
    {R"({"boids": [{"Color": 1}]})", "boids[0]: unknown key \"Color\""},
    {R"({"obstacles": [{"X": 1.5}]})",
     "obstacles[0].X: expected an integer, got a number with a fraction or an exponent"},
    {R"({"obstacles": [{"Radius": 2147483648}]})",
     "obstacles[0].Radius: larger than the limit of 2147483647"},
    {R"({"obstacles": [{"Y": -2147483649}]})",
     "obstacles[0].Y: smaller than the limit of -2147483648"},
    {R"({"obstacles": [{"Visible": "yes"}]})",
     "obstacles[0].Visible: expected true or false, got a string"},
    {R"({"obstacles": [[]]})", "obstacles[0]: expected an object, got an array"},
    {R"({"colour": 1})", "scenario: unknown key \"colour\""},
    {R"({"a\nb\"": 1})", "scenario: unknown key \"a\\x0ab\\x22\""},
};

TEST(ScenarioReaderTest, RefusesBadInputWithAOneLineMessage) {
    for (const TBadScenario& bad : BadScenarios) {
        SCOPED_TRACE(bad.Json);
        try {
            (void)ParseScenario(bad.Json);
            ADD_FAILURE() << "accepted";
        } catch (const EScenarioError& error) {
            const std::string message = error.what();
            const std::string expected = bad.Message;
            // The size is tested first because a shorter text would make the unsigned subtraction
            // wrap round. For "malformed JSON: ..." the first 16 characters are compared; the rest
            // is left open.
            if (expected.size() > 3 && expected.compare(expected.size() - 3, 3, "...") == 0) {
                EXPECT_EQ(message.substr(0, expected.size() - 3),
                          expected.substr(0, expected.size() - 3));
            } else {
                EXPECT_EQ(message, expected);
            }
            // Holds for the open-ended messages too, whose tails are not compared above.
            EXPECT_EQ(message.find('\n'), std::string::npos);
        }
    }
}

// Adds two helpers to the temporary folder: one writes a file and returns its path, the other
// turns a refusal into a string.
class ScenarioFileTest : public test::TTempFolderTest {
protected:
    std::string Write(const std::string& name, const std::string& text) {
        test::WriteFile(Path(name), text);
        return Path(name);
    }

    // Gives "accepted" when nothing is thrown, so a missing error shows up as a plain mismatch of
    // strings. An exception of another type is not caught and fails the test.
    static std::string MessageOf(const std::string& path) {
        try {
            (void)ReadScenarioFile(path);
        } catch (const EScenarioError& error) {
            return error.what();
        }
        return "accepted";
    }
};

TEST_F(ScenarioFileTest, ReadsAFile) {
    const TScenario s = ReadScenarioFile(Write("in.json", R"({"width": 64, "boids": [{"X": 3}]})"));
    EXPECT_EQ(s.Width, 64);
    ASSERT_EQ(s.Boids.size(), 1u);
    EXPECT_EQ(s.Boids[0].X, 3.0);
}

TEST_F(ScenarioFileTest, NamesTheFileInEveryError) {
    const std::string bad = Write("bad.json", R"({"width": -5})");
    EXPECT_EQ(MessageOf(bad), bad + ": width: must not be negative, got -5");
    // The reason after the colon is the system's own text for the error, so a missing file and a
    // folder can be told apart.
    EXPECT_EQ(MessageOf(m_folder + "/missing.json"),
              m_folder + "/missing.json: cannot open: No such file or directory");
    // A folder can be opened for reading, and only the read from it fails, hence "cannot read" and
    // not "cannot open".
    EXPECT_EQ(MessageOf(m_folder), m_folder + ": cannot read: Is a directory");
}

TEST_F(ScenarioFileTest, RefusesAFileLargerThanTheLimit) {
    // A sparse file of zero bytes just over the limit: read, never parsed.
    const std::string path = Write("huge.json", "");
    // truncate does not create a file, so an empty one is written first. One byte over is the
    // smallest size to be refused. As zero bytes are not JSON, a reader that parsed before it
    // checked the size would answer with a message about malformed JSON.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(TScenario::MaxFileSize) + 1), 0);
    EXPECT_EQ(MessageOf(path), path + ": larger than the limit of 64 MiB");
}

}  // namespace
}  // namespace boids
