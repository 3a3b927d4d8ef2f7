#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"

namespace boids {

/// Limits that the reader and the writer both apply, so that whatever the reader gives
/// comes back unchanged from the writer's output.
inline constexpr int RtfMaxTwips = 31680;      // 22 inches, the largest indent word processors take
inline constexpr int RtfMaxFontSize = 3276;    // half-points (1638 pt)
inline constexpr int RtfDefaultFontSize = 24;  // half-points (12 pt), RTF's size without \fs
inline constexpr std::size_t RtfMaxTabStops = 64;

enum class TRtfAlignment { Left, Center, Right, Justify };

/// Formatting of a run of characters.
struct TRtfCharFormat {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;  // every underline style counts as a single underline
    bool Strike = false;
    std::string FontFamily;             // UTF-8; empty: the viewer's default font
    int FontSize = RtfDefaultFontSize;  // half-points, 1 to RtfMaxFontSize
    std::optional<TColor> Foreground;   // empty: automatic (the viewer's text colour)
    std::optional<TColor> Background;   // empty: none

    bool operator==(const TRtfCharFormat&) const = default;
};

/// Formatting of a paragraph. Distances are in twips (1440 per inch).
struct TRtfParagraphFormat {
    TRtfAlignment Alignment = TRtfAlignment::Left;
    int LeftIndent = 0;       // -RtfMaxTwips to RtfMaxTwips
    int RightIndent = 0;      // -RtfMaxTwips to RtfMaxTwips
    int FirstLineIndent = 0;  // added to LeftIndent for the first line; negative: hanging
    int SpaceBefore = 0;      // 0 to RtfMaxTwips
    int SpaceAfter = 0;       // 0 to RtfMaxTwips
    /// Left-aligned tab stops from the left edge of the text column, ascending, no
    /// duplicates, at most RtfMaxTabStops. A paragraph with a hanging indent also stops at
    /// its LeftIndent without listing it, as word processors do.
    std::vector<int> TabStops;

    bool operator==(const TRtfParagraphFormat&) const = default;
};

/// Characters of one format. The text is UTF-8 with '\t' for a tab and '\n' for a line
/// break inside the paragraph; it holds no other control characters.
///
/// Or a footnote's reference: Footnote is then the index of the note in
/// TRtfDocument::Footnotes and Text its mark, the note's number (FootnoteMark).
struct TRtfRun {
    std::string Text;
    TRtfCharFormat Format;
    int Footnote = -1;  // -1: text

    bool operator==(const TRtfRun&) const = default;
};

/// How a list numbers its items (every list starts at 1).
enum class TRtfListStyle { Bullet, Decimal, LowerLetter, UpperLetter, LowerRoman, UpperRoman };

inline constexpr int RtfMaxListLevel = 8;  // levels 0 to 8, as in word processors

/// A paragraph's place in a list: its marker ("•", "3.", "c.") is not part of its text but
/// follows from the list's style and the items before it.
struct TRtfListItem {
    int List = 0;   // which list: 0 for the document's first, 1 for the next, ...
    int Level = 0;  // 0 to RtfMaxListLevel
    TRtfListStyle Style = TRtfListStyle::Bullet;

    bool operator==(const TRtfListItem&) const = default;
};

struct TRtfParagraph {
    TRtfParagraphFormat Format;
    std::optional<TRtfListItem> ListItem;  // none: no list item
    /// No empty run, no two neighbouring text runs with the same format.
    std::vector<TRtfRun> Runs;
    TRtfCharFormat MarkFormat;  // format of the paragraph mark: the height of an empty line

    bool operator==(const TRtfParagraph&) const = default;
};

/// The text of a footnote (or an endnote), numbered by its place among the document's
/// notes: paragraphs that are no list items and hold no references.
struct TRtfFootnote {
    std::vector<TRtfParagraph> Paragraphs;  // at least one
    bool Endnote = false;                   // at the end of the document, not of the page

    bool operator==(const TRtfFootnote&) const = default;
};

struct TRtfDocument {
    std::vector<TRtfParagraph> Paragraphs;
    /// Each referenced once from Paragraphs, in the order of the references.
    std::vector<TRtfFootnote> Footnotes;

    bool operator==(const TRtfDocument&) const = default;
};

/// Appends `text` in `format` to the paragraph, extending its last run when that is text of
/// the same format, so that the paragraph keeps the form described at TRtfParagraph.
void AppendRun(TRtfParagraph& paragraph, std::string_view text, const TRtfCharFormat& format);

/// The mark of footnote `index` (from 0) at its reference and before its text: "1", "2", ...
[[nodiscard]] std::string FootnoteMark(int index);

/// Appends the reference to footnote `index` in `format`.
void AppendFootnoteReference(TRtfParagraph& paragraph, int index, const TRtfCharFormat& format);

/// Inserts a tab stop in ascending order unless it is present or the list is full.
void AddTabStop(std::vector<int>& tabStops, int position);

/// The marker of a list item that is the `number`-th (from 1) of its list and level.
[[nodiscard]] std::string ListMarker(TRtfListStyle style, int number);

/// The text of the paragraph, all runs together (footnote references as their marks).
[[nodiscard]] std::string ParagraphText(const TRtfParagraph& paragraph);

}  // namespace boids
