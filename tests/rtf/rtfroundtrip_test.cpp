// Documents as word processors write them: what the reader makes of them, and that the
// writer gives the same document back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "support/rtfdump.h"

namespace boids {
namespace {

std::string ReadFixture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct Fixture {
    const char* File;      // in tests/data/rtf
    const char* Expected;  // DumpRtf of the document
};

void PrintTo(const Fixture& fixture, std::ostream* out) {
    *out << fixture.File;
}

// WordPad (RichEdit 2.0): state-style formatting, a \pn bullet list, a metafile picture.
constexpr const char* WordPadDump = R"(P center sa=200 | mark 'Calibri' 22
  "Café menu" 'Calibri' 32 b
P left sa=200 | mark 'Calibri' 22
  "Price:\t5 €, " 'Calibri' 22
  "italic" 'Calibri' 22 i
  ", " 'Calibri' 22
  "underlined" 'Calibri' 22 u
  ", " 'Calibri' 22
  "struck" 'Calibri' 22 s
  "." 'Calibri' 22
P left li=720 fi=-360 sa=200 item=0/0/bullet | mark 'Calibri' 22
  "Red item" 'Calibri' 22 fg#ff0000
P left li=720 fi=-360 sa=200 item=0/0/bullet | mark 'Calibri' 22
  "Blue on yellow" 'Calibri' 22 fg#0000ff bg#ffff00
P right li=1440 ri=720 sb=120 sa=200 | mark 'Arial' 20
  "Right, indented\nsecond line" 'Arial' 20
P justify sa=200 | mark 'Calibri' 22
P justify sa=200 | mark 'Calibri' 22
)";

// Word: style sheet, list table, \info, header, theme data, a \ls bullet list, a field,
// \u with \'hh fallbacks, a surrogate pair, hidden text and a PNG with a metafile fallback.
constexpr const char* WordDump = R"(P left sb=240 | mark 'Calibri' 32 b fg#000000
  "Résumé – €50" 'Calibri' 32 b fg#000000
P left sa=160 tx=1440 tx=2880 | mark 'Calibri' 22 b
  "Name\tQty\tNote" 'Calibri' 22
P left li=720 fi=-360 sa=160 item=0/0/bullet | mark 'Calibri' 22
  "Visit " 'Calibri' 22
  "the site" 'Calibri' 22 u fg#0000ff
  " “now”" 'Calibri' 22
P left li=720 fi=-360 sa=160 item=0/0/bullet | mark 'Calibri' 22
  "Nbsp and soft­hyphen and non‑breaking, " 'Calibri' 22
  "struck" 'Calibri' 22 s
  ", " 'Calibri' 22
  "marked" 'Calibri' 22 bg#ffff00
  ", " 'Calibri' 22
  "red italic" 'Calibri' 22 i fg#ff0000
  " 😀 done." 'Calibri' 22
P center sa=160 | mark 'Calibri' 22
  "Figure 1" 'Calibri' 22
)";

// LibreOffice: a run per group, \deff3, \falt in the font table, line feeds after
// control words.
constexpr const char* LibreOfficeDump = R"(P center sb=240 sa=120 | mark 'Liberation Sans' 28
  "Naïve café" 'Liberation Sans' 28 b
P left li=567 sa=140 | mark 'Liberation Serif' 24
  "Indented body with a " 'Liberation Serif' 24
  "slanted" 'Liberation Serif' 24 i
  " word, a tab\tand " 'Liberation Serif' 24
  "navy" 'Liberation Serif' 24 fg#000080
  " text." 'Liberation Serif' 24
P left sa=140 | mark 'Liberation Serif' 24
  "Yellow highlight" 'Liberation Serif' 24 bg#ffff00
  ", " 'Liberation Serif' 24
  "underline" 'Liberation Serif' 24 u
  ", " 'Liberation Serif' 24
  "strike" 'Liberation Serif' 24 s
  " and {braces} and a back\\slash." 'Liberation Serif' 24
P right sa=140 | mark 'Liberation Serif' 24
  "Right " 'Liberation Serif' 24
  "small grey" 'Liberation Serif' 18 fg#808080
P left sa=140 | mark 'Liberation Serif' 24
)";

// WordPad with Greek and Cyrillic fonts: \'hh in code pages 1253 and 1251 under \ansicpg1252.
constexpr const char* GreekCyrillicDump = R"(P left sa=200 | mark 'Calibri' 22
  "Greek: Ελληνικά, Russian: Русский, café" 'Calibri' 22
P left sa=200 | mark 'Calibri' 22
  "πτ αβγ" 'Calibri' 22 b
  " эюя" 'Calibri' 22
)";

// Word with a list table: an outline-numbered heading whose list text is only a tab, a
// numbered list with a second level, a bullet list.
constexpr const char* WordListsDump = R"(P left li=432 fi=-432 sb=240 | mark 'Calibri' 32 b
  "Steps" 'Calibri' 32 b
P left sa=160 | mark 'Calibri' 22
  "Before the lists." 'Calibri' 22
P left li=720 fi=-360 sa=160 item=0/0/decimal | mark 'Calibri' 22
  "Open the window" 'Calibri' 22
P left li=1440 fi=-360 sa=160 item=0/1/lower-letter | mark 'Calibri' 22
  "from the Help menu" 'Calibri' 22
P left li=1440 fi=-360 sa=160 item=0/1/lower-letter | mark 'Calibri' 22
  "or with the mouse" 'Calibri' 22
P left li=720 fi=-360 sa=160 item=0/0/decimal | mark 'Calibri' 22
  "Read it" 'Calibri' 22
P left li=720 fi=-360 sa=160 item=1/0/bullet | mark 'Calibri' 22
  "A bullet" 'Calibri' 22 b
  " point" 'Calibri' 22
)";

// Footnotes in the style of the RTF specification's sample: the automatic number (\chftn) in
// superscript and the \footnote group at the reference, a note of two paragraphs, an
// endnote (\ftnalt); a nested table with the plain-text fallback (\nonesttables) that is
// meant only for readers that do not show nested cells.
constexpr const char* FootnotesDump = R"(P left | mark 'Times New Roman' 24
  "Reynolds' model of a flock has been studied at length." 'Times New Roman' 24
  note 0 "1" 'Times New Roman' 24
  " Each boid sees only the boids near it." 'Times New Roman' 24
P left | mark 'Times New Roman' 24
  "A second note has two paragraphs" 'Times New Roman' 24
  note 1 "2" 'Times New Roman' 24
  ", and the text goes on." 'Times New Roman' 24
P left | mark 'Times New Roman' 24
  "Outer cell\tInner one\tInner two\t\t" 'Times New Roman' 24
P left | mark 'Times New Roman' 24
  "After the table, an endnote." 'Times New Roman' 24
  note 2 "3" 'Times New Roman' 24
F 0
  P left | mark 'Times New Roman' 20
    " See Reynolds, Vicsek and Couzin for the rules and their order parameters." 'Times New Roman' 20
F 1
  P left | mark 'Times New Roman' 20
    " The first, with " 'Times New Roman' 20
    "an italic phrase" 'Times New Roman' 20 i
    "." 'Times New Roman' 20
  P left | mark 'Arial' 20
    "The second, in another font." 'Arial' 20
F 2 endnote
  P left | mark 'Times New Roman' 20
    " At the end of the document." 'Times New Roman' 20
)";

const Fixture Fixtures[] = {
    {"wordpad.rtf", WordPadDump},         {"word.rtf", WordDump},
    {"libreoffice.rtf", LibreOfficeDump}, {"wordpad-greek-cyrillic.rtf", GreekCyrillicDump},
    {"word-lists.rtf", WordListsDump},    {"footnotes.rtf", FootnotesDump},
};

class RtfFixture : public testing::TestWithParam<Fixture> {
protected:
    std::string Bytes() const {
        return ReadFixture(std::string(BOIDS_RTF_DATA_DIR "/") + GetParam().File);
    }
};

TEST_P(RtfFixture, ReadsTextParagraphsAndFormats) {
    EXPECT_EQ(DumpRtf(ReadRtf(Bytes())), GetParam().Expected);
}

TEST_P(RtfFixture, WrittenDocumentReadsBackTheSame) {
    const TRtfDocument first = ReadRtf(Bytes());
    const std::string written = WriteRtf(first);
    const TRtfDocument second = ReadRtf(written);
    EXPECT_EQ(DumpRtf(second), DumpRtf(first));
    EXPECT_EQ(second, first);
    EXPECT_EQ(WriteRtf(second), written);
}

// A document cut off anywhere keeps every paragraph it completed before the cut.
TEST_P(RtfFixture, TruncatedDocumentKeepsItsCompletedParagraphs) {
    const std::string bytes = Bytes();
    const TRtfDocument full = ReadRtf(bytes);
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const TRtfDocument cut = ReadRtf(std::string_view(bytes).substr(0, length));
        ASSERT_LE(cut.Paragraphs.size(), full.Paragraphs.size()) << "cut at " << length;
        for (std::size_t i = 0; i + 1 < cut.Paragraphs.size(); ++i) {
            ASSERT_EQ(cut.Paragraphs[i], full.Paragraphs[i])
                << "cut at " << length << ", paragraph " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WordProcessors, RtfFixture, testing::ValuesIn(Fixtures),
                         [](const testing::TestParamInfo<Fixture>& param) {
                             std::string name = param.param.File;
                             name = name.substr(0, name.find('.'));
                             std::erase(name, '-');
                             return name;
                         });

// The documentation shipped with the program.
TEST(AboutDocument, HasHeadingsBulletsAndTheControlsItExplains) {
    const std::string bytes = ReadFixture(BOIDS_ABOUT_RTF);
    ASSERT_TRUE(bytes.starts_with("{\\rtf1\\ansi"));
    const TRtfDocument document = ReadRtf(bytes);
    int boldHeadings = 0;
    int bullets = 0;
    std::string text;
    for (const TRtfParagraph& paragraph : document.Paragraphs) {
        const std::string line = ParagraphText(paragraph);
        text += line + "\n";
        if (!paragraph.Runs.empty() && paragraph.Runs.size() == 1 &&
            paragraph.Runs[0].Format.Bold) {
            ++boldHeadings;
        }
        if (paragraph.ListItem && paragraph.ListItem->Style == TRtfListStyle::Bullet &&
            paragraph.Format.FirstLineIndent < 0 && !line.starts_with("\xE2\x80\xA2")) {
            ++bullets;
        }
    }
    EXPECT_GE(boldHeadings, 5);
    EXPECT_GE(bullets, 10);
    for (const char* phrase : {"white",
                               "blue",
                               "red",
                               "green",
                               "Maximum speed",
                               "Acceleration",
                               "Sensor Range",
                               "Optimal distance",
                               "Try to stay in center",
                               "Too close for comfort",
                               "Turn rate",
                               "Line length",
                               "Number of boids",
                               "Adjust boid count",
                               "Use obstacles",
                               "Blanking",
                               "Clear obstacles",
                               "Hide obstacles",
                               "Start boids",
                               "Stop boids",
                               "Cause some turmoil",
                               "Steps/s",
                               "Save picture...",
                               "Save settings",
                               "Erase settings",
                               "boids.ini",
                               "radius 20",
                               "Boids/s"}) {
        EXPECT_NE(text.find(phrase), std::string::npos) << phrase;
    }
    const std::string written = WriteRtf(document);
    EXPECT_EQ(ReadRtf(written), document);
}

}  // namespace
}  // namespace boids
