// Writing several keys of a section in one replacement of the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/inifile.h"
#include "support/tempfolder.h"

namespace boids {
namespace {

namespace fs = std::filesystem;

using TValues = std::vector<std::pair<std::string, std::string>>;

using test::ReadFile;
using test::WriteFile;

// A preset save: eight bar positions, the flock size, two obstacles and their count.
const TValues PresetSave = {
    {"tbMaxSpeed", "12"},         {"tbSpeedChange", "9"},       {"tbSensorRange", "60"},
    {"tbOptimalDistance", "20"},  {"tbTooClose", "19"},         {"tbTurnRate", "5"},
    {"tbLineLength", "4"},        {"tbStayInCenter", "0"},      {"boidcount", "25"},
    {"obstacle 0", "245,130,20"}, {"obstacle 1", "100,300,20"}, {"obstacle count", "2"},
};

using IniBatchTest = test::TTempFolderTest;

// The batch gives the bytes of one write per key, whatever the file held before: other
// sections, comments and the keys' own spellings stay, stale obstacle lines stay, keys
// already there are replaced in place and new ones go after the section's last key.
TEST_F(IniBatchTest, SameBytesAsOneWritePerKey) {
    struct Case {
        const char* Name;
        bool FileExists;
        std::string Text;
    };
    const Case cases[] = {
        {"no file", false, ""},
        {"empty file", true, ""},
        {"other sections only", true, "; presets\r\n[Windy]\r\ntbMaxSpeed=30\r\n"},
        {"section already there", true,
         "[Other]\r\nboidcount=3\r\n\r\n[CALM]\r\n; kept\r\n  TBMAXSPEED = 3\r\n"
         "obstacle 2=1,2,3\r\nobstacle count=3\r\n[Last]\r\nx=1"},
        {"last line without line end", true, "[Calm]\r\nboidcount=1"},
        {"LF line ends", true, "[a]\nk=v\n[Calm]\ntbTurnRate=9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path single = Path("single.ini");
        const fs::path batch = Path("batch.ini");
        fs::remove(single);
        fs::remove(batch);
        if (c.FileExists) {
            WriteFile(single, c.Text);
            WriteFile(batch, c.Text);
        }
        TIniFile one(single.string());
        for (const auto& [key, value] : PresetSave) {
            one.WriteString("Calm", key, value);
        }
        TIniFile(batch.string()).WriteStrings("Calm", PresetSave);
        const std::string expected = ReadFile(single);
        EXPECT_NE(expected, c.Text);
        EXPECT_EQ(ReadFile(batch), expected);
    }
}

// A failure anywhere in the batch leaves the old file as it was and no temporary file.
TEST_F(IniBatchTest, FailureLeavesTheOldFile) {
    const fs::path path = Path("boids.ini");
    const std::string old = "[Calm]\r\ntbMaxSpeed=3\r\nobstacle count=0\r\n";
    TValues badKeyMidway = PresetSave;
    badKeyMidway.insert(badKeyMidway.begin() + 6, {"[section", "1"});

    struct Case {
        const char* Name;
        const TValues* Values;
        bool ReadOnly;
        const char* Reason;
    };
    for (const Case& c :
         {Case{"a key that cannot be stored, midway", &badKeyMidway, false,
               "a key cannot begin with \"[\""},
          Case{"a file that cannot be replaced", &PresetSave, true, "the file is read-only"}}) {
        SCOPED_TRACE(c.Name);
        std::error_code ignored;
        fs::permissions(path, fs::perms::owner_all, ignored);
        WriteFile(path, old);
        if (c.ReadOnly) {
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        }
        try {
            TIniFile(path.string()).WriteStrings("Calm", *c.Values);
            ADD_FAILURE() << "no EIniFileError";
        } catch (const EIniFileError& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + path.string() + ": " + c.Reason);
        }
        EXPECT_EQ(ReadFile(path), old);
        EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
    }
}

}  // namespace
}  // namespace boids
