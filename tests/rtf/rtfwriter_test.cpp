/*
 * Builds small documents in memory, passes them to WriteRtf and compares exact fragments of the
 * output with the RTF expected. In nearly every test the output also goes through ReadRtf, so a
 * fragment that looks right but reads back differently still fails. Font and Paragraph make the
 * input, and GroupsBalance checks the brace structure where a test nests or escapes groups.
 * Fragments name fonts and colours by table index, so they depend on the order in which a document
 * first uses them.
 */
#include "rtf/rtfwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "rtf/rtfreader.h"
#include "support/rtfdump.h"

namespace boids {
namespace {

// The size reaches the output unchanged as \fs, which counts half-points: 24 is 12 pt text.
TRtfCharFormat Font(const char* family, int size) {
    TRtfCharFormat format;
    format.FontFamily = family;
    format.FontSize = size;
    return format;
}

// MarkFormat stays at its default here. A test that compares the whole document after reading sets
// it too, because the writer also emits the format of the paragraph mark.
TRtfParagraph Paragraph(std::initializer_list<TRtfRun> runs) {
    TRtfParagraph paragraph;
    paragraph.Runs = runs;
    return paragraph;
}

// Braces that open and close groups, escaped ones left out.
bool GroupsBalance(const std::string& rtf) {
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        // The character after a backslash is skipped whatever it is. In \\} the first backslash
        // consumes the second, so the brace still counts, while in \} the brace is skipped.
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth < 0) {
            // A group closed before it was opened fails at once; otherwise "}{" would end at depth
            // 0 and pass.
            return false;
        }
    }
    return depth == 0;
}

TEST(RtfWriter, TablesHoldWhatTheDocumentUsesInOrderOfFirstUse) {
    TRtfCharFormat red = Font("Courier New", 20);
    red.Foreground = RGB(255, 0, 0);
    TRtfCharFormat highlighted = Font("Arial", 24);
    highlighted.Background = RGB(0, 128, 0);
    highlighted.Foreground = RGB(255, 0, 0);
    TRtfDocument document;
    document.Paragraphs.push_back(Paragraph({{"a", Font("Arial", 24)}, {"b", red}}));
    document.Paragraphs.push_back(Paragraph({{"c", highlighted}}));
    // Both marks reuse Arial, so they add no third entry to the font table that is matched in full
    // below.
    document.Paragraphs[0].MarkFormat = Font("Arial", 24);
    document.Paragraphs[1].MarkFormat = Font("Arial", 24);

    const std::string rtf = WriteRtf(document);
    EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252\\deff0")) << rtf;
    EXPECT_NE(
        rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset0 Courier New;}}"),
        std::string::npos)
        << rtf;
    // The empty entry before the first semicolon takes index 0, the automatic colour. Red is first
    // used by "b" and becomes 1, green comes with "c" and becomes 2; the \cf1 and \highlight2
    // below rely on that.
    EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"),
              std::string::npos)
        << rtf;
    EXPECT_NE(rtf.find("{\\f1\\fs20\\cf1 b}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\f0\\fs24\\cf1\\highlight2 c}"), std::string::npos) << rtf;
    EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
    EXPECT_EQ(ReadRtf(rtf), document);
}

struct EscapeCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters and
    // digits.
    const char* Name;
    std::string Text;
    std::string Written;  // the run as it appears in the output
};

class RtfWriterEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(RtfWriterEscape, WritesAsciiOnlyAndReadsBack) {
    TRtfDocument document;
    document.Paragraphs.push_back(Paragraph({{GetParam().Text, Font("Arial", 24)}}));
    document.Paragraphs[0].MarkFormat = Font("Arial", 24);
    const std::string rtf = WriteRtf(document);
    // The closing brace is part of the search, so the run must end where Written ends, with
    // nothing extra after it.
    EXPECT_NE(rtf.find("{\\f0\\fs24 " + GetParam().Written + "}"), std::string::npos) << rtf;
    // Where char is signed, a byte such as 0xC3 is negative and would pass the comparison without
    // the cast.
    EXPECT_TRUE(std::all_of(rtf.begin(), rtf.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
    EXPECT_EQ(DumpRtf(ReadRtf(rtf)), DumpRtf(document));
}

const EscapeCase Escapes[] = {
    {"Specials", "a\\b{c}d", "a\\\\b\\{c\\}d"},
    {"TabAndLineBreak", "a\tb\nc", "a\\tab b\\line c"},
    {"SpaceAfterControlWordIsText", "\t x", "\\tab  x"},
    {"InCodePage1252WithItsByte", "caf\xC3\xA9", "caf\\u233\\'e9"},
    {"OutsideCodePage1252", "\xCF\x80\xD0\xB6", "\\u960?\\u1078?"},
    {"AboveSignedRange", "\xE2\x82\xAC\xEF\xBF\xBF", "\\u8364\\'80\\u-1?"},
    {"OutsideBmpAsSurrogatePair", "\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},
    {"DigitAfterUnicode",
     "\xC3\xA9"
     "1",
     "\\u233\\'e91"},
};

INSTANTIATE_TEST_SUITE_P(Text, RtfWriterEscape, testing::ValuesIn(Escapes),
                         [](const testing::TestParamInfo<EscapeCase>& param) {
                             return param.param.Name;
                         });

TEST(RtfWriter, ParagraphFormat) {
    TRtfDocument document;
    TRtfParagraph paragraph = Paragraph({{"x", Font("Arial", 24)}});
    paragraph.Format.Alignment = TRtfAlignment::Center;
    paragraph.Format.LeftIndent = 720;
    paragraph.Format.RightIndent = 360;
    // Negative makes a hanging indent: the first line starts at 720 - 360 = 360 twips, the others
    // at 720.
    paragraph.Format.FirstLineIndent = -360;
    paragraph.Format.SpaceBefore = 120;
    paragraph.Format.SpaceAfter = 240;
    paragraph.Format.TabStops = {1440, 2880};
    paragraph.MarkFormat = Font("Arial", 24);
    document.Paragraphs.push_back(paragraph);
    // push_back stored a copy, so the same variable can be changed for the next paragraph without
    // touching the first.
    paragraph.Format = TRtfParagraphFormat{};
    paragraph.Format.Alignment = TRtfAlignment::Justify;
    document.Paragraphs.push_back(paragraph);
    paragraph.Format.Alignment = TRtfAlignment::Right;
    // Without runs only the mark carries a format, which is then expected directly before \par.
    paragraph.Runs.clear();
    document.Paragraphs.push_back(paragraph);

    const std::string rtf = WriteRtf(document);
    EXPECT_NE(rtf.find("\\pard\\qc\\li720\\ri360\\fi-360\\sb120\\sa240\\tx1440\\tx2880\\plain{"),
              std::string::npos)
        << rtf;
    // Only the alignment follows \pard: values at their defaults are not written, and \pard itself
    // clears the indents, spacing and tabs of the paragraph before.
    EXPECT_NE(rtf.find("\\pard\\qj\\plain{"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\pard\\qr\\plain\\f0\\fs24\\par"), std::string::npos) << rtf;
    EXPECT_EQ(ReadRtf(rtf), document);
}

TEST(RtfWriter, EmptyDocumentStillNamesItsDefaultFont) {
    const std::string rtf = WriteRtf(TRtfDocument{});
    // Entry \f0 is written even though no text uses a font, so the default font number in the
    // header has something to refer to.
    EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 ;}}"), std::string::npos) << rtf;
    EXPECT_TRUE(ReadRtf(rtf).Paragraphs.empty());
}

// A semicolon ends a name in the font table, so it is dropped rather than escaped. The name
// therefore changes on the way, and the test compares it with the shortened form instead of
// comparing whole documents.
TEST(RtfWriter, FontNamesAreEscapedAndLoseSemicolons) {
    TRtfDocument document;
    document.Paragraphs.push_back(Paragraph({{"x", Font("A;b{c}\xC3\xA9", 24)}}));
    document.Paragraphs[0].MarkFormat = document.Paragraphs[0].Runs[0].Format;
    const std::string rtf = WriteRtf(document);
    EXPECT_NE(rtf.find("\\fcharset0 Ab\\{c\\}\\u233\\'e9;}"), std::string::npos) << rtf;
    EXPECT_EQ(ReadRtf(rtf).Paragraphs[0].Runs[0].Format.FontFamily, "Ab{c}\xC3\xA9");
}

TEST(RtfWriter, LongTextIsSpreadOverShortLines) {
    std::string text;
    // Each round is written as about 17 characters, because the accented letter and the tab both
    // become control words. The single run comes to some 34,000 characters, which must be broken
    // inside the run.
    for (int i = 0; i < 2000; ++i) {
        text += "w\xC3\xA9rd\t";
    }
    TRtfDocument document;
    document.Paragraphs.push_back(Paragraph({{text, Font("Arial", 24)}}));
    document.Paragraphs[0].MarkFormat = Font("Arial", 24);
    const std::string rtf = WriteRtf(document);
    std::size_t start = 0;
    while (start < rtf.size()) {
        // find gives npos, the largest value, when no line break is left; min turns that into the
        // end of the text, so the last line is measured too.
        const std::size_t end = std::min(rtf.find("\r\n", start), rtf.size());
        EXPECT_LE(end - start, 220u);
        start = end + 2;
    }
    // RTF readers ignore line breaks in the source, so the breaks put in must leave the text
    // unchanged and must not split a control word or an escape.
    EXPECT_EQ(ReadRtf(rtf), document);
}

// Lists go out as Word's list table with \ls and \ilvl, and with their markers in \listtext
// for readers without lists; the numbering restarts below a higher level.
TEST(RtfWriter, ListsWithTablesAndMarkers) {
    TRtfDocument document;
    const auto add = [&](std::optional<TRtfListItem> item, const char* text) {
        TRtfParagraph paragraph = Paragraph({{text, Font("Arial", 24)}});
        paragraph.MarkFormat = Font("Arial", 24);
        paragraph.ListItem = item;
        document.Paragraphs.push_back(paragraph);
    };
    // The items are list, level and style; list 0 is written as \ls1. The expected markers are 1.,
    // a., b., 2., a., none, a bullet, 3. and I. The letters restart after "two", while list 0 goes
    // on at 3 although a plain paragraph and another list come between.
    add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "one");
    add(TRtfListItem{0, 1, TRtfListStyle::LowerLetter}, "sub");
    add(TRtfListItem{0, 1, TRtfListStyle::LowerLetter}, "sub");
    add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "two");
    add(TRtfListItem{0, 1, TRtfListStyle::LowerLetter}, "sub");
    add(std::nullopt, "between");
    add(TRtfListItem{1, 0, TRtfListStyle::Bullet}, "dot");
    add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "three");
    add(TRtfListItem{2, 0, TRtfListStyle::UpperRoman}, "roman");

    const std::string rtf = WriteRtf(document);
    for (const char* expected :
         {"{\\*\\listtable", "\\listid1}", "\\listid2}", "\\listid3}", "\\levelnfc23",
          "\\levelnfc4", "\\levelnfc1", "{\\*\\listoverridetable{\\listoverride\\listid1",
          "\\ls1\\ilvl0{\\listtext\\f0\\fs24 1.\\tab }{\\f0\\fs24 one}",
          "\\ls1\\ilvl1{\\listtext\\f0\\fs24 b.\\tab }",
          "\\ls1\\ilvl0{\\listtext\\f0\\fs24 2.\\tab }",
          "\\ls1\\ilvl1{\\listtext\\f0\\fs24 a.\\tab }{\\f0\\fs24 sub}",
          "\\plain{\\f0\\fs24 between}", "\\ls2\\ilvl0{\\listtext\\f0\\fs24 \\u8226\\'95\\tab }",
          "\\ls1\\ilvl0{\\listtext\\f0\\fs24 3.\\tab }",
          "\\ls3\\ilvl0{\\listtext\\f0\\fs24 I.\\tab }"}) {
        EXPECT_NE(rtf.find(expected), std::string::npos) << expected << "\n" << rtf;
    }
    EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
    EXPECT_EQ(DumpRtf(ReadRtf(rtf)), DumpRtf(document));
    EXPECT_EQ(ReadRtf(rtf), document);
}

// Notes go where word processors look for them: a \footnote group at the reference, after
// the automatic number; the last paragraph of a note ends with the group unless it is
// empty, and a reference that names no note, or one inside a note, is text.
TEST(RtfWriter, FootnotesAtTheirReferences) {
    const TRtfCharFormat arial = Font("Arial", 24);
    const TRtfCharFormat small = Font("Arial", 20);
    // Makes a note with one paragraph for each text; an empty text gives an empty paragraph.
    const auto note = [&](std::initializer_list<const char*> texts) {
        TRtfFootnote footnote;
        for (const char* text : texts) {
            TRtfParagraph paragraph = Paragraph({});
            AppendRun(paragraph, text, small);
            paragraph.MarkFormat = small;
            footnote.Paragraphs.push_back(paragraph);
        }
        return footnote;
    };
    TRtfDocument document;
    TRtfParagraph body = Paragraph({{"Studied", arial}});
    body.MarkFormat = arial;
    // The references follow each other without text between, so the fragments also show that one
    // \footnote group closes before the next number starts.
    for (int i = 0; i < 3; ++i) {
        AppendFootnoteReference(body, i, arial);
    }
    AppendRun(body, " at length.", arial);
    document.Paragraphs.push_back(body);
    // The three notes cover the ways to end: with text, with an empty paragraph after text, and
    // with nothing but an empty paragraph.
    document.Footnotes = {note({" See Reynolds."}), note({"Ends empty.", ""}), note({""})};

    const std::string rtf = WriteRtf(document);
    // In the first note no \par comes before the closing braces, since the group ends the
    // paragraph. The empty last paragraphs keep their \par, which is what lets a reader see that
    // they exist. The \chftn inside each note repeats the number and does not come back as note
    // text.
    for (const char* expected :
         {"{\\f0\\fs24 Studied}{\\f0\\fs24\\super\\chftn{\\footnote\\pard\\plain"
          "{\\f0\\fs20\\super\\chftn}{\\f0\\fs20  See Reynolds.}\\f0\\fs20}}",
          "Ends empty.}\\f0\\fs20\\par\r\n\\pard\\plain\\f0\\fs20\\par\r\n}}",
          "{\\footnote\\pard\\plain{\\f0\\fs20\\super\\chftn}\\f0\\fs20\\par\r\n}}"
          "{\\f0\\fs24  at length.}"}) {
        EXPECT_NE(rtf.find(expected), std::string::npos) << expected << "\n" << rtf;
    }
    EXPECT_TRUE(GroupsBalance(rtf)) << rtf;
    EXPECT_EQ(DumpRtf(ReadRtf(rtf)), DumpRtf(document));
    EXPECT_EQ(ReadRtf(rtf), document);

    TRtfDocument stray;
    TRtfParagraph named = Paragraph({{"see", arial}});
    AppendFootnoteReference(named, 5, arial);  // no such note
    stray.Paragraphs.push_back(named);
    stray.Footnotes = {note({"inner"})};
    // The reference is inside the note it names. No reference in the body names note 0, so the
    // note is not written at all and the word "footnote" must be missing from the output.
    AppendFootnoteReference(stray.Footnotes[0].Paragraphs[0], 0, small);
    const std::string written = WriteRtf(stray);
    EXPECT_EQ(written.find("footnote"), std::string::npos) << written;
    // The text of a reference is its index plus one, so index 5 leaves a plain "6" after "see".
    EXPECT_EQ(ParagraphText(ReadRtf(written).Paragraphs[0]), "see6");
}

TEST(RtfWriter, ListMarkers) {
    struct Case {
        TRtfListStyle Style;
        int Number;
        const char* Marker;
    };
    // Numbers start at 1. Letters count without a zero: 27 is 1 * 26 + 1, "aa", and 52 is 1 * 26 +
    // 26, "AZ". Roman numerals use the subtractive forms, so 1994 is M, CM, XC, IV. A bullet
    // ignores its number and gets no full stop.
    const Case cases[] = {
        {TRtfListStyle::Bullet, 7, "\xE2\x80\xA2"},    {TRtfListStyle::Decimal, 12, "12."},
        {TRtfListStyle::LowerLetter, 1, "a."},         {TRtfListStyle::LowerLetter, 27, "aa."},
        {TRtfListStyle::UpperLetter, 52, "AZ."},       {TRtfListStyle::LowerRoman, 4, "iv."},
        {TRtfListStyle::UpperRoman, 1994, "MCMXCIV."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Marker);
        EXPECT_EQ(ListMarker(c.Style, c.Number), c.Marker);
    }
}

}  // namespace
}  // namespace boids
