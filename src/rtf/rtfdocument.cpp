/*
 * Builds a paragraph's runs and tab stops in the normal form the model demands, and derives the
 * marks and markers shown for notes and lists. No counters are kept here: the caller supplies the
 * note index or item number. A reference run stores its mark as text, so joining a paragraph's
 * runs includes it.
 */
#include "rtf/rtfdocument.h"

#include <algorithm>

namespace boids {

void AppendRun(TRtfParagraph& paragraph, std::string_view text, const TRtfCharFormat& format) {
    if (text.empty()) {
        return;
    }
    // A reference run is not extended even when the formats match, as its text must stay the bare
    // mark.
    if (!paragraph.Runs.empty() && paragraph.Runs.back().Footnote < 0 &&
        paragraph.Runs.back().Format == format) {
        paragraph.Runs.back().Text += text;
        return;
    }
    paragraph.Runs.push_back(TRtfRun{std::string(text), format});
}

std::string FootnoteMark(int index) {
    return std::to_string(index + 1);
}

void AppendFootnoteReference(TRtfParagraph& paragraph, int index, const TRtfCharFormat& format) {
    paragraph.Runs.push_back(TRtfRun{FootnoteMark(index), format, index});
}

void AddTabStop(std::vector<int>& tabStops, int position) {
    // The search needs the list sorted already. A full list drops the new position, even one
    // smaller than those present.
    const auto at = std::lower_bound(tabStops.begin(), tabStops.end(), position);
    if ((at != tabStops.end() && *at == position) || tabStops.size() >= RtfMaxTabStops) {
        return;
    }
    tabStops.insert(at, position);
}

namespace {

// Base 26 without a zero digit, hence number - 1: 28 gives 'b', then 27 / 26 = 1 puts 'a' in
// front, so "ab". Zero or less gives an empty string.
std::string Letters(int number, char first) {
    std::string letters;
    for (; number > 0; number = (number - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>(first + (number - 1) % 26));
    }
    return letters;
}

std::string Roman(int number, bool upper) {
    // Must stay in descending order with the subtractive pairs included, as the loop takes the
    // largest value that fits: 14 is x, then iv.
    static const std::pair<int, const char*> Digits[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string roman;
    for (const auto& [value, digits] : Digits) {
        for (; number >= value; number -= value) {
            roman += digits;
        }
    }
    if (upper) {
        for (char& c : roman) {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return roman;
}

}  // namespace

std::string ListMarker(TRtfListStyle style, int number) {
    switch (style) {
        case TRtfListStyle::Bullet:
            return "\xE2\x80\xA2";
        case TRtfListStyle::Decimal:
            return std::to_string(number) + ".";
        case TRtfListStyle::LowerLetter:
            return Letters(number, 'a') + ".";
        case TRtfListStyle::UpperLetter:
            return Letters(number, 'A') + ".";
        case TRtfListStyle::LowerRoman:
            return Roman(number, false) + ".";
        case TRtfListStyle::UpperRoman:
            return Roman(number, true) + ".";
    }
    return {};
}

std::string ParagraphText(const TRtfParagraph& paragraph) {
    std::string text;
    for (const TRtfRun& run : paragraph.Runs) {
        text += run.Text;
    }
    return text;
}

}  // namespace boids
