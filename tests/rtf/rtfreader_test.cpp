/*
 * Reads byte strings with ReadRtf and compares the document, written out as text by DumpRtf, with
 * an expected dump. Tables of ReadCase rows feed one parameterised test, and small helpers build
 * the repeated parts of inputs and dumps. A dump has a P line per paragraph with its layout and
 * the format of its mark, then an indented line per run of equally formatted text. The tests at
 * the end build large inputs in code to check deep nesting and running time.
 */
#include "rtf/rtfreader.h"

#include <gtest/gtest.h>

#include <string>

#include "support/rtfdump.h"

namespace boids {
namespace {

struct ReadCase {
    // Becomes the last part of the test's name, so it must be unique within its table and hold
    // only letters and digits.
    const char* Name;
    // Inputs may hold NUL bytes; those rows pass an explicit length, as building the string from a
    // plain literal would stop at the first NUL.
    std::string Input;
    std::string Expected;  // DumpRtf of the result
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReadCase.
void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.Name;
}

class RtfReadCase : public testing::TestWithParam<ReadCase> {};

TEST_P(RtfReadCase, GivesTheDocument) {
    EXPECT_EQ(DumpRtf(ReadRtf(GetParam().Input)), GetParam().Expected) << GetParam().Input;
}

// One paragraph of text in the default format, ended or not.
std::string Plain(const std::string& text) {
    // Text goes in unescaped, so callers write it the way the dump does: a tab as backslash t, a
    // backslash doubled. The 24 is the default size in half-points, and the empty quotes mean no
    // font name. Joining two results expects two paragraphs.
    return "P left | mark '' 24\n  \"" + text + "\" '' 24\n";
}

const ReadCase ControlWordsCases[] = {
    {"NegativeUnicodeWrapsTo16Bits", R"({\rtf1 \u-32768?\u8364?})", Plain("耀€")},
    {"UnicodeSkipCountsHexEscapeAsOne", R"({\rtf1\uc2 a\u233\'e9\'e9b})", Plain("aéb")},
    {"UnicodeSkipZero", R"({\rtf1\uc0 \u233 x})", Plain("éx")},
    {"UnicodeSkipCountsControlWordAsOne", R"({\rtf1\uc3 \u233\par xyz})", Plain("éz")},
    {"UnicodeSkipEndsAtGroupEnd", R"({\rtf1 {\uc3\u233 x}yz})", Plain("éyz")},
    {"UnicodeSkipIsGroupState", R"({\rtf1 {\uc2}\u233 ab})", Plain("éb")},
    {"SurrogatePairCombines", R"({\rtf1 \u-10179\'3f\u-8704\'3f})", Plain("😀")},
    {"LoneSurrogatesBecomeReplacement", R"({\rtf1 \u-10179?x\u-8704?})",
     Plain("\xEF\xBF\xBDx\xEF\xBF\xBD")},
    {"BinaryDataMayHoldBraces", "{\\rtf1 a{\\pict\\bin4 }{\\}}c\\bin3 xyzd}", Plain("acd")},
    {"OverlongControlWordIsIgnored", "{\\rtf1 a\\" + std::string(40, 'q') + "7 b}", Plain("ab")},
    {"ParametersAreClamped", R"({\rtf1\fs99999999999999999\li-99999999999 x\par})",
     "P left li=-31680 | mark '' 3276\n  \"x\" '' 3276\n"},
    {"UnknownWordsAndDestinationsAreSkipped",
     R"({\rtf1 a\foo12 b{\*\bar c}d{\info{\title t}\par}e{\stylesheet{\s1 s;}}f{\header h}})",
     Plain("abdef")},
    {"FormattingIsGroupState", R"({\rtf1 {\b\i\ul\strike\fs40 x}y})",
     "P left | mark '' 24\n  \"x\" '' 40 b i u s\n  \"y\" '' 24\n"},
    {"ToggleWithZeroTurnsOff",
     R"({\rtf1\b\i\ul\strike a\b0\i0\ul0\strike0 b\ul c\ulnone d\uldb e})",
     "P left | mark '' 24 u\n  \"a\" '' 24 b i u s\n  \"b\" '' 24\n  \"c\" '' 24 u\n"
     "  \"d\" '' 24\n  \"e\" '' 24 u\n"},
    {"PlainResetsCharacterFormat",
     R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier;}}\deff0\f1\b\fs30 a\plain b})",
     "P left | mark 'Arial' 24\n  \"a\" 'Courier' 30 b\n  \"b\" 'Arial' 24\n"},
    {"ParagraphFormatIsGroupStateAndPardResetsIt",
     R"({\rtf1 \qc\li720 a\par {\qr\sb60 b\par}c\par\pard d})",
     "P center li=720 | mark '' 24\n  \"a\" '' 24\n"
     "P right li=720 sb=60 | mark '' 24\n  \"b\" '' 24\n"
     "P center li=720 | mark '' 24\n  \"c\" '' 24\n"
     "P left | mark '' 24\n  \"d\" '' 24\n"},
    {"SpecialCharacters",
     R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote\~\-\_\{\}\\})",
     Plain("—–•‘’“”\xC2\xA0\xC2\xAD\xE2\x80\x91{}\\\\")},
    {"BreaksTabsAndTableCells", R"({\rtf1 a\line b\tab c\cell d\row e\sect f\page g})",
     "P left | mark '' 24\n  \"a\\nb\\tc\\td\" '' 24\n" + Plain("e") + Plain("f") + Plain("g")},
    {"BackslashNewlineIsParagraph", "{\\rtf1 a\\\nb\\\r\nc}", Plain("a") + Plain("b") + Plain("c")},
    {"LineBreaksInTheFileAreIgnored", "{\\rtf1 a\r\nb\nc\rd}", Plain("abcd")},
    {"HiddenTextIsDropped", R"({\rtf1 a{\v b}c\v d\v0 e})", Plain("ace")},
    {"FieldShowsItsResult",
     R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}} {\field{\fldinst PAGE}{\fldrslt 1}}})",
     Plain("link 1")},
    {"TextAfterTheDocumentIsIgnored", R"({\rtf1 a}b)", Plain("a")},
    {"RawEightBitBytesAreCodePage1252", "{\\rtf1 caf\xE9 \x80}", Plain("café €")},
    {"SymbolFontBulletAndCodePage1252",
     R"({\rtf1{\fonttbl{\f0 Arial;}{\f1\fcharset2 Symbol;}}\f1\'b7\f0\'b7\'80\'e9\'9f})",
     "P left | mark 'Arial' 24\n  \"•\" 'Symbol' 24\n  \"·€éŸ\" 'Arial' 24\n"},
    {"FontTableForms",
     R"({\rtf1\deff1{\fonttbl\f0\fswiss Arial;\f1 Courier New;{\f2{\*\falt X} Caf\'e9 Sans ;}{\f3 Tahoma}}a\f2 b\f3 c\f9 d})",
     "P left | mark '' 24\n  \"a\" 'Courier New' 24\n  \"b\" 'Café Sans' 24\n"
     "  \"c\" 'Tahoma' 24\n  \"d\" '' 24\n"},
    {"ColourTable",
     R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue300;}a\cf1 b\cf2 c\cf9 d\cf0\cb1 e\highlight0 f\chcbpat2 g\highlight2 h})",
     "P left | mark '' 24 bg#0000ff\n  \"a\" '' 24\n  \"b\" '' 24 fg#ff0000\n"
     "  \"c\" '' 24 fg#0000ff\n  \"d\" '' 24\n  \"e\" '' 24 bg#ff0000\n  \"f\" '' 24\n"
     "  \"gh\" '' 24 bg#0000ff\n"},
    {"HangingIndentImpliesTabStopAtLeftIndent",
     R"({\rtf1\fi-360\li720\tx1440\tx720\tx1440 a\par\pard\li720\tx720 b\par})",
     "P left li=720 fi=-360 tx=1440 | mark '' 24\n  \"a\" '' 24\n"
     "P left li=720 tx=720 | mark '' 24\n  \"b\" '' 24\n"},
    {"ControlCharactersAreDropped", "{\\rtf1 a\\'01\\'0ab\\u7?c\x01\x7f}", Plain("abc")},
    {"HexEscapeWithoutDigits", R"({\rtf1 a\'zb\'4x})", Plain("azbx")},
    {"EmptyDocument", R"({\rtf1})", ""},
    {"OneEmptyParagraph", R"({\rtf1 \par})", "P left | mark '' 24\n"},
    {"TrailingParagraphWithoutPar", R"({\rtf1 a\par b})", Plain("a") + Plain("b")},
    {"PicturesObjectsAndShapesAreSkipped",
     R"({\rtf1 a{\pict\pngblip 89504e47}{\object\objemb{\*\objdata 0105}{\result r}}{\shp{\*\shpinst x}}b})",
     Plain("ab")},
    {"ListMarkerMakesAListItemDefinitionSkipped",
     R"({\rtf1 {\listtext 1.\tab}{\*\pn\pnlvlbody{\pntxta .}}item\par})",
     "P left item=0/0/decimal | mark '' 24\n  \"item\" '' 24\n"},
};

// The lambda replaces the index GoogleTest would use, so a row can be filtered by name, as in
// ControlWords/RtfReadCase.GivesTheDocument/UnicodeSkipZero.
INSTANTIATE_TEST_SUITE_P(ControlWords, RtfReadCase, testing::ValuesIn(ControlWordsCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.Name;
                         });

// Text in font A of the given charset.
std::string InCharset(int charset, const std::string& body) {
    // The space after \f0 ends the control word and is not text; without it a body starting with a
    // digit would change the font number.
    return "{\\rtf1{\\fonttbl{\\f0\\fcharset" + std::to_string(charset) + " A;}}\\f0 " + body + "}";
}

// One paragraph of text in font A.
std::string InA(const std::string& text) {
    // The mark names A too because it takes the format in force where the paragraph ends. Runs of
    // equal format are joined, so two fonts both called A still give one run: \'e1 under \f0, \f1
    // and \f0 comes out as αбα.
    return "P left | mark 'A' 24\n  \"" + text + "\" 'A' 24\n";
}

// Bytes of text are read in the code page of their font's charset, or in the document's
// \ansicpg for the ANSI and default charsets and for text without a font.
const ReadCase CodePagesCases[] = {
    {"EasternEurope1250", InCharset(238, R"(\'b9)"), InA("ą")},
    {"Cyrillic1251", InCharset(204, R"(\'e6)"), InA("ж")},
    {"Greek1253", InCharset(161, R"(\'f0\'f4)"), InA("πτ")},
    {"Turkish1254", InCharset(162, R"(\'f0)"), InA("ğ")},
    {"Hebrew1255", InCharset(177, R"(\'e0)"), InA("א")},
    {"Arabic1256", InCharset(178, R"(\'c7)"), InA("ا")},
    {"Baltic1257", InCharset(186, R"(\'e0)"), InA("ą")},
    {"Vietnamese1258", InCharset(163, R"(\'f0)"), InA("đ")},
    {"Thai874", InCharset(222, R"(\'a1)"), InA("ก")},
    {"ShiftJis932", InCharset(128, R"(\'82\'a0)"), InA("あ")},
    {"Gb2312936", InCharset(134, R"(\'c4\'e3)"), InA("你")},
    {"Hangul949", InCharset(129, R"(\'c7\'d1)"), InA("한")},
    {"Big5950", InCharset(136, R"(\'a4\'a4)"), InA("中")},
    {"DoubleByteWithRawTrailByte", InCharset(128, R"(\'83A\'82\'a0B)"), InA("アあB")},
    {"DoubleByteLeadCutOffByAGroup", InCharset(128, R"({\'82}\'a0x)"),
     InA("\xEF\xBF\xBD\xEF\xBF\xBDx")},
    {"UnicodeSkipsADoubleByteFallback", InCharset(128, R"(\uc2\u12354\'82\'a0x)"), InA("あx")},
    {"UnassignedByteIsReplaced", InCharset(161, R"(\'aa)"), InA("\xEF\xBF\xBD")},
    {"AnsiCodePageWithoutFonts", R"({\rtf1\ansi\ansicpg1251 \'c0\'e1})", Plain("Аб")},
    {"AnsiCodePageForTheAnsiCharset",
     R"({\rtf1\ansi\ansicpg1253{\fonttbl{\f0\fcharset0 A;}}\f0 \'e1})", InA("α")},
    {"FontCharsetBeforeAnsiCodePage",
     R"({\rtf1\ansi\ansicpg1251{\fonttbl{\f0\fcharset238 A;}}\f0 \'8a})", InA("Š")},
    {"FontCodePage", R"({\rtf1{\fonttbl{\f0\cpg1253 A;}}\f0 \'e1})", InA("α")},
    {"UnknownCodePagesAre1252", R"({\rtf1\ansicpg10000{\fonttbl{\f0\fcharset77 A;}}\f0 \'e9})",
     InA("é")},
    {"FontNameInItsCharset", R"({\rtf1{\fonttbl{\f0\fcharset128 \'82\'6c\'82\'72 Mincho;}}\f0 x})",
     "P left | mark 'ＭＳ Mincho' 24\n  \"x\" 'ＭＳ Mincho' 24\n"},
    {"FontsSwitchCodePages",
     R"({\rtf1{\fonttbl{\f0\fcharset161 A;}{\f1\fcharset204 A;}}\f0\'e1\f1\'e1\f0\'e1})",
     InA("αбα")},
};

// In charset 128 \'82\'a0 is one character, and the second byte may be raw: \'83 followed by A
// gives one katakana letter. A lead byte does not pair across a closing brace, so both halves
// become U+FFFD. A font's charset wins over \ansicpg: with charset 238 and \ansicpg1251, \'8a is Š
// from code page 1250.
INSTANTIATE_TEST_SUITE_P(CodePages, RtfReadCase, testing::ValuesIn(CodePagesCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.Name;
                         });

// A list item's dump line.
std::string Item(const std::string& item, const std::string& text) {
    // The item argument is list/level/style, with list and level counted from 0. Indented items
    // need their dump written out, as li= and fi= come before item=.
    return "P left item=" + item + " | mark '' 24\n  \"" + text + "\" '' 24\n";
}

// Paragraphs with a marker (\listtext, \pntext) are list items; \lsN and {\*\pn} tell which
// list, \ilvl the level, and the first marker of a list level its style.
const ReadCase ListsCases[] = {
    {"WordPadBullets",
     R"({\rtf1{\fonttbl{\f0 A;}{\f1\fcharset2 Symbol;}}\f0\pard{\pntext\f1\'B7\tab}{\*\pn\pnlvlblt\pnf1{\pntxtb\'B7}}\fi-360\li720 one\par{\pntext\f1\'B7\tab}two\par\pard after\par})",
     "P left li=720 fi=-360 item=0/0/bullet | mark 'A' 24\n  \"one\" 'A' 24\n"
     "P left li=720 fi=-360 item=0/0/bullet | mark 'A' 24\n  \"two\" 'A' 24\n" +
         InA("after")},
    {"EveryNumberingGroupStartsAList",
     R"({\rtf1\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec}x\par\pard{\pntext 1.\tab}{\*\pn\pnlvlbody\pndec}y\par})",
     Item("0/0/decimal", "x") + Item("1/0/decimal", "y")},
    {"WordLevels",
     R"({\rtf1{\listtext 1.\tab}\pard\ls1\ilvl0 one\par{\listtext a.\tab}\pard\ls1\ilvl1 sub\par{\listtext 2.\tab}\pard\ls1 two\par})",
     Item("0/0/decimal", "one") + Item("0/1/lower-letter", "sub") + Item("0/0/decimal", "two")},
    {"ListsAreNumberedInOrderOfFirstUse",
     R"({\rtf1\pard\ls7{\listtext 1.\tab}x\par\pard\ls2{\listtext \u8226?\tab}y\par\pard\ls7{\listtext 2.\tab}z\par})",
     Item("0/0/decimal", "x") + Item("1/0/bullet", "y") + Item("0/0/decimal", "z")},
    {"FirstMarkerDecidesTheStyle",
     R"({\rtf1\ls1{\listtext a.\tab}x\par{\listtext c.\tab}y\par\pard\ls2{\listtext i.\tab}z\par{\listtext b)\tab}w\par})",
     Item("0/0/lower-letter", "x") + Item("0/0/lower-letter", "y") + Item("1/0/lower-roman", "z") +
         Item("1/0/lower-roman", "w")},
    {"MarkerStyles",
     R"({\rtf1\ls1{\listtext IV.\tab}a\par\pard\ls2{\listtext (B)\tab}b\par\pard\ls3{\listtext 2.1.\tab}c\par\pard\ls4{\listtext -\tab}d\par})",
     Item("0/0/upper-roman", "a") + Item("1/0/upper-letter", "b") + Item("2/0/decimal", "c") +
         Item("3/0/bullet", "d")},
    {"EmptyMarkerOfAnOutlineHeadingLeavesNoGap",
     R"({\rtf1\pard\ls3\ilvl0{\listtext\tab}Heading\par})", Plain("Heading")},
    {"MarkerWithoutListWordsIsAnItemToo", R"({\rtf1{\pntext 1)\tab}x\par})",
     Item("0/0/decimal", "x")},
    {"LevelIsClamped", R"({\rtf1\ls1\ilvl99{\listtext 1.\tab}x\par})", Item("0/8/decimal", "x")},
};

// A marker group read before \pard still applies to the paragraph that follows. Lists are numbered
// by first appearance, not by \ls: \ls7 seen first is list 0, \ls2 is list 1, and a later \ls7 is
// 0 again. \pard also resets the level, so \pard\ls1 without \ilvl is back at level 0. Once i. has
// made a list lower-roman, b) does not change it. A marker holding only a tab makes no item, and
// the tab is dropped.
INSTANTIATE_TEST_SUITE_P(Lists, RtfReadCase, testing::ValuesIn(ListsCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.Name;
                         });

// Input that is no RTF is shown as plain text.
const ReadCase PlainTextCases[] = {
    {"Empty", "", ""},
    {"LineEndsOfEveryKind", "Hello\r\nWorld\rThird\nFourth",
     Plain("Hello") + Plain("World") + Plain("Third") + Plain("Fourth")},
    {"BlankLineKeptFinalLineEndNot", "a\n\nb\n", Plain("a") + "P left | mark '' 24\n" + Plain("b")},
    {"Utf8",
     "Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x82\xAC",
     Plain("Größe €")},
    {"NotUtf8IsCodePage1252",
     "Gr\xF6\xDF"
     "e \x80",
     Plain("Größe €")},
    {"OverlongUtf8IsNotUtf8", "\xC0\xAF", Plain("À¯")},
    {"TabKeptControlsDropped", std::string("a\tb\x01\0c", 6), Plain("a\\tbc")},
    {"RtfLookalikeWithoutHeader", "\\b not rtf {", Plain("\\\\b not rtf {")},
    {"ByteOrderMarkBeforeRtf", "\xEF\xBB\xBF{\\rtf1 \\b x}",
     "P left | mark '' 24 b\n  \"x\" '' 24 b\n"},
    {"WhiteSpaceBeforeRtf", " \r\n{\\rtf1 x}", Plain("x")},
};

// Input without an RTF header is read as UTF-8 if it is valid, else as code page 1252: C0 AF is a
// two-byte form of the slash, which UTF-8 forbids, so it shows as À¯. Some literals are split
// before e because a \x escape takes every hex digit that follows.
INSTANTIATE_TEST_SUITE_P(PlainText, RtfReadCase, testing::ValuesIn(PlainTextCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.Name;
                         });

// Damaged input: never a crash, and the text before the damage survives.
const ReadCase DamagedCases[] = {
    {"TruncatedInControlWord", R"({\rtf1 \b bold \i)",
     "P left | mark '' 24 b i\n  \"bold \" '' 24 b\n"},
    {"TruncatedAfterBackslash", "{\\rtf1 a\\", Plain("a")},
    {"TruncatedInHexEscape", "{\\rtf1 a\\'", Plain("a")},
    {"UnclosedGroups", R"({\rtf1 {\b a{\i b)",
     "P left | mark '' 24 b i\n  \"a\" '' 24 b\n  \"b\" '' 24 b i\n"},
    {"ExtraClosingBraces", R"({\rtf1 a}}}} b)", Plain("a")},
    {"UnclosedFontTable", R"({\rtf1{\fonttbl{\f0 Arial;})", ""},
    {"HugeBinaryLength", R"({\rtf1 a\bin99999999999 xyz})", Plain("a")},
    {"NegativeBinaryLength", R"({\rtf1 a\bin-5 b})", Plain("ab")},
    {"HugeUnicodeSkip", R"({\rtf1\uc99999 \u233 abcdef})", Plain("é")},
    {"NulBytes", std::string("{\\rtf1 a\0b}", 11), Plain("ab")},
};

// A control word cut off by the end of input still takes effect: the final \i shows on the mark
// but not on the text before it. The brace matching the first one ends the document, so the b
// after extra braces is dropped. Too large a \bin length swallows the rest of the input, a
// negative one nothing.
INSTANTIATE_TEST_SUITE_P(Damaged, RtfReadCase, testing::ValuesIn(DamagedCases),
                         [](const testing::TestParamInfo<ReadCase>& param) {
                             return param.param.Name;
                         });

// The y must still be bold once the inner groups have closed, and z must not be. At 100000 levels
// a reader that called itself for each brace could run out of stack.
TEST(RtfReaderDepth, DeepNestingKeepsBalanceAndFormat) {
    for (const std::size_t depth : {std::size_t{100}, std::size_t{100000}}) {
        SCOPED_TRACE(depth);
        const std::string input =
            "{\\rtf1 {\\b " + std::string(depth, '{') + "x" + std::string(depth, '}') + "y}z}";
        EXPECT_EQ(DumpRtf(ReadRtf(input)),
                  "P left | mark '' 24\n  \"xy\" '' 24 b\n  \"z\" '' 24\n");
    }
}

// New groups inherit the format, so a and b form one run although no group is ever closed.
TEST(RtfReaderDepth, MillionUnclosedGroups) {
    const std::string input = "{\\rtf1 a" + std::string(1000000, '{') + "b";
    EXPECT_EQ(DumpRtf(ReadRtf(input)), Plain("ab"));
}

// Linear time: a quadratic reader would not finish these within the test's time limit.
TEST(RtfReaderSize, ManyGroupsParagraphsAndALongFontName) {
    constexpr int Groups = 100000;
    // The groups below select this million-character name 100000 times, so copying it in full each
    // time would dominate the running time.
    std::string input = "{\\rtf1{\\fonttbl{\\f0 " + std::string(1000000, 'N') + ";}}";
    for (int i = 0; i < Groups; ++i) {
        // Bold ends at each closing brace and is set anew, yet the equal runs must merge into one.
        input += "{\\f0\\b x}";
    }
    input += "\\par ";
    for (int i = 0; i < Groups; ++i) {
        input += "\\u8364?\\par ";
    }
    input += "}";
    const TRtfDocument document = ReadRtf(input);
    // One paragraph holds the x text and each later \par ends one more; the final \par opens no
    // empty paragraph. ASSERT stops here on a mismatch, since the lines below index into the
    // result.
    ASSERT_EQ(document.Paragraphs.size(), std::size_t{Groups + 1});
    ASSERT_EQ(document.Paragraphs[0].Runs.size(), 1u);
    EXPECT_EQ(document.Paragraphs[0].Runs[0].Text, std::string(Groups, 'x'));
    // The reader keeps only 128 characters of the font name.
    EXPECT_EQ(document.Paragraphs[0].Runs[0].Format.FontFamily.size(), 128u);
    EXPECT_EQ(ParagraphText(document.Paragraphs[Groups]), "€");
}

}  // namespace
}  // namespace boids
