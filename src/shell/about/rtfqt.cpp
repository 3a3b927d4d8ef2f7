/*
 * Converts between the RTF model and Qt's QTextDocument in both directions. On loading, TLoader
 * appends one block per paragraph, the body first and then the footnotes, and tags lists, footnote
 * references and note blocks with user properties. On saving, RtfDocumentFrom finds its way back
 * by those tags: a first pass over the blocks collects the references that are left, a second
 * builds paragraphs, runs and notes. The small ToQt and FromQt functions are pairs that have to
 * stay inverse to each other, or a document would change with every load and save.
 */
#include "shell/about/rtfqt.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

namespace boids {

namespace {

constexpr int DefaultTabTwips = 720;  // word processors' default tab stops, every half inch
// An inch has 96 pixels and 72 points, so 12 points are 16 pixels.
constexpr double PixelsPerPoint = 96.0 / 72.0;

// The result keeps its fraction: 720 twips are 48 pixels, 100 twips are 6.667. Rounding here would
// lose twips that ToTwips can otherwise restore.
[[nodiscard]] double ToPixels(int twips) {
    return twips / TwipsPerPixel;
}

// Rounds to the nearest twip, so 6.667 pixels give 100 again. The caller sets the lower limit: 0
// for spacing, -RtfMaxTwips for indents and tabs, which may be negative.
[[nodiscard]] int ToTwips(double pixels, int lowest) {
    const double twips = pixels * TwipsPerPixel;
    // std::clamp passes NaN through, and its conversion to an integer would have no defined value.
    // Infinity gives 0 as well, not the limit.
    if (!std::isfinite(twips)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::clamp<double>(twips, lowest, RtfMaxTwips)));
}

[[nodiscard]] QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The model's colour has no alpha, so transparency is dropped here.
[[nodiscard]] TColor ToTColor(const QColor& color) {
    return RGB(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
               static_cast<std::uint8_t>(color.blue()));
}

[[nodiscard]] QTextCharFormat ToQt(const TRtfCharFormat& format) {
    QTextCharFormat result;
    result.setFontWeight(format.Bold ? QFont::Bold : QFont::Normal);
    result.setFontItalic(format.Italic);
    result.setFontUnderline(format.Underline);
    result.setFontStrikeOut(format.Strike);
    // An empty family stays unset, so that the document's default font applies. FromQt then writes
    // that font's name, so the family is no longer empty after a round trip.
    if (!format.FontFamily.empty()) {
        result.setFontFamilies(QStringList{QString::fromStdString(format.FontFamily)});
    }
    // The model counts half points: a FontSize of 17 is 8.5 points.
    result.setFontPointSize(format.FontSize / 2.0);
    if (format.Foreground) {
        result.setForeground(ToQColor(*format.Foreground));
    }
    if (format.Background) {
        result.setBackground(ToQColor(*format.Background));
    }
    return result;
}

// A QFont has its size in points or in pixels and returns -1 for the other one. A font of 16
// pixels gives 12 points; 0 tells FromQt that no size is known.
[[nodiscard]] double PointSizeOf(const QFont& font) {
    if (font.pointSizeF() > 0) {
        return font.pointSizeF();
    }
    return font.pixelSize() > 0 ? font.pixelSize() / PixelsPerPoint : 0.0;
}

// Reads what ToQt writes, and also formats made in the editor or pasted. Semi-bold and heavier
// weights become bold, and of several families the first is kept. Superscript is not read, so the
// look of a footnote mark does not get into the model.
[[nodiscard]] TRtfCharFormat FromQt(const QTextCharFormat& format, const QFont& defaultFont) {
    TRtfCharFormat result;
    result.Bold = format.fontWeight() >= QFont::DemiBold;
    result.Italic = format.fontItalic();
    result.Underline = format.fontUnderline();
    result.Strike = format.fontStrikeOut();
    const QStringList families = format.fontFamilies().toStringList();
    result.FontFamily = (families.isEmpty() || families.first().isEmpty())
                            ? defaultFont.family().toStdString()
                            : families.first().toStdString();
    double points = PointSizeOf(defaultFont);
    // An unset size reads as 0, hence the test for the property. A size in points goes before one
    // in pixels, and without either the default font's size stands.
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        points = format.fontPointSize();
    } else if (format.hasProperty(QTextFormat::FontPixelSize)) {
        points = format.intProperty(QTextFormat::FontPixelSize) / PixelsPerPoint;
    }
    // Clamped before rounding so that the result fits an int and is at least 1. 8.25 points are
    // 16.5 half points and round up to 17.
    result.FontSize =
        points > 0 && std::isfinite(points)
            ? static_cast<int>(std::lround(std::clamp(points * 2, 1.0, double{RtfMaxFontSize})))
            : RtfDefaultFontSize;
    // A brush without a style paints nothing, so it counts as no colour even when the property is
    // set.
    if (format.hasProperty(QTextFormat::ForegroundBrush) &&
        format.foreground().style() != Qt::NoBrush) {
        result.Foreground = ToTColor(format.foreground().color());
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) &&
        format.background().style() != Qt::NoBrush) {
        result.Background = ToTColor(format.background().color());
    }
    return result;
}

// Qt measures tab stops from where the line starts, RTF from the left edge of the text
// column; RTF's hanging indent also stops at the left indent, which Qt has to be told.
[[nodiscard]] int FirstLineStart(const TRtfParagraphFormat& format) {
    return format.LeftIndent + format.FirstLineIndent;
}

[[nodiscard]] QTextBlockFormat ToQt(const TRtfParagraphFormat& format) {
    QTextBlockFormat result;
    switch (format.Alignment) {
        case TRtfAlignment::Left:
            result.setAlignment(Qt::AlignLeft);
            break;
        case TRtfAlignment::Center:
            result.setAlignment(Qt::AlignHCenter);
            break;
        case TRtfAlignment::Right:
            result.setAlignment(Qt::AlignRight);
            break;
        case TRtfAlignment::Justify:
            result.setAlignment(Qt::AlignJustify);
            break;
    }
    result.setLeftMargin(ToPixels(format.LeftIndent));
    result.setRightMargin(ToPixels(format.RightIndent));
    result.setTextIndent(ToPixels(format.FirstLineIndent));
    result.setTopMargin(ToPixels(format.SpaceBefore));
    result.setBottomMargin(ToPixels(format.SpaceAfter));
    std::vector<int> stops = format.TabStops;
    // Example: with LeftIndent 720 and FirstLineIndent -360 the line starts at 360. The stop added
    // at 720 is then (720 - 360) / 15 = 24 pixels from there, and a tab after a list marker
    // reaches the text's edge.
    if (format.FirstLineIndent < 0) {
        AddTabStop(stops, format.LeftIndent);
    }
    QList<QTextOption::Tab> tabs;
    for (const int stop : stops) {
        tabs.append(
            QTextOption::Tab(ToPixels(stop - FirstLineStart(format)), QTextOption::LeftTab));
    }
    // Without stops the property stays unset and the document's tab distance applies.
    if (!tabs.isEmpty()) {
        result.setTabPositions(tabs);
    }
    return result;
}

// The model has a single left indent, so the caller passes the indents that Qt keeps apart, of the
// block and of its list, as `extraLeftPixels`, and they are added to the margin.
[[nodiscard]] TRtfParagraphFormat FromQt(const QTextBlockFormat& format, double extraLeftPixels) {
    TRtfParagraphFormat result;
    const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignHCenter) {
        result.Alignment = TRtfAlignment::Center;
    } else if (alignment & Qt::AlignJustify) {
        result.Alignment = TRtfAlignment::Justify;
    } else if (alignment & Qt::AlignRight) {
        result.Alignment = TRtfAlignment::Right;
    }
    // The left and first-line indents must be set before the loop over the tabs, because
    // FirstLineStart reads them from `result`.
    result.LeftIndent = ToTwips(format.leftMargin() + extraLeftPixels, -RtfMaxTwips);
    result.RightIndent = ToTwips(format.rightMargin(), -RtfMaxTwips);
    result.FirstLineIndent = ToTwips(format.textIndent(), -RtfMaxTwips);
    result.SpaceBefore = ToTwips(format.topMargin(), 0);
    result.SpaceAfter = ToTwips(format.bottomMargin(), 0);
    for (const QTextOption::Tab& tab : format.tabPositions()) {
        const int stop = ToTwips(tab.position, -RtfMaxTwips) + FirstLineStart(result);
        // The reverse of the example in ToQt: 24 pixels are 360 twips, plus the line start at 360
        // gives 720, the left indent. A stop that the document itself had at this place is dropped
        // too, and comes back on loading.
        if (result.FirstLineIndent < 0 && stop == result.LeftIndent) {
            continue;  // the stop of the hanging indent, implied in RTF
        }
        // Just the position is kept, not the kind of tab. A stop left of the text column moves to
        // its edge.
        AddTabStop(result.TabStops, std::clamp(stop, 0, RtfMaxTwips));
    }
    return result;
}

// The text of a fragment as the model holds it: line breaks as '\n', no objects (images),
// no control characters.
[[nodiscard]] std::string ModelText(const QString& text) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            result += QLatin1Char('\n');
        } else if (c == QChar::ObjectReplacementCharacter ||
                   (unit < 0x20 && unit != u'\t' && unit != u'\n') ||
                   (unit >= 0x7F && unit <= 0x9F)) {
            continue;
        } else {
            result += c;
        }
    }
    return result.toStdString();
}

// A list of the model is one QTextList per level; these properties of the list format keep
// which model list and level it stands for.
constexpr int ListProperty = QTextFormat::UserProperty + 1;
constexpr int ListLevelProperty = QTextFormat::UserProperty + 2;

// Footnotes: the reference is its mark in superscript, whose character format names the
// note; after the body, below a ruled empty block, each note's paragraphs are blocks that
// name it, the first of them beginning with its number in superscript.
constexpr int ReferenceProperty = QTextFormat::UserProperty + 3;   // char: the note's index
// The indexes in these properties are those of the notes at loading. They are not updated while
// the text is edited; RtfDocumentFrom maps them to new ones.
constexpr int NoteNumberProperty = QTextFormat::UserProperty + 4;  // char: the note's index
constexpr int NoteProperty = QTextFormat::UserProperty + 5;        // block: the note's index
constexpr int NotesRuleProperty = QTextFormat::UserProperty + 6;   // block: above the notes
constexpr int EndnoteProperty = QTextFormat::UserProperty + 7;     // block: of an endnote

[[nodiscard]] QTextCharFormat MarkFormat(QTextCharFormat format, int property, int note) {
    format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    format.setProperty(property, note);
    return format;
}

// intProperty gives 0 for a property that is not set, and 0 is the index of the first note. The -1
// keeps the two apart.
[[nodiscard]] int IntProperty(const QTextFormat& format, int property) {
    return format.hasProperty(property) ? format.intProperty(property) : -1;
}

[[nodiscard]] QTextListFormat::Style ToQt(TRtfListStyle style) {
    switch (style) {
        case TRtfListStyle::Bullet:
            return QTextListFormat::ListDisc;
        case TRtfListStyle::Decimal:
            return QTextListFormat::ListDecimal;
        case TRtfListStyle::LowerLetter:
            return QTextListFormat::ListLowerAlpha;
        case TRtfListStyle::UpperLetter:
            return QTextListFormat::ListUpperAlpha;
        case TRtfListStyle::LowerRoman:
            return QTextListFormat::ListLowerRoman;
        case TRtfListStyle::UpperRoman:
            return QTextListFormat::ListUpperRoman;
    }
    return QTextListFormat::ListDisc;
}

// Qt's other markers, such as circle and square, have no counterpart in the model and become
// bullets.
[[nodiscard]] TRtfListStyle FromQt(QTextListFormat::Style style) {
    switch (style) {
        case QTextListFormat::ListDecimal:
            return TRtfListStyle::Decimal;
        case QTextListFormat::ListLowerAlpha:
            return TRtfListStyle::LowerLetter;
        case QTextListFormat::ListUpperAlpha:
            return TRtfListStyle::UpperLetter;
        case QTextListFormat::ListLowerRoman:
            return TRtfListStyle::LowerRoman;
        case QTextListFormat::ListUpperRoman:
            return TRtfListStyle::UpperRoman;
        default:
            return TRtfListStyle::Bullet;
    }
}

// Puts the block at the cursor into the QTextList of its list and level. An item numbers
// the levels below its own afresh, as word processors do, so it closes their QTextLists.
void AddToList(QTextCursor& cursor, const TRtfListItem& item,
               std::map<std::pair<int, int>, QTextList*>& lists) {
    // The map is ordered by list, then level. For an item of list 2 at level 1 this erases (2,2),
    // (2,3) and so on up to (3,0), and leaves other lists alone, so that a list can go on after
    // another one. Erasing forgets the pointers; the QTextLists stay in the document.
    const auto deeper = lists.upper_bound({item.List, item.Level});
    lists.erase(deeper, lists.lower_bound({item.List + 1, 0}));
    // The first item decides the style of the whole QTextList; a later item's own style is not
    // looked at.
    if (const auto found = lists.find({item.List, item.Level}); found != lists.end()) {
        found->second->add(cursor.block());
        return;
    }
    QTextListFormat format;
    format.setStyle(ToQt(item.Style));
    // A new list format has indent 1, which would move the item to the right and be added to its
    // left indent on saving.
    format.setIndent(0);  // the paragraph's own indents place it
    format.setProperty(ListProperty, item.List);
    format.setProperty(ListLevelProperty, item.Level);
    lists[{item.List, item.Level}] = cursor.createList(format);
}

// Numbers the lists of a QTextDocument in order of first use: the QTextLists of one model
// list share it, a list made in the editor is one of its own.
class TListNumbering {
public:
    // `key` identifies the list: the model's number for a loaded one, so that its levels and
    // restarted parts come together, and the object's address for one made in the editor. The flag
    // in front keeps a number from matching an address.
    [[nodiscard]] TRtfListItem ItemOf(const QTextList& list) {
        const QTextListFormat format = list.format();
        const bool loaded = format.hasProperty(ListProperty);
        const std::pair<bool, std::intptr_t> key{
            loaded,
            loaded ? format.intProperty(ListProperty) : reinterpret_cast<std::intptr_t>(&list)};
        // The size is taken before the insertion, so the first list gets 0 and the next 1; a known
        // key keeps its number.
        const int number =
            m_numbers.try_emplace(key, static_cast<int>(m_numbers.size())).first->second;
        // In the editor's lists the level follows from the indent, which starts at 1 where the
        // model starts at 0.
        const int level = loaded ? format.intProperty(ListLevelProperty) : format.indent() - 1;
        return TRtfListItem{number, std::clamp(level, 0, RtfMaxListLevel), FromQt(format.style())};
    }

private:
    std::map<std::pair<bool, std::intptr_t>, int> m_numbers;
};

// Fills a QTextDocument block by block.
class TLoader {
public:
    explicit TLoader(QTextDocument& target) : m_cursor(&target) {}

    void Block(const QTextBlockFormat& format, const QTextCharFormat& markFormat) {
        // An empty QTextDocument already has one block. The first paragraph takes it over;
        // inserting one instead would leave an empty line at the top.
        if (m_first) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(markFormat);
            m_first = false;
        } else {
            m_cursor.insertBlock(format, markFormat);
        }
    }

    // A paragraph of the body, or of note `note`, which begins with the note's number when
    // it is the note's first.
    void Paragraph(const TRtfParagraph& paragraph, int note = -1, bool first = false,
                   bool endnote = false) {
        QTextBlockFormat format = ToQt(paragraph.Format);
        if (note >= 0) {
            format.setProperty(NoteProperty, note);
        }
        if (endnote) {
            format.setProperty(EndnoteProperty, true);
        }
        Block(format, ToQt(paragraph.MarkFormat));
        // List items inside notes are loaded as plain paragraphs, and RtfDocumentFrom does not
        // look for them there either.
        if (paragraph.ListItem && note < 0) {
            AddToList(m_cursor, *paragraph.ListItem, m_lists);
        }
        if (first) {
            const std::string text = ParagraphText(paragraph);
            // A note that begins with its own blank gets no second one. Otherwise the space goes
            // into the number's fragment, so that it disappears with the number on saving and does
            // not pile up.
            const bool spaced = !text.empty() && (text[0] == ' ' || text[0] == '\t');
            m_cursor.insertText(QString::fromStdString(FootnoteMark(note) + (spaced ? "" : " ")),
                                MarkFormat(ToQt(paragraph.MarkFormat), NoteNumberProperty, note));
        }
        for (const TRtfRun& run : paragraph.Runs) {
            QString text = QString::fromStdString(run.Text);
            // insertText would start a new block at '\n', which would split the paragraph; the
            // line separator breaks the line inside it.
            text.replace(QLatin1Char('\n'), QChar::LineSeparator);
            // A reference within a note's own text is written as ordinary text, without the
            // property.
            const bool reference = run.Footnote >= 0 && note < 0;
            m_cursor.insertText(
                text, reference ? MarkFormat(ToQt(run.Format), ReferenceProperty, run.Footnote)
                                : ToQt(run.Format));
        }
    }

    QTextCursor& Cursor() { return m_cursor; }

private:
    QTextCursor m_cursor;
    std::map<std::pair<int, int>, QTextList*> m_lists;
    bool m_first = true;
};

}  // namespace

// A format without the footnote properties comes back unchanged. That leaves superscript set by
// other means alone, and lets a caller see by comparison whether there was anything to remove.
QTextCharFormat TypingFormat(QTextCharFormat format) {
    if (!format.hasProperty(ReferenceProperty) && !format.hasProperty(NoteNumberProperty)) {
        return format;
    }
    format.clearProperty(ReferenceProperty);
    format.clearProperty(NoteNumberProperty);
    format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    return format;
}

void LoadRtfDocument(const TRtfDocument& document, QTextDocument& target) {
    const bool undo = target.isUndoRedoEnabled();
    // Off while loading, so that undo cannot take the document apart again; the former setting is
    // restored at the end.
    target.setUndoRedoEnabled(false);
    target.clear();
    QTextOption option = target.defaultTextOption();
    option.setTabStopDistance(ToPixels(DefaultTabTwips));
    target.setDefaultTextOption(option);
    TLoader loader(target);
    loader.Cursor().beginEditBlock();
    for (const TRtfParagraph& paragraph : document.Paragraphs) {
        loader.Paragraph(paragraph);
    }
    if (!document.Footnotes.empty()) {
        // The rule is an empty block with a line across 30 percent of the width, 240 twips or 16
        // pixels below the body. Its property lets RtfDocumentFrom leave it out.
        QTextBlockFormat rule;
        rule.setProperty(NotesRuleProperty, true);
        rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 30));
        rule.setTopMargin(ToPixels(240));
        loader.Block(rule, QTextCharFormat());
    }
    for (std::size_t i = 0; i < document.Footnotes.size(); ++i) {
        bool first = true;
        for (const TRtfParagraph& paragraph : document.Footnotes[i].Paragraphs) {
            loader.Paragraph(paragraph, static_cast<int>(i), first, document.Footnotes[i].Endnote);
            first = false;
        }
    }
    loader.Cursor().endEditBlock();
    target.setUndoRedoEnabled(undo);
    // Has to come last, since each insertion marks the document as modified.
    target.setModified(false);
}

TRtfDocument RtfDocumentFrom(const QTextDocument& source) {
    TRtfDocument result;
    const QFont defaultFont = source.defaultFont();
    // The notes whose reference is in the body, numbered in the order of the references; a
    // note whose reference was deleted is text of the body, where it stands.
    std::map<int, int> notes;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        // References inside notes do not count, in line with the second pass, which turns them
        // into text.
        if (IntProperty(block.blockFormat(), NoteProperty) >= 0) {
            continue;
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (const int note = IntProperty(it.fragment().charFormat(), ReferenceProperty);
                note >= 0) {
                // Example: references to notes 2, 0 and 2 again give 2 the new index 0 and 0 the
                // new index 1; the repeated one changes nothing.
                notes.try_emplace(note, static_cast<int>(notes.size()));
            }
        }
    }
    // All notes exist before the second pass, because their blocks still stand in the old order
    // and are put into place by the new index.
    result.Footnotes.resize(notes.size());
    std::map<int, bool> referenced;
    TListNumbering numbering;
    for (QTextBlock block = source.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat blockFormat = block.blockFormat();
        // If someone has typed into the rule's block, it is kept as a paragraph, so that the text
        // is not lost.
        if (blockFormat.hasProperty(NotesRuleProperty) && block.text().isEmpty()) {
            continue;
        }
        const int note = IntProperty(blockFormat, NoteProperty);
        // Body blocks have note -1, which is never a key here. They and notes without a reference
        // both end up at notes.end() and so in the body.
        const auto owner = notes.find(note);
        // Loaded lists have indent 0 and add nothing; one made in the editor usually adds a step
        // of the document's indent width.
        double extraLeft = blockFormat.indent() * source.indentWidth();
        const QTextList* list = block.textList();
        if (list != nullptr) {
            extraLeft += list->format().indent() * source.indentWidth();
        }
        TRtfParagraph paragraph;
        paragraph.Format = FromQt(blockFormat, extraLeft);
        paragraph.MarkFormat = FromQt(block.charFormat(), defaultFont);
        if (list != nullptr && note < 0) {
            paragraph.ListItem = numbering.ItemOf(*list);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat charFormat = fragment.charFormat();
            if (!fragment.isValid() || charFormat.isImageFormat()) {
                continue;
            }
            const std::string text = ModelText(fragment.text());
            const TRtfCharFormat format = FromQt(charFormat, defaultFont);
            // Compared with the mark of the old index, which is the one shown. If the number was
            // edited, it no longer matches and is kept as text.
            if (note >= 0 && IntProperty(charFormat, NoteNumberProperty) == note &&
                fragment.text().trimmed().toStdString() == FootnoteMark(note)) {
                continue;  // the note's number, which the note's place gives
            }
            const int reference = IntProperty(charFormat, ReferenceProperty);
            // The first fragment with this index becomes the reference. Further ones, from a
            // copied mark for example, are added as plain text.
            if (note < 0 && reference >= 0 && !referenced[reference]) {
                // Text typed into the mark stays text beside the reference.
                referenced[reference] = true;
                const std::string mark = FootnoteMark(reference);
                // If the mark is "3" and the fragment "x3y", this gives the run "x", the reference
                // and the run "y". When the mark was changed and is not found, `at` is the text's
                // length: all the text goes before the reference, and the second run is empty. The
                // limits matter because substr throws for a start beyond the end.
                const auto at = std::min(text.find(mark), text.size());
                AppendRun(paragraph, text.substr(0, at), format);
                // The reference takes the new index, while the mark searched for above is that of
                // the old one. The first pass has entered each body reference, so at() finds it.
                AppendFootnoteReference(paragraph, notes.at(reference), format);
                AppendRun(paragraph, text.substr(std::min(at + mark.size(), text.size())), format);
                continue;
            }
            AppendRun(paragraph, text, format);
        }
        if (owner == notes.end()) {
            result.Paragraphs.push_back(std::move(paragraph));
            continue;
        }
        TRtfFootnote& footnote = result.Footnotes[static_cast<std::size_t>(owner->second)];
        footnote.Paragraphs.push_back(std::move(paragraph));
        // One block marked as endnote is enough, so paragraphs added to the note without the
        // property do not change its kind.
        footnote.Endnote = footnote.Endnote || blockFormat.boolProperty(EndnoteProperty);
    }
    for (TRtfFootnote& footnote : result.Footnotes) {
        if (footnote.Paragraphs.empty()) {  // its text was deleted, its reference kept
            footnote.Paragraphs.emplace_back().MarkFormat = FromQt(QTextCharFormat(), defaultFont);
        }
    }
    return result;
}

}  // namespace boids
