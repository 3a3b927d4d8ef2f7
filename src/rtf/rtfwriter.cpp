#include "rtf/rtfwriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/codepage.h"

namespace boids {

namespace {

// Text lines are broken after about this many bytes; readers ignore the line breaks.
constexpr std::size_t LineLength = 200;

// The document's code page, named by \ansicpg; its fonts have the ANSI charset.
constexpr int CodePage = 1252;

// Font and colour numbers in order of first use.
class TTables {
public:
    explicit TTables(const TRtfDocument& document) {
        const auto addAll = [this](const std::vector<TRtfParagraph>& paragraphs) {
            for (const TRtfParagraph& paragraph : paragraphs) {
                for (const TRtfRun& run : paragraph.Runs) {
                    Add(run.Format);
                }
                Add(paragraph.MarkFormat);
            }
        };
        addAll(document.Paragraphs);
        for (const TRtfFootnote& note : document.Footnotes) {
            addAll(note.Paragraphs);
        }
        if (m_fonts.empty()) {
            (void)FontNumber(std::string());  // \deff0 must name a font
        }
    }

    [[nodiscard]] int FontNumber(const std::string& family) {
        const auto [at, added] =
            m_fontNumbers.try_emplace(family, static_cast<int>(m_fonts.size()));
        if (added) {
            m_fonts.push_back(family);
        }
        return at->second;
    }

    // Colour 0 is "auto", so the first real colour is 1.
    [[nodiscard]] int ColorNumber(TColor color) {
        const auto [at, added] =
            m_colorNumbers.try_emplace(color, static_cast<int>(m_colors.size()) + 1);
        if (added) {
            m_colors.push_back(color);
        }
        return at->second;
    }

    [[nodiscard]] const std::vector<std::string>& Fonts() const { return m_fonts; }
    [[nodiscard]] const std::vector<TColor>& Colors() const { return m_colors; }

private:
    void Add(const TRtfCharFormat& format) {
        (void)FontNumber(format.FontFamily);
        if (format.Foreground) {
            (void)ColorNumber(*format.Foreground);
        }
        if (format.Background) {
            (void)ColorNumber(*format.Background);
        }
    }

    std::vector<std::string> m_fonts;
    std::unordered_map<std::string, int> m_fontNumbers;
    std::vector<TColor> m_colors;
    std::unordered_map<TColor, int> m_colorNumbers;
};

class TOutput {
public:
    void Raw(std::string_view text) { m_text += text; }

    void Control(std::string_view word) {
        m_text += '\\';
        m_text += word;
    }

    void Control(std::string_view word, int value) {
        Control(word);
        m_text += std::to_string(value);
    }

    void NewLine() {
        m_text += "\r\n";
        m_lineStart = m_text.size();
    }

    // Characters of the body; in a font name tabs, line breaks and ';' are left out.
    void Text(std::string_view utf8, bool fontName = false) {
        std::size_t pos = 0;
        while (pos < utf8.size()) {
            if (m_text.size() - m_lineStart >= LineLength) {
                NewLine();
            }
            char32_t cp = DecodeUtf8(utf8, pos);
            if (cp == 0x2028 || cp == 0x2029) {
                cp = U'\n';
            }
            if (cp == U'\t' || cp == U'\n') {
                if (!fontName) {
                    Raw(cp == U'\t' ? "\\tab " : "\\line ");
                }
            } else if (cp == U'\\' || cp == U'{' || cp == U'}') {
                m_text += '\\';
                m_text += static_cast<char>(cp);
            } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || (fontName && cp == U';')) {
                // control characters have no place in the text
            } else if (cp < 0x80) {
                m_text += static_cast<char>(cp);
            } else if (cp < 0x10000) {
                Unicode(cp, m_converter.EncodeByte(cp, CodePage));
            } else {
                const char32_t offset = cp - 0x10000;
                Unicode(0xD800 + (offset >> 10), std::nullopt);
                Unicode(0xDC00 + (offset & 0x3FF), std::nullopt);
            }
        }
    }

    [[nodiscard]] std::string Take() { return std::move(m_text); }

private:
    // \uN takes a signed 16-bit N. For readers that do not know \u it is followed by the
    // character's byte in the document's code page, or "?" when the code page has none.
    void Unicode(char32_t unit, std::optional<unsigned char> fallback) {
        const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
        Control("u", value);
        if (!fallback) {
            m_text += '?';
            return;
        }
        static constexpr char Hex[] = "0123456789abcdef";
        m_text += "\\'";
        m_text += Hex[*fallback >> 4];
        m_text += Hex[*fallback & 0x0F];
    }

    TCodePageConverter m_converter;
    std::string m_text;
    std::size_t m_lineStart = 0;
};

void WriteCharFormat(TOutput& out, TTables& tables, const TRtfCharFormat& format) {
    out.Control("f", tables.FontNumber(format.FontFamily));
    out.Control("fs", std::clamp(format.FontSize, 1, RtfMaxFontSize));
    if (format.Bold) {
        out.Control("b");
    }
    if (format.Italic) {
        out.Control("i");
    }
    if (format.Underline) {
        out.Control("ul");
    }
    if (format.Strike) {
        out.Control("strike");
    }
    if (format.Foreground) {
        out.Control("cf", tables.ColorNumber(*format.Foreground));
    }
    if (format.Background) {
        out.Control("highlight", tables.ColorNumber(*format.Background));
    }
}

void WriteParagraphFormat(TOutput& out, const TRtfParagraphFormat& format) {
    out.Control("pard");
    switch (format.Alignment) {
        case TRtfAlignment::Left:
            break;
        case TRtfAlignment::Center:
            out.Control("qc");
            break;
        case TRtfAlignment::Right:
            out.Control("qr");
            break;
        case TRtfAlignment::Justify:
            out.Control("qj");
            break;
    }
    const auto twips = [&out](std::string_view word, int value, int lowest) {
        value = std::clamp(value, lowest, RtfMaxTwips);
        if (value != 0) {
            out.Control(word, value);
        }
    };
    twips("li", format.LeftIndent, -RtfMaxTwips);
    twips("ri", format.RightIndent, -RtfMaxTwips);
    twips("fi", format.FirstLineIndent, -RtfMaxTwips);
    twips("sb", format.SpaceBefore, 0);
    twips("sa", format.SpaceAfter, 0);
    for (const int stop : format.TabStops) {
        out.Control("tx", std::clamp(stop, 0, RtfMaxTwips));
    }
    out.Control("plain");
}

// The style of every list level that the document uses; unused levels of a list take its
// first level's style.
using TListStyles = std::map<int, std::array<std::optional<TRtfListStyle>, RtfMaxListLevel + 1>>;

TListStyles ListStylesOf(const TRtfDocument& document) {
    TListStyles styles;
    for (const TRtfParagraph& paragraph : document.Paragraphs) {
        if (const auto& item = paragraph.ListItem) {
            auto& level =
                styles[item->List]
                      [static_cast<std::size_t>(std::clamp(item->Level, 0, RtfMaxListLevel))];
            if (!level) {
                level = item->Style;
            }
        }
    }
    return styles;
}

int NumberFormatOf(TRtfListStyle style) {
    switch (style) {
        case TRtfListStyle::Decimal:
            return 0;
        case TRtfListStyle::UpperRoman:
            return 1;
        case TRtfListStyle::LowerRoman:
            return 2;
        case TRtfListStyle::UpperLetter:
            return 3;
        case TRtfListStyle::LowerLetter:
            return 4;
        case TRtfListStyle::Bullet:
            break;
    }
    return 23;
}

// Word's list definitions: list N + 1 of the table and its override \lsN+1 stand for the
// model's list N.
void WriteListTables(TOutput& out, const TListStyles& lists) {
    if (lists.empty()) {
        return;
    }
    out.Raw("{\\*\\listtable");
    for (const auto& [list, levels] : lists) {
        const int id = list + 1;
        out.NewLine();
        out.Raw("{\\list\\listtemplateid" + std::to_string(id) + "\\listhybrid");
        const TRtfListStyle first =
            levels[0].value_or(std::find_if(levels.begin(), levels.end(), [](const auto& style) {
                                   return style.has_value();
                               })->value());
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const TRtfListStyle style = levels[level].value_or(first);
            const std::string format = std::to_string(NumberFormatOf(style));
            out.Raw(
                "{\\listlevel\\levelnfc" + format + "\\levelnfcn" + format +
                "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1\\levelspace0\\levelindent0");
            if (style == TRtfListStyle::Bullet) {
                out.Raw("{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}");
            } else {
                out.Raw("{\\leveltext\\'02\\'0" + std::to_string(level) +
                        ".;}{\\levelnumbers\\'01;}");
            }
            const std::string indent = std::to_string(720 * static_cast<int>(level + 1));
            out.Raw("\\fi-360\\li" + indent + "\\lin" + indent + " }");
        }
        out.Raw("{\\listname ;}\\listid" + std::to_string(id) + "}");
    }
    out.Raw("}");
    out.NewLine();
    out.Raw("{\\*\\listoverridetable");
    for (const auto& entry : lists) {
        const std::string id = std::to_string(entry.first + 1);
        out.Raw("{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}");
    }
    out.Raw("}");
    out.NewLine();
}

// Counts the items of every list and level, as word processors number them: an item
// restarts the numbering of the levels below its own.
class TListNumbers {
public:
    [[nodiscard]] int Next(const TRtfListItem& item) {
        auto& counts = m_counts[item.List];
        const auto level = static_cast<std::size_t>(std::clamp(item.Level, 0, RtfMaxListLevel));
        for (std::size_t deeper = level + 1; deeper < counts.size(); ++deeper) {
            counts[deeper] = 0;
        }
        return ++counts[level];
    }

private:
    std::map<int, std::array<int, RtfMaxListLevel + 1>> m_counts;
};

// The paragraph's place in its list, and its marker as the text that readers without
// lists show.
void WriteListItem(TOutput& out, TTables& tables, const TRtfParagraph& paragraph,
                   TListNumbers& numbers) {
    const TRtfListItem& item = *paragraph.ListItem;
    out.Control("ls", item.List + 1);
    out.Control("ilvl", std::clamp(item.Level, 0, RtfMaxListLevel));
    out.Raw("{");
    out.Control("listtext");
    WriteCharFormat(out, tables, paragraph.MarkFormat);
    out.Raw(" ");
    out.Text(ListMarker(item.Style, numbers.Next(item)) + "\t");
    out.Raw("}");
}

// The paragraph's runs; a footnote reference as word processors write one, the automatic
// number in superscript followed by the note's group. `document` is null inside a note,
// where references are text.
void WriteRuns(TOutput& out, TTables& tables, const TRtfParagraph& paragraph,
               const TRtfDocument* document);

// A paragraph of the body (with `numbers` for its list items), or of a note, whose first
// paragraph begins with the note's automatic number and whose last one ends with the group
// unless it is empty, as word processors write notes (a \par there would add a paragraph).
void WriteParagraph(TOutput& out, TTables& tables, const TRtfParagraph& paragraph,
                    const TRtfDocument* document, TListNumbers* numbers, bool noteNumber,
                    bool lastOfNote) {
    WriteParagraphFormat(out, paragraph.Format);
    if (paragraph.ListItem && numbers != nullptr) {
        WriteListItem(out, tables, paragraph, *numbers);
    }
    if (noteNumber) {
        out.Raw("{");
        WriteCharFormat(out, tables, paragraph.MarkFormat);
        out.Raw("\\super\\chftn}");
    }
    WriteRuns(out, tables, paragraph, document);
    WriteCharFormat(out, tables, paragraph.MarkFormat);
    if (lastOfNote && !paragraph.Runs.empty()) {
        return;
    }
    out.Control("par");
    out.NewLine();
}

void WriteFootnote(TOutput& out, TTables& tables, const TRtfFootnote& note,
                   const TRtfCharFormat& referenceFormat) {
    out.Raw("{");
    WriteCharFormat(out, tables, referenceFormat);
    out.Raw(note.Endnote ? "\\super\\chftn{\\footnote\\ftnalt" : "\\super\\chftn{\\footnote");
    for (std::size_t i = 0; i < note.Paragraphs.size(); ++i) {
        WriteParagraph(out, tables, note.Paragraphs[i], nullptr, nullptr, i == 0,
                       i + 1 == note.Paragraphs.size());
    }
    out.Raw("}}");
}

void WriteRuns(TOutput& out, TTables& tables, const TRtfParagraph& paragraph,
               const TRtfDocument* document) {
    for (const TRtfRun& run : paragraph.Runs) {
        if (run.Text.empty()) {
            continue;
        }
        if (document != nullptr && run.Footnote >= 0 &&
            static_cast<std::size_t>(run.Footnote) < document->Footnotes.size()) {
            WriteFootnote(out, tables, document->Footnotes[static_cast<std::size_t>(run.Footnote)],
                          run.Format);
            continue;
        }
        out.Raw("{");
        WriteCharFormat(out, tables, run.Format);
        out.Raw(" ");
        out.Text(run.Text);
        out.Raw("}");
    }
}

}  // namespace

std::string WriteRtf(const TRtfDocument& document) {
    TTables tables(document);
    TOutput out;
    out.Raw("{\\rtf1\\ansi\\ansicpg" + std::to_string(CodePage) + "\\deff0");
    out.NewLine();
    out.Raw("{\\fonttbl");
    for (std::size_t i = 0; i < tables.Fonts().size(); ++i) {
        out.Raw("{");
        out.Control("f", static_cast<int>(i));
        out.Raw("\\fnil\\fcharset0 ");
        out.Text(tables.Fonts()[i], true);
        out.Raw(";}");
    }
    out.Raw("}");
    out.NewLine();
    out.Raw("{\\colortbl ;");
    for (const TColor color : tables.Colors()) {
        out.Control("red", GetRValue(color));
        out.Control("green", GetGValue(color));
        out.Control("blue", GetBValue(color));
        out.Raw(";");
    }
    out.Raw("}");
    out.NewLine();
    WriteListTables(out, ListStylesOf(document));
    out.Raw("{\\*\\generator Quorin's Boids;}\\viewkind4\\uc1");
    out.NewLine();
    TListNumbers numbers;
    for (const TRtfParagraph& paragraph : document.Paragraphs) {
        WriteParagraph(out, tables, paragraph, &document, &numbers, false, false);
    }
    out.Raw("}");
    out.NewLine();
    return out.Take();
}

}  // namespace boids
