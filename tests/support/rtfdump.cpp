/*
 * Builds the dump by appending to one string: the body's paragraphs first, then each footnote's
 * through the same paragraph walker with a deeper indent. Paragraph and character formats become
 * short space-separated marks, and a mark is left out when its flag is off, its colour is absent
 * or its measure is zero.
 */
#include "support/rtfdump.h"

#include <cstdio>
#include <string>
#include <vector>

namespace boids {

namespace {

std::string Hex(TColor color) {
    // Exactly fits "#", six hex digits and the terminating null; each colour part is one byte, so
    // two digits always hold it.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(color), GetGValue(color),
                  GetBValue(color));
    return text;
}

// Escaping line breaks keeps a run on one line, and escaping the backslash keeps a real tab,
// written \t, apart from a backslash followed by the letter t, written \\t.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Format(const TRtfCharFormat& format) {
    std::string out = "'" + format.FontFamily + "' " + std::to_string(format.FontSize);
    if (format.Bold) {
        out += " b";
    }
    if (format.Italic) {
        out += " i";
    }
    if (format.Underline) {
        out += " u";
    }
    if (format.Strike) {
        out += " s";
    }
    // Tests for presence, not value, so an explicit black still prints as fg#000000 while no
    // colour prints nothing.
    if (format.Foreground) {
        out += " fg" + Hex(*format.Foreground);
    }
    if (format.Background) {
        out += " bg" + Hex(*format.Background);
    }
    return out;
}

std::string Format(const TRtfParagraphFormat& format) {
    // Indexed by the alignment's numeric value, so the names must stay in the enumeration's order.
    static const char* const Alignments[] = {"left", "center", "right", "justify"};
    std::string out = Alignments[static_cast<int>(format.Alignment)];
    // A left indent of 720 adds " li=720".
    const auto twips = [&out](const char* name, int value) {
        if (value != 0) {
            out += std::string(" ") + name + "=" + std::to_string(value);
        }
    };
    twips("li", format.LeftIndent);
    twips("ri", format.RightIndent);
    twips("fi", format.FirstLineIndent);
    twips("sb", format.SpaceBefore);
    twips("sa", format.SpaceAfter);
    for (const int stop : format.TabStops) {
        twips("tx", stop);
    }
    return out;
}

void DumpParagraphs(std::string& out, const std::vector<TRtfParagraph>& paragraphs,
                    const std::string& indent) {
    for (const TRtfParagraph& paragraph : paragraphs) {
        out += indent + "P " + Format(paragraph.Format);
        if (paragraph.ListItem) {
            // Indexed by the style's numeric value too; list 2, level 0 with the first style gives
            // " item=2/0/bullet".
            static const char* const Styles[] = {"bullet",       "decimal",     "lower-letter",
                                                 "upper-letter", "lower-roman", "upper-roman"};
            out += " item=" + std::to_string(paragraph.ListItem->List) + "/" +
                   std::to_string(paragraph.ListItem->Level) + "/" +
                   Styles[static_cast<int>(paragraph.ListItem->Style)];
        }
        out += " | mark " + Format(paragraph.MarkFormat) + "\n";
        for (const TRtfRun& run : paragraph.Runs) {
            out += indent + "  ";
            // Zero is a valid note number, so only a negative one means the run has no note.
            if (run.Footnote >= 0) {
                out += "note " + std::to_string(run.Footnote) + " ";
            }
            out += Quoted(run.Text) + " " + Format(run.Format) + "\n";
        }
    }
}

}  // namespace

std::string DumpRtf(const TRtfDocument& document) {
    std::string out;
    DumpParagraphs(out, document.Paragraphs, "");
    for (std::size_t i = 0; i < document.Footnotes.size(); ++i) {
        out += "F " + std::to_string(i) + (document.Footnotes[i].Endnote ? " endnote" : "") + "\n";
        DumpParagraphs(out, document.Footnotes[i].Paragraphs, "  ");
    }
    return out;
}

}  // namespace boids
