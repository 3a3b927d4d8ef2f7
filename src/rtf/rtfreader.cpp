// The RTF reader: one pass over the bytes, groups kept on a stack of their states,
// control words looked up in one table, text decoded in the code page of its font and
// gathered into the paragraphs, lists and notes of a TRtfDocument.
//
// Index of this file:
// [SECTION] Limits and code pages
// [SECTION] Control words and destinations
// [SECTION] Group state and character classes
// [SECTION] Parser: the main loop, groups and footnotes
// [SECTION] Parser: control words and symbols
// [SECTION] Parser: bytes, code pages and characters
// [SECTION] Parser: paragraphs, list items, fonts and colours
// [SECTION] Parser: state
// [SECTION] Plain text
// [SECTION] ReadRtf

#include "rtf/rtfreader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"
#include "platform/conversions.h"

namespace boids {

namespace {

//-----------------------------------------------------------------------------
// [SECTION] Limits and code pages
//-----------------------------------------------------------------------------

// Groups nested deeper than this are still matched brace for brace but share the state of
// the deepest tracked group; it bounds the memory a run of "{" can take.
constexpr std::size_t MaxGroupDepth = 512;
constexpr std::size_t MaxControlWordLetters = 32;
constexpr int MaxParameterDigits = 10;  // further digits are read but ignored
constexpr int MaxUnicodeSkip = 64;
constexpr std::size_t MaxFontNameBytes = 128;  // Windows allows 31 characters
constexpr int SymbolCharset = 2;
constexpr int DefaultCodePage = 1252;

// The Windows code page of a font charset; 0 for the ANSI and default charsets, which take
// the document's \ansicpg, and for those the reader does not know (symbol, OEM, Mac).
[[nodiscard]] int CodePageOfCharset(int charset) noexcept {
    switch (charset) {
        case 128:
            return 932;  // Shift-JIS
        case 129:
            return 949;  // Hangul
        case 134:
            return 936;  // GB2312
        case 136:
            return 950;  // Big5
        case 161:
            return 1253;  // Greek
        case 162:
            return 1254;  // Turkish
        case 163:
            return 1258;  // Vietnamese
        case 177:
            return 1255;  // Hebrew
        case 178:
            return 1256;  // Arabic
        case 186:
            return 1257;  // Baltic
        case 204:
            return 1251;  // Cyrillic
        case 222:
            return 874;  // Thai
        case 238:
            return 1250;  // Eastern European
        default:
            return 0;
    }
}
constexpr char32_t LineSeparator = 0x2028;  // what \line gives; the model's '\n'

//-----------------------------------------------------------------------------
// [SECTION] Control words and destinations
//-----------------------------------------------------------------------------

enum class Destination { Text, FontTable, ColorTable, ListText, Skip };

constexpr std::size_t MaxMarkerBytes = 64;
// Keys of the lists a paragraph may belong to: \lsN gives N, every {\*\pn ...} group a
// number from FirstNumberingKey on, and a marker without either the anonymous key.
constexpr int AnonymousListKey = -2;
constexpr int FirstNumberingKey = 1 << 30;

enum class Word {
    Unknown,
    ParagraphBreak,
    Special,  // a character, given in the table
    Pard,
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Strike,
    Hidden,
    Font,
    FontSize,
    Foreground,
    Background,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    LeftIndent,
    RightIndent,
    FirstLineIndent,
    SpaceBefore,
    SpaceAfter,
    TabStop,
    Unicode,
    UnicodeSkip,
    Binary,
    DefaultFont,
    FontCharset,
    FontCodePage,
    AnsiCodePage,
    Red,
    Green,
    Blue,
    FontTable,
    ColorTable,
    ListText,            // \listtext, \pntext: the marker of a list item
    ListOverride,        // \lsN: the paragraph is an item of list N
    ListLevel,           // \ilvlN
    ParagraphNumbering,  // \pn: the paragraph is an item of a list of the older kind
    Footnote,            // \footnote: the group holds a footnote's text
    Endnote,             // \ftnalt in it: the note is an endnote
    SkipDestination,
};

struct TWordEntry {
    Word Kind = Word::Unknown;
    char32_t Character = 0;  // for Word::Special
};

const std::unordered_map<std::string_view, TWordEntry>& WordTable() {
    static const std::unordered_map<std::string_view, TWordEntry> Table = [] {
        std::unordered_map<std::string_view, TWordEntry> t;
        for (const char* name : {"par", "sect", "page", "row"}) {
            t[name] = {Word::ParagraphBreak};
        }
        const std::pair<const char*, char32_t> specials[] = {
            {"line", LineSeparator}, {"tab", U'\t'},        {"cell", U'\t'},
            {"nestcell", U'\t'},     {"emdash", 0x2014},    {"endash", 0x2013},
            {"emspace", 0x2003},     {"enspace", 0x2002},   {"qmspace", 0x2005},
            {"bullet", 0x2022},      {"lquote", 0x2018},    {"rquote", 0x2019},
            {"ldblquote", 0x201C},   {"rdblquote", 0x201D}, {"zwj", 0x200D},
            {"zwnj", 0x200C},        {"zwbo", 0x200B},      {"ltrmark", 0x200E},
            {"rtlmark", 0x200F},
        };
        for (const auto& [name, character] : specials) {
            t[name] = {Word::Special, character};
        }
        t["pard"] = {Word::Pard};
        t["plain"] = {Word::Plain};
        t["b"] = {Word::Bold};
        t["i"] = {Word::Italic};
        for (const char* name : {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave",
                                 "ulldash", "ulth", "ulthd", "ulthdash", "ulthdashd", "ulthdashdd",
                                 "ulthldash", "ululdbwave", "ulw", "ulwave"}) {
            t[name] = {Word::Underline};
        }
        t["ulnone"] = {Word::UnderlineNone};
        t["strike"] = {Word::Strike};
        t["striked"] = {Word::Strike};
        t["v"] = {Word::Hidden};
        t["f"] = {Word::Font};
        t["fs"] = {Word::FontSize};
        t["cf"] = {Word::Foreground};
        t["cb"] = {Word::Background};
        t["highlight"] = {Word::Background};
        t["chcbpat"] = {Word::Background};
        t["ql"] = {Word::AlignLeft};
        t["qc"] = {Word::AlignCenter};
        t["qr"] = {Word::AlignRight};
        t["qj"] = {Word::AlignJustify};
        t["qd"] = {Word::AlignJustify};
        t["li"] = {Word::LeftIndent};
        t["lin"] = {Word::LeftIndent};
        t["ri"] = {Word::RightIndent};
        t["rin"] = {Word::RightIndent};
        t["fi"] = {Word::FirstLineIndent};
        t["sb"] = {Word::SpaceBefore};
        t["sa"] = {Word::SpaceAfter};
        t["tx"] = {Word::TabStop};
        t["u"] = {Word::Unicode};
        t["uc"] = {Word::UnicodeSkip};
        t["bin"] = {Word::Binary};
        t["deff"] = {Word::DefaultFont};
        t["fcharset"] = {Word::FontCharset};
        t["cpg"] = {Word::FontCodePage};
        t["ansicpg"] = {Word::AnsiCodePage};
        t["red"] = {Word::Red};
        t["green"] = {Word::Green};
        t["blue"] = {Word::Blue};
        t["fonttbl"] = {Word::FontTable};
        t["colortbl"] = {Word::ColorTable};
        t["listtext"] = {Word::ListText};
        t["pntext"] = {Word::ListText};
        t["ls"] = {Word::ListOverride};
        t["ilvl"] = {Word::ListLevel};
        t["pn"] = {Word::ParagraphNumbering};
        t["footnote"] = {Word::Footnote};
        t["ftnalt"] = {Word::Endnote};
        // Destinations whose text is not part of the document body. Those that writers
        // mark with \* are skipped anyway; these are the ones written without it.
        // clang-format off
        for (const char* name :
             {"pict", "object", "shp", "shpinst", "shprslt", "nonshppict", "stylesheet", "info",
              "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
              "footerf", "annotation", "atnid", "atnauthor", "fldinst", "xe", "tc",
              "txe", "bkmkstart", "bkmkend", "pnseclvl", "pntxta", "pntxtb", "filetbl",
              "revtbl", "rsidtbl", "listtable", "listoverridetable", "themedata",
              "colorschememapping", "datastore", "latentstyles", "generator", "xmlnstbl",
              "mmathPr", "private", "template", "userprops", "docvar", "ftnsep", "ftnsepc",
              "ftncn", "aftnsep", "aftnsepc", "aftncn", "pgdsctbl", "fchars", "lchars", "pgptbl",
              "comment", "title", "subject", "author", "operator", "keywords", "doccomm",
              "company", "buptim", "creatim", "revtim", "printim", "nonesttables"}) {
            t[name] = {Word::SkipDestination};
        }
        // clang-format on
        return t;
    }();
    return Table;
}

//-----------------------------------------------------------------------------
// [SECTION] Group state and character classes
//-----------------------------------------------------------------------------

struct TCharState {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strike = false;
    bool Hidden = false;
    int Font = -1;  // font number; -1: the \deff font
    int Size = RtfDefaultFontSize;
    int Foreground = 0;  // colour table index
    int Background = 0;  // colour table index; 0 is no background
};

struct TGroupState {
    Destination Target = Destination::Text;
    TCharState Char;
    TRtfParagraphFormat Paragraph;
    int ListKey = -1;  // -1: no list
    int ListLevel = 0;
    int UnicodeSkip = 1;
};

struct TFontEntry {
    std::string Name;
    int Charset = 0;
    int CodePage = 0;  // 0: the document's \ansicpg
};

[[nodiscard]] bool IsLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] bool IsDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}
[[nodiscard]] bool IsSurrogateHigh(char32_t cp) noexcept {
    return cp >= 0xD800 && cp <= 0xDBFF;
}
[[nodiscard]] bool IsSurrogateLow(char32_t cp) noexcept {
    return cp >= 0xDC00 && cp <= 0xDFFF;
}

// Control characters other than tab never reach the text, not even a line feed given
// as \'0a: only \line and the Unicode separators break a line.
[[nodiscard]] bool IsDroppedControl(char32_t cp) noexcept {
    return (cp < 0x20 && cp != U'\t') || (cp >= 0x7F && cp <= 0x9F);
}

[[nodiscard]] char32_t NormaliseTextCharacter(char32_t cp) noexcept {
    if (cp == LineSeparator || cp == 0x2029) {
        return U'\n';
    }
    if (IsSurrogateHigh(cp) || IsSurrogateLow(cp) || cp > 0x10FFFF) {
        return ReplacementCharacter;
    }
    return cp;
}

// The style of a list whose first marker is `marker` ("•", "1.", "(a)", "iv.", "2.1").
[[nodiscard]] TRtfListStyle StyleOfMarker(std::string_view marker) {
    while (!marker.empty() && (marker.back() == '.' || marker.back() == ')')) {
        marker.remove_suffix(1);
    }
    while (!marker.empty() && marker.front() == '(') {
        marker.remove_prefix(1);
    }
    const auto all = [marker](auto test) {
        return !marker.empty() && std::all_of(marker.begin(), marker.end(), test);
    };
    if (all([](char c) { return IsDigit(c) || c == '.'; })) {
        return TRtfListStyle::Decimal;
    }
    if (all([](char c) { return std::string_view("ivxlcdm").find(c) != std::string_view::npos; })) {
        return TRtfListStyle::LowerRoman;
    }
    if (all([](char c) { return std::string_view("IVXLCDM").find(c) != std::string_view::npos; })) {
        return TRtfListStyle::UpperRoman;
    }
    if (all([](char c) { return c >= 'a' && c <= 'z'; })) {
        return TRtfListStyle::LowerLetter;
    }
    if (all([](char c) { return c >= 'A' && c <= 'Z'; })) {
        return TRtfListStyle::UpperLetter;
    }
    return TRtfListStyle::Bullet;
}

class TParser {
public:
    explicit TParser(std::string_view input) : m_in(input) { m_stack.emplace_back(); }

    //-------------------------------------------------------------------------
    // [SECTION] Parser: the main loop, groups and footnotes
    //-------------------------------------------------------------------------
    TRtfDocument Run() {
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                PushGroup();
            } else if (c == '}') {
                ++m_pos;
                if (m_untrackedDepth == 0 && m_stack.size() <= 2) {
                    break;  // the document's outermost group closes; the rest is not ours
                }
                PopGroup();
            } else if (c == '\\') {
                ParseControl();
            } else if (c == '\r' || c == '\n') {
                ++m_pos;
            } else {
                ++m_pos;
                HandleByte(static_cast<unsigned char>(c));
            }
        }
        FlushBytes();
        FlushSurrogate();
        if (m_footnoteDepth != 0) {  // cut off inside a note
            EndFootnoteText();
            AppendFootnoteReference(m_paragraph, static_cast<int>(m_document.Footnotes.size()) - 1,
                                    ResolvedFormat());
            m_runOpen = false;
        }
        if (!m_paragraph.Runs.empty()) {
            EndParagraph();
        }
        return std::move(m_document);
    }

private:
    TGroupState& Current() { return m_stack.back(); }

    void PushGroup() {
        FlushBytes();
        FlushSurrogate();
        m_skipCount = 0;
        m_ignorable = false;
        if (m_stack.size() >= MaxGroupDepth) {
            ++m_untrackedDepth;
            return;
        }
        m_stack.push_back(m_stack.back());
    }

    void PopGroup() {
        FlushBytes();
        FlushSurrogate();
        m_skipCount = 0;
        m_ignorable = false;
        if (m_untrackedDepth > 0) {
            --m_untrackedDepth;
            return;
        }
        if (Current().Target == Destination::FontTable) {
            CommitFont();  // an entry closed by its brace instead of ';'
        }
        const bool endsFootnote = m_footnoteDepth != 0 && m_stack.size() == m_footnoteDepth;
        if (endsFootnote) {
            EndFootnoteText();
        }
        m_stack.pop_back();
        m_formatDirty = true;
        if (endsFootnote) {
            AppendFootnoteReference(m_paragraph, static_cast<int>(m_document.Footnotes.size()) - 1,
                                    ResolvedFormat());
            m_runOpen = false;
        }
    }

    // \footnote in the body: the rest of its group is the note's text, which goes to a note
    // of its own while the body's paragraph waits; the reference follows the group. A note
    // inside a note is not kept.
    void StartFootnote() {
        if (m_footnoteDepth != 0 || m_untrackedDepth != 0) {
            Current().Target = Destination::Skip;
            return;
        }
        FlushBytes();
        FlushSurrogate();
        m_footnoteDepth = m_stack.size();
        m_bodyParagraph = std::move(m_paragraph);
        m_paragraph = TRtfParagraph{};
        m_bodyMarkerText = std::move(m_markerText);
        m_markerText.clear();
        m_runOpen = false;
        m_document.Footnotes.emplace_back();
    }

    // The note's last paragraph needs no \par; a note without text gets an empty one.
    void EndFootnoteText() {
        FlushBytes();
        FlushSurrogate();
        if (!m_paragraph.Runs.empty() || m_document.Footnotes.back().Paragraphs.empty()) {
            EndParagraph();
        }
        m_paragraph = std::move(m_bodyParagraph);
        m_bodyParagraph = TRtfParagraph{};
        m_markerText = std::move(m_bodyMarkerText);
        m_bodyMarkerText.clear();
        m_footnoteDepth = 0;
    }

    //-------------------------------------------------------------------------
    // [SECTION] Parser: control words and symbols
    //-------------------------------------------------------------------------
    // A backslash and what follows it.
    void ParseControl() {
        ++m_pos;  // the backslash
        if (m_pos >= m_in.size()) {
            return;
        }
        const char c = m_in[m_pos];
        if (c == '\'') {
            ++m_pos;
            ParseHexEscape();
            return;
        }
        FlushBytes();
        if (IsLetter(c)) {
            ParseControlWord();
            return;
        }
        ++m_pos;
        ParseControlSymbol(c);
    }

    // Letters, an optional signed number and an optional space that ends the word.
    void ParseControlWord() {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && IsLetter(m_in[m_pos])) {
            ++m_pos;
        }
        const std::string_view name =
            m_in.substr(start, std::min(m_pos - start, MaxControlWordLetters));
        bool hasParameter = false;
        std::int64_t value = 0;
        bool negative = false;
        if (m_pos + 1 < m_in.size() && m_in[m_pos] == '-' && IsDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && IsDigit(m_in[m_pos])) {
            if (digits < MaxParameterDigits) {
                value = value * 10 + (m_in[m_pos] - '0');
            }
            ++digits;
            ++m_pos;
            hasParameter = true;
        }
        if (m_pos < m_in.size() && m_in[m_pos] == ' ') {
            ++m_pos;
        }
        value = negative ? -value : value;
        value = std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                         std::numeric_limits<int>::max());
        ExecuteWord(name, hasParameter, static_cast<int>(value));
    }

    // \'hh: a byte in the code page, given by up to two hexadecimal digits.
    void ParseHexEscape() {
        int byte = 0;
        int digits = 0;
        while (digits < 2 && m_pos < m_in.size() && HexDigitValue(m_in[m_pos]) >= 0) {
            byte = byte * 16 + HexDigitValue(m_in[m_pos]);
            ++digits;
            ++m_pos;
        }
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        m_ignorable = false;
        if (digits == 0 || Current().Target == Destination::ColorTable) {
            return;
        }
        AppendByte(static_cast<unsigned char>(byte));
    }

    // A backslash and one character that is no letter: \*, an escaped character, \~ ...
    void ParseControlSymbol(char c) {
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        switch (c) {
            case '*':
                m_ignorable = true;
                return;
            case '\r':
            case '\n':
                m_ignorable = false;
                if (Current().Target == Destination::Text) {
                    EndParagraph();
                }
                return;
            case '\\':
            case '{':
            case '}':
                HandleCharacter(static_cast<unsigned char>(c));
                return;
            case '~':
                HandleCharacter(0x00A0);
                return;
            case '-':
                HandleCharacter(0x00AD);
                return;
            case '_':
                HandleCharacter(0x2011);
                return;
            default:
                return;  // \| and \: belong to formulas and indexes
        }
    }

    void ExecuteWord(std::string_view name, bool hasParameter, int parameter) {
        const auto& table = WordTable();
        const auto found = table.find(name);
        const TWordEntry entry = found == table.end() ? TWordEntry{} : found->second;
        if (entry.Kind == Word::Binary) {
            // Raw bytes follow, braces and backslashes among them; they never are text.
            const std::size_t length = static_cast<std::size_t>(std::max(parameter, 0));
            m_pos += std::min(length, m_in.size() - m_pos);
        }
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        if (entry.Kind == Word::ParagraphNumbering) {
            StartNumbering();
            return;
        }
        if (m_ignorable) {
            // \* before a destination we would otherwise read as text: not ours to show.
            m_ignorable = false;
            Current().Target = Destination::Skip;
            return;
        }
        TGroupState& state = Current();
        switch (state.Target) {
            case Destination::Skip:
                return;
            case Destination::ColorTable:
                ColorTableWord(entry.Kind, parameter);
                return;
            case Destination::FontTable:
                FontTableWord(entry, hasParameter, parameter);
                return;
            case Destination::Text:
            case Destination::ListText:
                TextWord(entry, hasParameter, parameter);
                return;
        }
    }

    // {\*\pn ...}: its words describe the numbering of the paragraph that holds the group;
    // only the fact that there is one counts, the marker comes from \pntext.
    void StartNumbering() {
        m_ignorable = false;
        if (m_untrackedDepth == 0 && m_stack.size() >= 2 &&
            m_stack[m_stack.size() - 2].Target == Destination::Text) {
            TGroupState& holder = m_stack[m_stack.size() - 2];
            holder.ListKey = FirstNumberingKey + m_numberings++ % FirstNumberingKey;
            holder.ListLevel = 0;
        }
        Current().Target = Destination::Skip;
    }

    void ColorTableWord(Word kind, int parameter) {
        const auto component = static_cast<std::uint8_t>(std::clamp(parameter, 0, 255));
        switch (kind) {
            case Word::Red:
                m_colorRed = component;
                m_colorGiven = true;
                break;
            case Word::Green:
                m_colorGreen = component;
                m_colorGiven = true;
                break;
            case Word::Blue:
                m_colorBlue = component;
                m_colorGiven = true;
                break;
            case Word::SkipDestination:
                Current().Target = Destination::Skip;
                break;
            default:
                break;
        }
    }

    void FontTableWord(const TWordEntry& entry, bool hasParameter, int parameter) {
        switch (entry.Kind) {
            case Word::Font:
                CommitFont();
                m_fontNumber = hasParameter ? parameter : 0;
                m_fontPending = true;
                break;
            case Word::FontCharset:
                m_fontCharset = parameter;
                break;
            case Word::FontCodePage:
                m_fontCodePage = parameter;
                break;
            case Word::Unicode:
                AppendUnicode(parameter);
                m_skipCount = Current().UnicodeSkip;
                break;
            case Word::UnicodeSkip:
                Current().UnicodeSkip = std::clamp(parameter, 0, MaxUnicodeSkip);
                break;
            case Word::Special:
                AppendCharacter(entry.Character);
                break;
            case Word::SkipDestination:
                Current().Target = Destination::Skip;
                break;
            default:
                break;
        }
    }

    void TextWord(const TWordEntry& entry, bool hasParameter, int parameter) {
        TGroupState& state = Current();
        TCharState& chars = state.Char;
        TRtfParagraphFormat& paragraph = state.Paragraph;
        const bool on = !hasParameter || parameter != 0;
        const int twips = std::clamp(parameter, -RtfMaxTwips, RtfMaxTwips);
        const int space = std::clamp(parameter, 0, RtfMaxTwips);
        switch (entry.Kind) {
            case Word::Unknown:
            case Word::Binary:
            case Word::Red:
            case Word::Green:
            case Word::Blue:
            case Word::FontCharset:
            case Word::FontCodePage:
                return;
            case Word::AnsiCodePage:
                if (IsKnownCodePage(parameter)) {
                    m_ansiCodePage = parameter;
                }
                return;
            case Word::ParagraphBreak:
                EndParagraph();
                return;
            case Word::Special:
                AppendCharacter(entry.Character);
                return;
            case Word::Pard:
                paragraph = TRtfParagraphFormat{};
                state.ListKey = -1;
                state.ListLevel = 0;
                return;
            case Word::ListText:
                state.Target = Destination::ListText;
                m_markerText.clear();
                return;
            case Word::ListOverride:
                state.ListKey = std::max(parameter, 0);
                return;
            case Word::ListLevel:
                state.ListLevel = std::clamp(parameter, 0, RtfMaxListLevel);
                return;
            case Word::ParagraphNumbering:
                return;
            case Word::Footnote:
                if (state.Target == Destination::Text) {
                    StartFootnote();
                } else {
                    state.Target = Destination::Skip;
                }
                return;
            case Word::Endnote:
                if (m_footnoteDepth != 0) {
                    m_document.Footnotes.back().Endnote = true;
                }
                return;
            case Word::Plain:
                chars = TCharState{};
                break;
            case Word::Bold:
                chars.Bold = on;
                break;
            case Word::Italic:
                chars.Italic = on;
                break;
            case Word::Underline:
                chars.Underline = on;
                break;
            case Word::UnderlineNone:
                chars.Underline = false;
                break;
            case Word::Strike:
                chars.Strike = on;
                break;
            case Word::Hidden:
                chars.Hidden = on;
                break;
            case Word::Font:
                chars.Font = hasParameter ? parameter : 0;
                break;
            case Word::FontSize:
                chars.Size =
                    hasParameter ? std::clamp(parameter, 1, RtfMaxFontSize) : RtfDefaultFontSize;
                break;
            case Word::Foreground:
                chars.Foreground = std::max(parameter, 0);
                break;
            case Word::Background:
                chars.Background = std::max(parameter, 0);
                break;
            case Word::AlignLeft:
                paragraph.Alignment = TRtfAlignment::Left;
                return;
            case Word::AlignCenter:
                paragraph.Alignment = TRtfAlignment::Center;
                return;
            case Word::AlignRight:
                paragraph.Alignment = TRtfAlignment::Right;
                return;
            case Word::AlignJustify:
                paragraph.Alignment = TRtfAlignment::Justify;
                return;
            case Word::LeftIndent:
                paragraph.LeftIndent = twips;
                return;
            case Word::RightIndent:
                paragraph.RightIndent = twips;
                return;
            case Word::FirstLineIndent:
                paragraph.FirstLineIndent = twips;
                return;
            case Word::SpaceBefore:
                paragraph.SpaceBefore = space;
                return;
            case Word::SpaceAfter:
                paragraph.SpaceAfter = space;
                return;
            case Word::TabStop:
                AddTabStop(paragraph.TabStops, space);
                return;
            case Word::Unicode:
                AppendUnicode(parameter);
                m_skipCount = state.UnicodeSkip;
                return;
            case Word::UnicodeSkip:
                state.UnicodeSkip = std::clamp(parameter, 0, MaxUnicodeSkip);
                return;
            case Word::DefaultFont:
                m_defaultFont = parameter;
                break;
            case Word::FontTable:
                state.Target = Destination::FontTable;
                return;
            case Word::ColorTable:
                state.Target = Destination::ColorTable;
                return;
            case Word::SkipDestination:
                state.Target = Destination::Skip;
                return;
        }
        m_formatDirty = true;
    }

    //-------------------------------------------------------------------------
    // [SECTION] Parser: bytes, code pages and characters
    //-------------------------------------------------------------------------
    // A byte of text outside control words.
    void HandleByte(unsigned char byte) {
        if (m_skipCount > 0) {
            --m_skipCount;
            return;
        }
        m_ignorable = false;
        switch (Current().Target) {
            case Destination::FontTable:
                if (byte == ';') {
                    FlushBytes();
                    CommitFont();
                } else {
                    AppendByte(byte);
                }
                return;
            case Destination::ColorTable:
                if (byte == ';') {
                    CommitColor();
                }
                return;
            case Destination::Text:
            case Destination::ListText:
                AppendByte(byte);
                return;
            case Destination::Skip:
                return;
        }
    }

    // A character given by a control symbol (\{, \~, ...).
    void HandleCharacter(char32_t cp) {
        m_ignorable = false;
        if (Current().Target != Destination::ColorTable) {
            AppendCharacter(cp);
        }
    }

    // A byte of text in the code page of the current font. The bytes of a double-byte
    // code page wait until the next thing that is not a byte of the same code page, since
    // a character may take two of them.
    void AppendByte(unsigned char byte) {
        int charset = 0;
        const int codePage = CurrentCodePage(charset);
        if (!m_bytes.empty() && codePage != m_bytesCodePage) {
            FlushBytes();
        }
        if (byte == 0xB7 && charset == SymbolCharset) {
            AppendCharacter(0x2022);  // the bullet of the Symbol font, which list markers use
            return;
        }
        if (byte < 0x80 && m_bytes.empty()) {
            AppendCharacter(byte);
            return;
        }
        m_bytes += static_cast<char>(byte);
        m_bytesCodePage = codePage;
        if (!IsDoubleByteCodePage(codePage)) {
            FlushBytes();
        }
    }

    void FlushBytes() {
        if (m_bytes.empty()) {
            return;
        }
        const std::u32string characters = m_converter.Decode(m_bytes, m_bytesCodePage);
        m_bytes.clear();
        for (const char32_t cp : characters) {
            AppendCharacter(cp);
        }
    }

    // The code page in which bytes of text are read now, and the charset it comes from.
    [[nodiscard]] int CurrentCodePage(int& charset) {
        int codePage = 0;
        if (Current().Target == Destination::FontTable) {
            charset = m_fontCharset;
            codePage = m_fontCodePage > 0 ? m_fontCodePage : CodePageOfCharset(m_fontCharset);
        } else if (const auto found = m_fonts.find(FontNumber(Current().Char));
                   found != m_fonts.end()) {
            charset = found->second.Charset;
            codePage = found->second.CodePage;
        }
        return IsKnownCodePage(codePage) ? codePage : m_ansiCodePage;
    }

    [[nodiscard]] int FontNumber(const TCharState& chars) const {
        return chars.Font >= 0 ? chars.Font : m_defaultFont;
    }

    void AppendUnicode(int parameter) {
        std::int64_t value = parameter;
        if (value < 0) {
            value += 65536;  // RTF writes values above 32767 as signed 16-bit numbers
        }
        if (value < 0 || value > 0x10FFFF) {
            AppendCharacter(ReplacementCharacter);
            return;
        }
        const auto cp = static_cast<char32_t>(value);
        if (IsSurrogateHigh(cp)) {
            FlushSurrogate();
            m_pendingHigh = cp;
            return;
        }
        if (IsSurrogateLow(cp) && m_pendingHigh != 0) {
            const char32_t combined = 0x10000 + ((m_pendingHigh - 0xD800) << 10) + (cp - 0xDC00);
            m_pendingHigh = 0;
            Emit(combined);
            return;
        }
        AppendCharacter(cp);
    }

    void AppendCharacter(char32_t cp) {
        FlushBytes();
        FlushSurrogate();
        Emit(cp);
    }

    // A high surrogate that no low one followed.
    void FlushSurrogate() {
        if (m_pendingHigh != 0) {
            m_pendingHigh = 0;
            Emit(ReplacementCharacter);
        }
    }

    void Emit(char32_t cp) {
        if (IsDroppedControl(cp)) {
            return;
        }
        cp = NormaliseTextCharacter(cp);
        TGroupState& state = Current();
        if (state.Target == Destination::FontTable) {
            if (cp == U'\t' || cp == U'\n' || cp == U';') {
                return;
            }
            std::string encoded;
            AppendUtf8(encoded, cp);
            if (m_fontName.size() + encoded.size() <= MaxFontNameBytes) {
                m_fontName += encoded;
                m_fontPending = true;
            }
            return;
        }
        if (state.Target == Destination::ListText) {
            if (cp != U'\n' && m_markerText.size() < MaxMarkerBytes) {
                AppendUtf8(m_markerText, cp);
            }
            return;
        }
        if (state.Target != Destination::Text || state.Char.Hidden) {
            return;
        }
        const TRtfCharFormat& format = ResolvedFormat();
        std::vector<TRtfRun>& runs = m_paragraph.Runs;
        if (!m_runOpen) {
            if (runs.empty() || runs.back().Footnote >= 0 || !(runs.back().Format == format)) {
                runs.push_back(TRtfRun{{}, format});
            }
            m_runOpen = true;
        }
        AppendUtf8(runs.back().Text, cp);
    }

    //-------------------------------------------------------------------------
    // [SECTION] Parser: paragraphs, list items, fonts and colours
    //-------------------------------------------------------------------------
    const TRtfCharFormat& ResolvedFormat() {
        if (!m_formatDirty) {
            return m_resolved;
        }
        const TCharState& chars = Current().Char;
        TRtfCharFormat format;
        format.Bold = chars.Bold;
        format.Italic = chars.Italic;
        format.Underline = chars.Underline;
        format.Strike = chars.Strike;
        format.FontSize = chars.Size;
        if (const auto font = m_fonts.find(FontNumber(chars)); font != m_fonts.end()) {
            format.FontFamily = font->second.Name;
        }
        if (static_cast<std::size_t>(chars.Foreground) < m_colors.size()) {
            format.Foreground = m_colors[static_cast<std::size_t>(chars.Foreground)];
        }
        if (chars.Background > 0 && static_cast<std::size_t>(chars.Background) < m_colors.size()) {
            format.Background = m_colors[static_cast<std::size_t>(chars.Background)];
        }
        m_resolved = std::move(format);
        m_formatDirty = false;
        m_runOpen = false;
        return m_resolved;
    }

    void EndParagraph() {
        FlushBytes();
        FlushSurrogate();
        TRtfParagraphFormat format = Current().Paragraph;
        if (format.FirstLineIndent < 0) {
            // Implied by the hanging indent (see TRtfParagraphFormat::TabStops).
            std::erase(format.TabStops, format.LeftIndent);
        }
        m_paragraph.Format = std::move(format);
        m_paragraph.MarkFormat = ResolvedFormat();
        if (m_footnoteDepth == 0) {
            m_paragraph.ListItem = ListItemOfMarker();
        }
        m_markerText.clear();
        (m_footnoteDepth == 0 ? m_document.Paragraphs : m_document.Footnotes.back().Paragraphs)
            .push_back(std::move(m_paragraph));
        m_paragraph = TRtfParagraph{};
        m_runOpen = false;
    }

    // A paragraph with a marker is a list item; an empty marker (only a tab, as outline
    // numbering writes for a heading without a number) makes none and leaves no gap.
    [[nodiscard]] std::optional<TRtfListItem> ListItemOfMarker() {
        const auto first = m_markerText.find_first_not_of(" \t");
        if (first == std::string::npos) {
            return std::nullopt;
        }
        const auto last = m_markerText.find_last_not_of(" \t");
        const std::string_view marker =
            std::string_view(m_markerText).substr(first, last - first + 1);
        const TGroupState& state = Current();
        const int key = state.ListKey == -1 ? AnonymousListKey : state.ListKey;
        const int list =
            m_listNumbers.try_emplace(key, static_cast<int>(m_listNumbers.size())).first->second;
        const int level =
            state.ListKey >= 0 && state.ListKey < FirstNumberingKey ? state.ListLevel : 0;
        // A list's style is that of its first item, so that "c." in a list of letters
        // stays a letter.
        const TRtfListStyle style =
            m_listStyles.try_emplace(std::pair{list, level}, StyleOfMarker(marker)).first->second;
        return TRtfListItem{list, level, style};
    }

    void CommitFont() {
        if (!m_fontPending && m_fontName.empty()) {
            return;
        }
        const auto first = m_fontName.find_first_not_of(' ');
        const auto last = m_fontName.find_last_not_of(' ');
        m_fonts[m_fontNumber] = TFontEntry{
            first == std::string::npos ? std::string() : m_fontName.substr(first, last - first + 1),
            m_fontCharset, m_fontCodePage > 0 ? m_fontCodePage : CodePageOfCharset(m_fontCharset)};
        m_fontName.clear();
        m_fontCharset = 0;
        m_fontCodePage = 0;
        m_fontPending = false;
        m_formatDirty = true;
    }

    void CommitColor() {
        if (m_colorGiven) {
            m_colors.emplace_back(RGB(m_colorRed, m_colorGreen, m_colorBlue));
        } else {
            m_colors.emplace_back(std::nullopt);  // "auto"
        }
        m_colorRed = m_colorGreen = m_colorBlue = 0;
        m_colorGiven = false;
        m_formatDirty = true;
    }

    //-------------------------------------------------------------------------
    // [SECTION] Parser: state
    //-------------------------------------------------------------------------
    std::string_view m_in;
    std::size_t m_pos = 0;
    TCodePageConverter m_converter;
    int m_ansiCodePage = DefaultCodePage;
    std::string m_bytes;  // bytes of text not yet decoded, all in m_bytesCodePage
    int m_bytesCodePage = DefaultCodePage;
    std::vector<TGroupState> m_stack;
    std::size_t m_untrackedDepth = 0;
    int m_skipCount = 0;       // characters still to skip after \u
    bool m_ignorable = false;  // \* seen, waiting for its control word
    char32_t m_pendingHigh = 0;

    std::map<int, TFontEntry> m_fonts;
    int m_defaultFont = 0;
    int m_fontNumber = 0;
    int m_fontCharset = 0;
    int m_fontCodePage = 0;  // \cpg of the font being read
    std::string m_fontName;
    bool m_fontPending = false;

    std::vector<std::optional<TColor>> m_colors;
    std::uint8_t m_colorRed = 0;
    std::uint8_t m_colorGreen = 0;
    std::uint8_t m_colorBlue = 0;
    bool m_colorGiven = false;

    std::string m_markerText;          // of the paragraph being read, UTF-8
    std::map<int, int> m_listNumbers;  // list key -> TRtfListItem::List
    std::map<std::pair<int, int>, TRtfListStyle> m_listStyles;  // by list and level
    int m_numberings = 0;

    TRtfDocument m_document;
    TRtfParagraph m_paragraph;  // of the body, or of the note being read
    // Inside a note: the stack size of its group, and the body's paragraph and marker text
    // that wait for its end; 0 outside one.
    std::size_t m_footnoteDepth = 0;
    TRtfParagraph m_bodyParagraph;
    std::string m_bodyMarkerText;
    TRtfCharFormat m_resolved;
    bool m_formatDirty = true;
    bool m_runOpen = false;  // the last run of m_paragraph has the format m_resolved
};

//-----------------------------------------------------------------------------
// [SECTION] Plain text
//-----------------------------------------------------------------------------

TRtfDocument ReadPlainText(std::string_view text) {
    std::u32string characters;
    if (IsValidUtf8(text)) {
        for (std::size_t pos = 0; pos < text.size();) {
            characters += DecodeUtf8(text, pos);
        }
    } else {
        characters = TCodePageConverter().Decode(text, 1252);
    }
    TRtfDocument document;
    TRtfParagraph paragraph;
    std::string line;
    const auto endLine = [&] {
        AppendRun(paragraph, line, TRtfCharFormat{});
        document.Paragraphs.push_back(std::move(paragraph));
        paragraph = TRtfParagraph{};
        line.clear();
    };
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t cp = characters[i];
        if (cp == U'\r') {
            if (i + 1 < characters.size() && characters[i + 1] == U'\n') {
                ++i;
            }
            endLine();
            continue;
        }
        if (cp == U'\n') {
            endLine();
            continue;
        }
        if (!IsDroppedControl(cp)) {
            AppendUtf8(line, NormaliseTextCharacter(cp));
        }
    }
    if (!line.empty()) {
        endLine();
    }
    return document;
}

}  // namespace

//-----------------------------------------------------------------------------
// [SECTION] ReadRtf
//-----------------------------------------------------------------------------

TRtfDocument ReadRtf(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const auto start = bytes.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos) {
        const std::string_view rest = bytes.substr(start);
        if (rest.starts_with("{\\rtf") || rest.starts_with("{\\urtf")) {
            return TParser(rest).Run();
        }
    }
    return ReadPlainText(bytes);
}

}  // namespace boids
