/*
 * Checks an INI reader and writer at two levels: pure text functions (FindValue, SetValue,
 * SectionNames, SameKey) and TIniFile, which applies such edits to a file on disk. The file tests
 * write exact bytes into a temporary folder, run calls on TIniFile and compare the whole file
 * afterwards, so unrelated lines, line ends and old encodings must survive. Reads fall back to the
 * caller's default, while a write that cannot be done throws EIniFileError and leaves the old
 * content. Each TIniFile call looks at the file afresh, so two objects on one path stay in step.
 */
#include "platform/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/tempfolder.h"

namespace boids {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

using test::ReadFile;

// ASSERT_TRUE returns only from this helper, not from the calling test, which goes on after a
// failed write but is still marked as failed.
void WriteBytes(const std::string& path, const std::string& bytes) {
    ASSERT_TRUE(test::WriteFile(path, bytes)) << path;
}

// The folder is a macro fixed when the tests are built. Callers first check that the content holds
// what they rely on, so that a wrong fixture shows up before the real checks.
std::string Fixture(const char* name) {
    return ReadFile(fs::path(BOIDS_INI_DATA_DIR) / name);
}

/// Every test works in a fresh folder of its own, removed afterwards.
class IniFileTest : public test::TTempFolderTest {
protected:
    // The base class goes first because Path needs the temporary folder.
    void SetUp() override {
        TTempFolderTest::SetUp();
        m_path = Path("boids.ini");
    }

    // Only a name at first: the file does not exist until a test or a write creates it, which lets
    // tests begin with a missing file.
    std::string m_path;
};

TEST_F(IniFileTest, CalmPresetIsWrittenByteForByteIntoANewFile) {
    TIniFile ini(m_path);
    ASSERT_FALSE(fs::exists(m_path)) << "the constructor must not touch the file";
    // The first write creates the file and its section line; the later ones go after the section's
    // last key, so the order of the calls is the order of the lines.
    ini.WriteInteger("Calm", "tbMaxSpeed", 12);
    ini.WriteInteger("Calm", "tbSpeedChange", 9);
    ini.WriteInteger("Calm", "tbSensorRange", 60);
    ini.WriteInteger("Calm", "tbOptimalDistance", 20);
    ini.WriteInteger("Calm", "tbTooClose", 19);
    ini.WriteInteger("Calm", "tbTurnRate", 5);
    ini.WriteInteger("Calm", "tbLineLength", 4);
    ini.WriteInteger("Calm", "tbStayInCenter", 0);
    ini.WriteInteger("Calm", "boidcount", 25);
    ini.WriteString("Calm", "obstacle 0", "245,130,20");
    ini.WriteString("Calm", "obstacle 1", "100,300,20");
    ini.WriteInteger("Calm", "obstacle count", 2);

    EXPECT_EQ(ReadFile(m_path),
              "[Calm]\r\n"
              "tbMaxSpeed=12\r\n"
              "tbSpeedChange=9\r\n"
              "tbSensorRange=60\r\n"
              "tbOptimalDistance=20\r\n"
              "tbTooClose=19\r\n"
              "tbTurnRate=5\r\n"
              "tbLineLength=4\r\n"
              "tbStayInCenter=0\r\n"
              "boidcount=25\r\n"
              "obstacle 0=245,130,20\r\n"
              "obstacle 1=100,300,20\r\n"
              "obstacle count=2\r\n");
    // Section and key are spelt in another case than written, and the default differs from the
    // stored value, so a failed lookup could not pass.
    EXPECT_EQ(ini.ReadString("calm", "OBSTACLE 1", ""), "100,300,20");
    EXPECT_EQ(ini.ReadInteger("Calm", "obstacle count", -1), 2);
}

TEST_F(IniFileTest, NewSectionGoesAtTheEndAfterALastLineWithoutLineEnd) {
    WriteBytes(m_path, "[Windy]\r\ntbMaxSpeed=30");
    TIniFile ini(m_path);
    // The last line has no line end, so CR LF has to be added before "[Calm]"; otherwise the
    // header would become part of the value 30. The second write finds the new section and extends
    // it.
    ini.WriteInteger("Calm", "tbMaxSpeed", 12);
    ini.WriteInteger("Calm", "boidcount", 25);
    EXPECT_EQ(ReadFile(m_path),
              "[Windy]\r\ntbMaxSpeed=30\r\n[Calm]\r\ntbMaxSpeed=12\r\nboidcount=25\r\n");
    EXPECT_EQ(ini.ReadInteger("windy", "tbmaxspeed", 0), 30);
}

TEST_F(IniFileTest, LookupIgnoresLetterCaseAndOuterBlanks) {
    WriteBytes(m_path,
               "; not a key\r\n"
               "boidcount=99\r\n"  // before any section: belongs to none
               "[Calm]\r\n"
               "TBMaxSpeed=12\r\n"
               "  obstacle 0 \t=\t 245,130,20  \r\n"
               "Obstacle  1=two blanks\n"
               "empty=\r\n"
               "a=b=c\r\n"
               "[open=1\r\n"  // "[" without "]": neither a section nor a key
               "[ \tWindy Day  ]\n"
               "BoidCount=40\n"
               "tbTurnRate=1\n"
               "[calm]\r\n"
               "extra=shadowed by the first Calm\r\n"
               "[Last]\r\n"
               "key=without line end");
    const TIniFile ini(m_path);
    struct Case {
        const char* Section;
        const char* Key;
        const char* Expected;  // "<default>" when the default comes back
    };
    // A key ends at the first "=", so "a=b=c" gives "b=c". The line "[open=1" is skipped without
    // ending the section. The second "[calm]" is hidden by the first, hence the default for
    // "extra".
    const Case cases[] = {
        {"calm", "tbmaxspeed", "12"},
        {"CALM", "OBSTACLE 0", "245,130,20"},
        {"Calm", " obstacle 0\t", "245,130,20"},
        {"Calm", "obstacle 1", "<default>"},  // blanks inside a key must match exactly
        {"Calm", "Obstacle  1", "two blanks"},
        {"Calm", "empty", ""},
        {"Calm", "a", "b=c"},
        {"Calm", "[open", "<default>"},
        {"open", "1", "<default>"},
        {"Calm", "boidcount", "<default>"},
        {"Calm", "extra", "<default>"},
        {"windy day", "boidcount", "40"},
        {"  Windy Day ", "tbTurnRate", "1"},
        {"WindyDay", "boidcount", "<default>"},
        {"Last", "key", "without line end"},
        {"Missing", "key", "<default>"},
        {"", "boidcount", "<default>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + " / " + c.Key);
        // An empty stored value comes back as empty text, not as the default; the marker
        // "<default>" keeps the two apart.
        EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Expected);
    }
}

TEST_F(IniFileTest, MissingFileGivesDefaultsAndNoSections) {
    const TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("Calm", "tbMaxSpeed", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Calm", "boidcount", 25), 25);
    // The entry put in beforehand shows that ReadSections replaces the list instead of adding to
    // it, even when there is no file.
    std::vector<std::string> names{"left over"};
    ini.ReadSections(names);
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(fs::exists(m_path));
}

TEST_F(IniFileTest, WriteReplacesInPlaceAndAppendsToItsSection) {
    WriteBytes(m_path,
               "[Calm]\r\n"
               "TBMAXSPEED = 12\r\n"
               "; comment\r\n"
               "boidcount=25\r\n"
               "\r\n"
               "\r\n"
               "[Windy]\r\n"
               "tbMaxSpeed=30\r\n");
    TIniFile ini(m_path);
    // The line becomes "TBMAXSPEED=7": the key keeps the spelling in the file, while the blanks
    // around "=" go.
    ini.WriteInteger("calm", "tbMaxSpeed", 7);
    // A new key follows the section's last key, not its last line, so the two blank lines still
    // separate it from "[Windy]".
    ini.WriteInteger("Calm", "obstacle count", 0);
    ini.WriteInteger("windy", "boidcount", 40);
    EXPECT_EQ(ReadFile(m_path),
              "[Calm]\r\n"
              "TBMAXSPEED=7\r\n"
              "; comment\r\n"
              "boidcount=25\r\n"
              "obstacle count=0\r\n"
              "\r\n"
              "\r\n"
              "[Windy]\r\n"
              "tbMaxSpeed=30\r\n"
              "boidcount=40\r\n");
}

TEST_F(IniFileTest, DuplicateSectionFirstIsReadAndWrittenBothAreListed) {
    WriteBytes(m_path, "[Calm]\r\na=1\r\n[Other]\r\n[CALM]\r\na=2\r\nb=3\r\n");
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("Calm", "a", ""), "1");
    // "b" exists only in the later copy of the section, so the read gives the default, and the
    // write below adds "b" to the first copy and leaves the later one alone.
    EXPECT_EQ(ini.ReadString("Calm", "b", "none"), "none");
    ini.WriteString("Calm", "b", "4");
    EXPECT_EQ(ReadFile(m_path), "[Calm]\r\na=1\r\nb=4\r\n[Other]\r\n[CALM]\r\na=2\r\nb=3\r\n");
    std::vector<std::string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Calm", "Other", "CALM"}));
}

TEST(IniText, AppendingAfterLinesWithoutLineEnd) {
    struct Case {
        const char* Name;
        std::string Before;
        std::string After;
    };
    // New and replaced lines end in CR LF even in a file with LF ends, and the untouched lines
    // keep their own. A lone CR at the end of the text is completed to one CR LF, not followed by
    // a second line end.
    const Case cases[] = {
        {"empty file", "", "[A]\r\nk=v\r\n"},
        {"key line without end", "[A]\r\na=1", "[A]\r\na=1\r\nk=v\r\n"},
        {"key line ending in a lone CR", "[A]\na=1\r", "[A]\na=1\r\nk=v\r\n"},
        {"section line without end", "[A]", "[A]\r\nk=v\r\n"},
        {"LF file", "[A]\na=1\n[B]\n", "[A]\na=1\nk=v\r\n[B]\n"},
        {"junk without end", "junk", "junk\r\n[A]\r\nk=v\r\n"},
        {"replacing the last line", "[A]\nk=old", "[A]\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto after = ini::SetValue(c.Before, "A", "k", "v");
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.After);
        // Reading the edited text back proves that the added line landed in the section and not
        // behind another header.
        EXPECT_EQ(ini::FindValue(*after, "A", "k"), "v");
    }
}

TEST_F(IniFileTest, NamesAndValuesAreStoredSoThatTheyReadBack) {
    TIniFile ini(m_path);
    ini.WriteString(" Calm ", "  tbMaxSpeed\t", "  12 ");
    // The value is cut at its first line break. Stored whole, it would add a section "Injected"
    // with a key of its own.
    ini.WriteString("Calm", "note", "one\r\n[Injected]\r\nk=v");
    // A key is cut at "=", because a reader would split the line there anyway; "a=b" with value
    // "c" is therefore stored as "a=c".
    ini.WriteString("Calm", "a=b", "c");
    ini.WriteString("odd]name", "k", "1");
    // The second write must find "[odd]name]" again, so a section name has to run to the last "]"
    // of its line. Ending it at the first one would give "odd", and the write would append a
    // second section.
    ini.WriteString("odd]name", "k", "2");
    ini.WriteString("[bracketed]", "k", "3");
    EXPECT_EQ(ReadFile(m_path),
              "[Calm]\r\n"
              "tbMaxSpeed=12\r\n"
              "note=one\r\n"
              "a=c\r\n"
              "[odd]name]\r\n"
              "k=2\r\n"
              "[[bracketed]]\r\n"
              "k=3\r\n");
    EXPECT_EQ(ini.ReadString("odd]name", "k", ""), "2");
    EXPECT_EQ(ini.ReadString("[bracketed]", "k", ""), "3");
    std::vector<std::string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Calm", "odd]name", "[bracketed]"}));

    // A key beginning with "[" would turn into a section line.
    const std::string before = ReadFile(m_path);
    // The key is refused before anything is stored, as the unchanged bytes below confirm.
    EXPECT_THROW(ini.WriteString("Calm", "[x]", "1"), EIniFileError);
    EXPECT_EQ(ReadFile(m_path), before);
}

TEST_F(IniFileTest, ValueIsCutAfter1023Characters) {
    const std::string exact(1023, 'v');
    const std::string longer = std::string(1023, 'w') + "XYZ";
    WriteBytes(m_path, "[S]\r\nexact=" + exact + "\r\nlonger=" + longer + "\r\npadded= \t" + exact +
                           "  \r\n");
    TIniFile ini(m_path);
    EXPECT_EQ(ini.ReadString("S", "exact", ""), exact);
    EXPECT_EQ(ini.ReadString("S", "longer", ""), std::string(1023, 'w'));
    // Blanks are removed before the cut. In the other order the two leading blanks would use up
    // part of the 1023 characters and the value would come back short.
    EXPECT_EQ(ini.ReadString("S", "padded", ""), exact);

    // The write keeps the whole value; only the read cuts it.
    ini.WriteString("S", "exact", longer);
    EXPECT_NE(ReadFile(m_path).find(longer + "\r\n"), std::string::npos);
    EXPECT_EQ(ini.ReadString("S", "exact", ""), std::string(1023, 'w'));
}

TEST_F(IniFileTest, ReadIntegerConversions) {
    struct Case {
        const char* Stored;
        std::int32_t Expected;
    };
    // None of the stored numbers is -77, so this result can only mean that the text was refused or
    // the key was missing.
    constexpr std::int32_t Dflt = -77;
    // Besides the forms of StrToInt, "0x" and "0X" are accepted as hexadecimal prefixes here. The
    // signed range still holds: 0x7FFFFFFF is the largest value, and 0x80000000 gives the default
    // instead of wrapping to a negative number.
    const Case cases[] = {
        {"0x0A", 10},
        {"0X1f", 31},
        {"$1F", 31},
        {"0x7FFFFFFF", 2147483647},
        {"0x80000000", Dflt},
        {"0x", Dflt},
        {"0x-1", Dflt},
        {"1x", Dflt},
        {" 12", 12},  // blanks around a value are gone before the conversion
        {"12 ", 12},
        {"12 x", Dflt},  // nothing may follow the digits
        {"1 2", Dflt},
        {"+7", 7},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", Dflt},
        {"12.5", Dflt},
        {"", Dflt},
    };
    std::string text = "[S]\r\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each row gets a key made from its index, such as "k0=0x0A", so one file serves the whole
        // table.
        text += "k" + std::to_string(i) + "=" + cases[i].Stored + "\r\n";
    }
    WriteBytes(m_path, text);
    const TIniFile ini(m_path);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("stored \""s + cases[i].Stored + "\"");
        EXPECT_EQ(ini.ReadInteger("S", "k" + std::to_string(i), Dflt), cases[i].Expected);
    }
    EXPECT_EQ(ini.ReadInteger("S", "missing", Dflt), Dflt);
}

TEST_F(IniFileTest, WriteIntegerRoundTripsTheRange) {
    TIniFile ini(m_path);
    // The smallest value is written as a subtraction because 2147483648 does not fit an int. With
    // a wider element in it, the type of the braced list could not be deduced.
    for (const std::int32_t value : {0, -5, 2147483647, -2147483647 - 1}) {
        ini.WriteInteger("S", "n", value);
        // The default 1 is not among the values, so a lookup that fails cannot look like a round
        // trip.
        EXPECT_EQ(ini.ReadInteger("S", "n", 1), value);
        EXPECT_EQ(ini.ReadString("S", "n", ""), std::to_string(value));
    }
}

TEST_F(IniFileTest, SectionsInFileOrder) {
    // A header may be indented and followed by other text, but it needs a closing bracket and a
    // name, so "[unclosed" and "[]" are not listed. "not=[a section]" does not begin with a
    // bracket, and "top=1" stands before any section.
    WriteBytes(m_path,
               "top=1\r\n"
               "[Windy]\r\n"
               "[ calm ]\r\n"
               "  [Indented] trailing text\n"
               "[unclosed\r\n"
               "[]\r\n"
               "not=[a section]\r\n"
               "[Zeta]");
    const TIniFile ini(m_path);
    std::vector<std::string> names{"stale"};
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Windy", "calm", "Indented", "Zeta"}));
}

// The key names of a section are exactly the names its lookups can find, in file order.
TEST_F(IniFileTest, ReadSectionListsTheKeysOfTheFirstSectionInFileOrder) {
    // The line "=no name" has an empty key, which is listed as such. A repeated key is listed
    // again in its own spelling. The byte E4 is read as code page 1252 and listed in its UTF-8
    // form, C3 A4.
    WriteBytes(m_path,
               "top=1\r\n"
               "[Calm]\r\n"
               "  TBMaxSpeed \t= 12\r\n"
               "; comment\r\n"
               "obstacle 1=a\r\n"
               "[open=1\r\n"
               "=no name\r\n"
               "Obstacle 1=repeated\r\n"
               "n\xE4me=1252\n"
               "[Other]\r\n"
               "b=2\r\n"
               "[CALM]\r\n"
               "shadowed=1");
    const TIniFile ini(m_path);
    std::vector<std::string> keys{"stale"};
    ini.ReadSection(" calm ", keys);
    EXPECT_EQ(keys, (std::vector<std::string>{"TBMaxSpeed", "obstacle 1", "", "Obstacle 1",
                                              "n\xC3\xA4me"}));
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(ini::SameKey(key, key));
        // Each listed name must lead back to a value. For "Obstacle 1" that is the value of the
        // first matching line, as with any repeated key.
        EXPECT_NE(ini.ReadString("Calm", key, "<default>"), "<default>");
    }
    // The same vector is passed on without clearing, so a call that only appended would still show
    // the keys of "[Calm]".
    ini.ReadSection("Other", keys);
    EXPECT_EQ(keys, std::vector<std::string>{"b"});
    ini.ReadSection("Missing", keys);
    EXPECT_TRUE(keys.empty());
    keys = {"stale"};
    TIniFile(Path("missing.ini")).ReadSection("Calm", keys);
    EXPECT_TRUE(keys.empty());

    struct Case {
        const char* Listed;
        const char* Key;
        bool Same;
    };
    // The comparison treats the caller's key as a lookup does: outer blanks are dropped and the
    // text from "=" on is ignored. Digits are compared as characters, so "01" differs from "1".
    const Case cases[] = {
        {"Obstacle 1", "OBSTACLE 1", true},
        {"obstacle 1", " obstacle 1\t", true},  // the caller's key is trimmed like a lookup's
        {"obstacle 1", "obstacle 1=x", true},
        {"obstacle 1", "obstacle  1", false},
        {"obstacle 1", "obstacle 01", false},
        {"n\xC3\xA4me", "n\xE4me", true},       // a caller's 1252 name as its UTF-8 form
        {"n\xC3\xA4me", "N\xC3\x84ME", false},  // only ASCII letters ignore case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Listed) + " / " + c.Key);
        EXPECT_EQ(ini::SameKey(c.Listed, c.Key), c.Same);
    }
}

TEST(IniSectionNames, BudgetOf8192BytesAtItsBoundary) {
    // 8191 bytes take names and their zero bytes; the last byte closes the list.
    struct Case {
        const char* Name;
        std::vector<std::string> InFile;
        std::vector<std::string> Listed;
    };
    const std::string a100(100, 'a');
    // Worked sizes: the 100-byte name takes 101 with its zero byte, leaving 8090 of 8191. A second
    // name of 8089 fills that exactly, and one of 8090 loses a byte. After 8088 a single byte is
    // left, too little for a character and its zero; after 8087 two are left, enough for "c".
    const Case cases[] = {
        {"one name filling the buffer", {std::string(8190, 'n'), "next"}, {std::string(8190, 'n')}},
        {"one name a byte too long", {std::string(8191, 'n')}, {std::string(8190, 'n')}},
        {"one name leaving one byte", {std::string(8189, 'n'), "x"}, {std::string(8189, 'n')}},
        {"second name fits exactly",
         {a100, std::string(8089, 'b'), "c"},
         {a100, std::string(8089, 'b')}},
        {"second name cut", {a100, std::string(8090, 'b'), "c"}, {a100, std::string(8089, 'b')}},
        {"one byte left is no room",
         {a100, std::string(8088, 'b'), "cc"},
         {a100, std::string(8088, 'b')}},
        {"third name cut to one byte",
         {a100, std::string(8087, 'b'), "cc"},
         {a100, std::string(8087, 'b'), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text;
        for (const std::string& name : c.InFile) {
            text += "[" + name + "]\r\nk=1\r\n";
        }
        std::vector<std::string> names;
        ini::SectionNames(text, names);
        EXPECT_EQ(names, c.Listed);
    }
}

TEST_F(IniFileTest, ManySectionsAreListedUpTo8192Bytes) {
    // 2048 names of 3 bytes would take 8192 bytes with their zero bytes: 2047 fit whole
    // (8188 bytes), the 2048th keeps 2 of its 3 bytes, the rest are not listed.
    std::string text;
    for (int i = 0; i < 2100; ++i) {
        // The remainder keeps every name at three digits, 100 to 999. Names repeat after 900
        // sections, and the repeats are listed and counted too.
        text += "[" + std::to_string(100 + i % 900) + "]\r\n";
    }
    WriteBytes(m_path, text);
    std::vector<std::string> names;
    TIniFile(m_path).ReadSections(names);
    ASSERT_EQ(names.size(), 2048u);
    EXPECT_EQ(names[0], "100");
    EXPECT_EQ(names[2046], std::to_string(100 + 2046 % 900));
    // Index 2047 gives 100 + 247 = 347. After 8188 bytes three of the 8191 remain, two for
    // characters and one for the zero byte, so "34" is listed.
    EXPECT_EQ(names[2047], std::to_string(100 + 2047 % 900).substr(0, 2));
}

TEST_F(IniFileTest, EraseRemovesTheSectionUpToTheNextOne) {
    WriteBytes(m_path,
               "; head\r\n"
               "[Calm]\r\n"
               "tbMaxSpeed=12\r\n"
               "; belongs to Calm\r\n"
               "\r\n"
               "[Windy]\n"
               "tbMaxSpeed=30\n"
               "[calm]\r\n"
               "tbMaxSpeed=1\r\n");
    TIniFile ini(m_path);
    // The comment and the blank line after the last key go with the section, since it reaches to
    // the next header. The line "; head" stands before any section and stays.
    ini.EraseSection("CALM");
    EXPECT_EQ(ReadFile(m_path), "; head\r\n[Windy]\ntbMaxSpeed=30\n[calm]\r\ntbMaxSpeed=1\r\n");
    // The later copy of a section shows once the first one is gone.
    EXPECT_EQ(ini.ReadInteger("Calm", "tbMaxSpeed", 0), 1);
    // This second call removes the former duplicate, so one EraseSection takes away one copy, not
    // all that share the name.
    ini.EraseSection("Calm");
    ini.EraseSection("Windy");
    EXPECT_EQ(ReadFile(m_path), "; head\r\n");
}

TEST_F(IniFileTest, EraseOfMissingSectionOrFileIsNoError) {
    TIniFile ini(m_path);
    EXPECT_NO_THROW(ini.EraseSection("Calm"));
    EXPECT_FALSE(fs::exists(m_path));

    const std::string text = "[Windy]\ntbMaxSpeed=30";
    WriteBytes(m_path, text);
    // With the file read-only a write would be refused with an error, so the quiet return shows
    // that none was tried.
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    EXPECT_NO_THROW(ini.EraseSection("Calm"));  // nothing to change, so nothing is written
    EXPECT_EQ(ReadFile(m_path), text);
}

TEST_F(IniFileTest, ReadOnlyFileFailsWithItsFullNameAndStaysIntact) {
    const std::string text = "[Calm]\r\ntbMaxSpeed=12\r\n";
    WriteBytes(m_path, text);
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    TIniFile ini(m_path);
    const std::string expected = "Unable to write to " + m_path + ": the file is read-only";
    // Runs one operation and checks three things: the exact message, the unchanged bytes and a
    // folder holding only the INI file, so no temporary file is left behind.
    const auto expectFailure = [&](const auto& operation) {
        try {
            operation();
            ADD_FAILURE() << "no EIniFileError";
        } catch (const EIniFileError& error) {
            EXPECT_EQ(error.what(), expected);
        }
        EXPECT_EQ(ReadFile(m_path), text);
        EXPECT_EQ(FolderNames(), std::set<std::string>{"boids.ini"});
    };
    // The three calls reach the write by different ways: replacing a value, adding a section and
    // removing one that exists. Erasing a missing section would not fail, as there would be
    // nothing to write.
    expectFailure([&] { ini.WriteString("Calm", "tbMaxSpeed", "13"); });
    expectFailure([&] { ini.WriteInteger("New", "boidcount", 25); });
    expectFailure([&] { ini.EraseSection("calm"); });
    EXPECT_EQ(ini.ReadInteger("Calm", "tbMaxSpeed", 0), 12);
}

// The message names the file and says why, in the system's words where it has them.
TEST_F(IniFileTest, UnwritablePlacesFailWithTheFullNameAndTheReason) {
    const std::string missingFolder = Path("no such folder/boids.ini");
    // Uses the INI file itself as a folder, so the system reports "Not a directory", while the
    // missing folder gets a text of its own.
    const std::string underAFile = m_path + "/boids.ini";
    WriteBytes(m_path, "[Calm]\r\n");
    const std::pair<std::string, const char*> cases[] = {
        {missingFolder, "its folder does not exist"}, {underAFile, "Not a directory"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        TIniFile ini(path);
        EXPECT_EQ(ini.FileName(), path);
        try {
            ini.WriteInteger("Calm", "boidcount", 25);
            ADD_FAILURE() << "no EIniFileError";
        } catch (const EIniFileError& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + path + ": " + reason);
        }
        // Reading from such a place is no error and gives the default. Erasing is none either,
        // because a file that cannot exist has no section to remove.
        EXPECT_EQ(ini.ReadInteger("Calm", "boidcount", 3), 3);
        EXPECT_NO_THROW(ini.EraseSection("Calm"));
    }
    EXPECT_EQ(ReadFile(m_path), "[Calm]\r\n");
    // The failed write must not create the folder it missed.
    EXPECT_FALSE(fs::exists(Path("no such folder")));
}

TEST_F(IniFileTest, ExistingPathThatIsNoFileIsNotOverwritten) {
    // Taking an unreadable file for a missing one would replace all it holds by one key.
    ASSERT_TRUE(fs::create_directory(m_path));
    TIniFile ini(m_path);
    // The two lambdas have different types, so std::function is needed to hold them in one list.
    // EraseSection fails here, unlike with a missing file, because a folder at the path is not the
    // same as nothing there.
    for (const auto& write : std::initializer_list<std::function<void()>>{
             [&] { ini.WriteString("Calm", "k", "v"); }, [&] { ini.EraseSection("Calm"); }}) {
        try {
            write();
            ADD_FAILURE() << "no EIniFileError";
        } catch (const EIniFileError& error) {
            EXPECT_EQ(error.what(), "Unable to write to " + m_path + ": it is a folder");
        }
    }
    EXPECT_TRUE(fs::is_directory(m_path));
    EXPECT_EQ(ini.ReadString("Calm", "k", "d"), "d");
}

TEST_F(IniFileTest, EveryCallSeesTheFileAsItIsNow) {
    TIniFile writer(m_path);
    const TIniFile reader(m_path);
    writer.WriteInteger("Calm", "boidcount", 25);
    EXPECT_EQ(reader.ReadInteger("Calm", "boidcount", 0), 25);
    // Changes the file behind both objects. A reader holding on to earlier content would still
    // answer 25.
    WriteBytes(m_path, "[Calm]\r\nboidcount=30\r\n[Other]\r\n");
    EXPECT_EQ(reader.ReadInteger("Calm", "boidcount", 0), 30);
    // The write has to start from the current bytes: working from a remembered copy would bring
    // back 25 and lose "[Other]".
    writer.WriteInteger("Calm", "tbTurnRate", 5);
    EXPECT_EQ(ReadFile(m_path), "[Calm]\r\nboidcount=30\r\ntbTurnRate=5\r\n[Other]\r\n");
    std::vector<std::string> names;
    reader.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Calm", "Other"}));
}

TEST_F(IniFileTest, HandWrittenFileReadsAndKeepsItsOtherLines) {
    const std::string original = Fixture("handwritten.ini");
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(original.find('\r'), std::string::npos) << "the fixture has LF line ends";
    WriteBytes(m_path, original);
    TIniFile ini(m_path);

    EXPECT_EQ(ini.ReadInteger("Calm", "tbMaxSpeed", 0), 12);
    EXPECT_EQ(ini.ReadInteger("Calm", "tbSpeedChange", 0), 9);
    EXPECT_EQ(ini.ReadInteger("Calm", "tbSensorRange", 0), 60);
    EXPECT_EQ(ini.ReadInteger("Calm", "boidcount", 25), 30);
    EXPECT_EQ(ini.ReadString("Calm", "obstacle 0", ""), "245,130,20");
    EXPECT_EQ(ini.ReadInteger("Calm", "obstacle count", 0), 1);
    // The fixture has no such key in "[Calm]", so this 5 is the default; the write further down
    // adds it as a new line.
    EXPECT_EQ(ini.ReadInteger("Calm", "tbTurnRate", 5), 5);
    EXPECT_EQ(ini.ReadInteger("Windy", "tbMaxSpeed", 0), 30);
    // The file holds "$40", which is 4 * 16 = 64.
    EXPECT_EQ(ini.ReadInteger("Windy", "boidcount", 0), 64);
    std::vector<std::string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"CALM", "windy"}));

    ini.WriteInteger("calm", "tbmaxspeed", 20);
    ini.WriteInteger("Calm", "tbTurnRate", 5);
    ini.WriteInteger("Windy", "tbTurnRate", 7);
    std::string expected = original;
    // Builds the expected bytes by editing the fixture text at the first match. The ASSERT leaves
    // only the lambda, but it still marks the test as failed and names the text that was not
    // found.
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // Only the written lines change to CR LF; the lines around them keep their LF.
    replace("TBMAXSPEED = 12\n", "TBMAXSPEED=20\r\n");
    replace("OBSTACLE COUNT = 1\n", "OBSTACLE COUNT = 1\ntbTurnRate=5\r\n");
    replace("boidcount = $40\n", "boidcount = $40\ntbTurnRate=7\r\n");
    EXPECT_EQ(ReadFile(m_path), expected);
}

TEST_F(IniFileTest, BrokenFileNeverStopsTheReader) {
    const std::string original = Fixture("broken.ini");
    ASSERT_NE(original.find('\0'), std::string::npos) << "the fixture holds NUL bytes";
    WriteBytes(m_path, original);
    TIniFile ini(m_path);

    EXPECT_EQ(ini.ReadString("Good", "key", ""), "value");
    // The "s" suffix makes a std::string of full length. As a plain C string this key would end at
    // its first zero byte and be empty.
    EXPECT_EQ(ini.ReadString("Good", "\0\x01"s, ""), "\x02\0"s);
    EXPECT_EQ(ini.ReadString("unclosed", "key", "d"), "d");
    // Two odd cases in one: a section name with a zero byte in it and an empty key, which can be
    // looked up like any other.
    EXPECT_EQ(ini.ReadString("bad\0name"s, "", "d"), "empty key");
    EXPECT_EQ(ini.ReadString("Long", "long", ""), std::string(1023, 'x'));
    EXPECT_EQ(ini.ReadString("Long", "\x80\x81[\x82]", ""), "\xC6\x92");  // 1252's 0x83
    // The same key as above, now in UTF-8: 80 becomes E2 82 AC and 82 becomes E2 80 9A, while 81,
    // which has no character in code page 1252, becomes C2 81. Both spellings must find the one
    // line.
    EXPECT_EQ(ini.ReadString("Long", "\xE2\x82\xAC\xC2\x81[\xE2\x80\x9A]", ""), "\xC6\x92");
    EXPECT_EQ(ini.ReadString("Last", "key", ""), "no line end");
    std::vector<std::string> names;
    ini.ReadSections(names);
    // "[unclosed" is missing from the list, and the repeated "Good" appears twice, in file order.
    EXPECT_EQ(names, (std::vector<std::string>{"Good", "bad\0name"s, "Good", "Long", "Last"}));

    ini.WriteString("Good", "added", "1");
    ini.WriteString("Last", "key", "replaced");
    std::string expected = original;
    const std::string goodKey = "key = value \r\n";
    expected.insert(expected.find(goodKey) + goodKey.size(), "added=1\r\n");
    // The key stands on the last line, so replacing up to the end of the text is enough. The new
    // line gains the CR LF that the old one lacked.
    expected.replace(expected.find("key=no line end"), std::string::npos, "key=replaced\r\n");
    EXPECT_EQ(ReadFile(m_path), expected);

    ini.EraseSection("long");
    EXPECT_EQ(ini.ReadString("Long", "long", "gone"), "gone");
    EXPECT_EQ(ini.ReadString("Last", "key", ""), "replaced");
}

TEST(IniText, HugeAndBinaryTextsParse) {
    // One line of a megabyte, a key of 300000 zero bytes and a lone "[" at the end: neither length
    // nor zero bytes may stop the parser.
    std::string text(1 << 20, 'x');
    text += "\n[S]\n";
    text += std::string(300000, '\0');
    text += "=zero\n[";
    EXPECT_FALSE(ini::FindValue(text, "S", "k").has_value());
    EXPECT_EQ(ini::FindValue(text, "S", std::string(300000, '\0')), "zero");
    const auto updated = ini::SetValue(text, "S", "k", "v");
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(ini::FindValue(*updated, "s", "K"), "v");
    // The new key follows the last key of the section and stays before the lone "[", which is
    // neither a header nor a key and gets no line end. Comparing the tail keeps a failure message
    // short.
    const std::string tail = "=zero\nk=v\r\n[";
    EXPECT_EQ(updated->substr(updated->size() - tail.size()), tail);
}

TEST(IniText, QuotedValuesLoseOnePairOfMatchingQuotes) {
    struct Case {
        const char* Stored;
        const char* Read;
    };
    // Just one outer pair is removed, and only if both marks are the same, so "'6'" within double
    // quotes keeps its single ones. A lone quote mark is no pair and stays, and blanks within the
    // quotes belong to the value.
    const Case cases[] = {
        {"\"6\"", "6"},
        {"'6'", "6"},
        {"  \"6\"\t", "6"},  // blanks outside the quotes
                             // go first
        {"\" 6 \"", " 6 "},
        {"\"\"", ""},
        {"''", ""},
        {"\"'6'\"", "'6'"},
        {"\"6'", "\"6'"},
        {"\"", "\""},
        {"'", "'"},
        {"\"a\"b\"", "a\"b"},
        {"6\"", "6\""},
        {"x\"6\"", "x\"6\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Stored);
        EXPECT_EQ(ini::FindValue("[S]\r\nk=" + std::string(c.Stored) + "\r\n", "S", "k"), c.Read);
    }
}

TEST_F(IniFileTest, QuotedNumbersAndAByteOrderMarkAreRead) {
    const std::string bom = "\xEF\xBB\xBF";
    // The mark stands directly before the first "[". If it were not skipped, that line would not
    // begin with a bracket and "Calm" would be missing from the list.
    WriteBytes(m_path, bom + "[Calm]\r\ntbTurnRate=\"6\"\r\nboidcount='40'\r\n[Windy]\r\n");
    TIniFile ini(m_path);
    std::vector<std::string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Calm", "Windy"}));
    // The quotes are gone before the conversion, which would otherwise refuse the text and return
    // the default 5.
    EXPECT_EQ(ini.ReadInteger("Calm", "tbTurnRate", 5), 6);
    EXPECT_EQ(ini.ReadInteger("Calm", "boidcount", 25), 40);

    // The replaced value is written without quotes, while the untouched '40' keeps its own.
    ini.WriteInteger("Calm", "tbTurnRate", 7);
    EXPECT_EQ(ReadFile(m_path), bom + "[Calm]\r\ntbTurnRate=7\r\nboidcount='40'\r\n[Windy]\r\n");
    // Erasing the first section must spare the mark before it, which belongs to the file and not
    // to the section.
    ini.EraseSection("Calm");
    EXPECT_EQ(ReadFile(m_path), bom + "[Windy]\r\n");
    ini.WriteInteger("Calm", "boidcount", 25);
    EXPECT_EQ(ReadFile(m_path), bom + "[Windy]\r\n[Calm]\r\nboidcount=25\r\n");

    // A mark anywhere else is part of the line.
    EXPECT_FALSE(ini::FindValue("[A]\r\n" + bom + "k=1\r\n", "A", "k").has_value());
    EXPECT_EQ(ini::FindValue(bom, "A", "k"), std::nullopt);
    // A text holding only the mark counts as empty, so the section follows at once, with no line
    // end between.
    EXPECT_EQ(ini::SetValue(bom, "A", "k", "1"), bom + "[A]\r\nk=1\r\n");
}

// Files of older versions hold names and values in code page 1252. They are listed and
// read as UTF-8, and a save under the listed name goes back into the old section.
TEST_F(IniFileTest, Cp1252NamesAreReadableAndSavedBackUnderTheirOwnBytes) {
    const std::string cafe = "Caf\xC3\xA9";
    // The literal is split because a hex escape takes in all hex digits that follow: "\x9Fe" would
    // be read as one escape, the "e" included.
    const std::string strasse = "Stra\xC3\x9F"s + "e";
    const std::string groesse = "Gr\xC3\xB6\xC3\x9F"s + "e";
    const std::string original = Fixture("cp1252.ini");
    // Confirms that the fixture still holds the single byte E9. Had it been saved as UTF-8, the
    // test would no longer cover the old encoding.
    ASSERT_NE(original.find("[Caf\xE9]\r\n"), std::string::npos);
    WriteBytes(m_path, original);
    TIniFile ini(m_path);
    std::vector<std::string> names;
    ini.ReadSections(names);
    EXPECT_EQ(names, (std::vector<std::string>{cafe, strasse, groesse}));
    EXPECT_EQ(ini.ReadInteger(cafe, "tbMaxSpeed", 0), 12);
    // The ASCII letters are in upper case but the accented letter is the same one, since case is
    // ignored for ASCII alone.
    EXPECT_EQ(ini.ReadInteger("CAF\xC3\xA9", "boidcount", 25), 30);
    EXPECT_EQ(ini.ReadString(cafe, "note", ""), "na\xC3\xAFve \xE2\x82\xAC 5");
    EXPECT_EQ(ini.ReadInteger(strasse, "tbTurnRate", 0), 7);
    EXPECT_EQ(ini.ReadInteger(groesse, "tbTurnRate", 0), 3);
    EXPECT_EQ(ini.ReadInteger("Stra\xDF"s + "e", "tbTurnRate", 0), 7);  // the old bytes too

    // The UTF-8 name has to find the header in its old bytes. Otherwise the write would add a
    // second section, and the comparison below, which expects the header unchanged, would fail.
    ini.WriteInteger(cafe, "tbMaxSpeed", 20);
    ini.WriteInteger(cafe, "obstacle count", 0);
    std::string expected = original;
    const auto replace = [&expected](const std::string& from, const std::string& to) {
        const auto at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    replace("tbMaxSpeed=12\r\n", "tbMaxSpeed=20\r\n");
    replace("boidcount=\"30\"\r\n", "boidcount=\"30\"\r\nobstacle count=0\r\n");
    EXPECT_EQ(ReadFile(m_path), expected);

    ini.EraseSection(strasse);
    // Removing the section in the expected text uses the byte DF, although the call named it in
    // UTF-8.
    replace("[Stra\xDF"s + "e]\r\ntbTurnRate='7'\r\n", "");
    EXPECT_EQ(ReadFile(m_path), expected);
}

}  // namespace
}  // namespace boids
