// The mapping between the RTF model and QTextDocument.
#include "shell/about/rtfqt.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "support/rtfdump.h"

namespace boids {
namespace {

// A file that cannot be opened ends the whole run through qFatal, so a wrong data path cannot pass
// for an empty document that happens to survive the round trip.
std::string FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot open %s", qPrintable(path));
    }
    return file.readAll().toStdString();
}

// The size is in half-points, so 20 stands for 10 pt. Fields not set here keep the defaults of
// TRtfCharFormat, which matters where a test compares whole models.
TRtfCharFormat Font(const char* family, int size) {
    TRtfCharFormat format;
    format.FontFamily = family;
    format.FontSize = size;
    return format;
}

// Lays the document out and gives the x of the cursor before `position` in `block`.
qreal CursorX(QTextDocument& document, int block, int position) {
    // The width is far larger than the short test lines need, so nothing wraps and the position
    // stays on the block's first line. Asking for documentSize() makes Qt finish the layout;
    // before that the block's QTextLayout may hold no lines to ask. The x returned includes the
    // block's left margin and indent.
    document.setTextWidth(2000);
    document.documentLayout()->documentSize();
    const QTextBlock found = document.findBlockByNumber(block);
    const QTextLine line = found.layout()->lineForTextPosition(position);
    return line.cursorToX(position);
}

}  // namespace

// The tests push a model through LoadRtfDocument into a QTextDocument and take it back with
// RtfDocumentFrom, looking at the Qt side in between; some add WriteRtf and ReadRtf to the loop.
// Qt Test calls the private slots one by one, and a slot whose name ends in _data supplies the
// rows for the slot it is named after. The class has no fields, so no test depends on what another
// left behind.
class TestRtfQt : public QObject {
    Q_OBJECT

private slots:
    void modelSurvivesQt_data() {
        QTest::addColumn<QString>("path");
        for (const char* name : {"wordpad.rtf", "word.rtf", "libreoffice.rtf",
                                 "wordpad-greek-cyrillic.rtf", "word-lists.rtf", "footnotes.rtf"}) {
            QTest::newRow(name) << QString(BOIDS_RTF_DATA_DIR "/") + name;
        }
        QTest::newRow("about.rtf") << QString(BOIDS_ABOUT_RTF);
    }

    void modelSurvivesQt() {
        QFETCH(QString, path);
        const TRtfDocument model = ReadRtf(FileBytes(path));
        QTextDocument document;
        LoadRtfDocument(model, document);
        // Expected blocks: one for each body paragraph, one more for the rule above the notes when
        // there are notes, and one for each paragraph of a note. For footnotes.rtf that is 4 + 1 +
        // (1 + 2 + 1) = 9.
        std::size_t blocks = model.Paragraphs.size() + (model.Footnotes.empty() ? 0 : 1);
        for (const TRtfFootnote& note : model.Footnotes) {
            blocks += note.Paragraphs.size();
        }
        QCOMPARE(document.blockCount(), static_cast<int>(blocks));
        const TRtfDocument back = RtfDocumentFrom(document);
        // The dumps are compared before the models because a mismatch then prints readable text.
        // The == after it catches a difference that the dump does not show.
        QCOMPARE(QString::fromStdString(DumpRtf(back)), QString::fromStdString(DumpRtf(model)));
        QVERIFY(back == model);
    }

    // Twips become pixels at 15 to one, half-points become points at 2 to one.
    void unitsAndFormats() {
        TRtfParagraph paragraph;
        paragraph.Format.Alignment = TRtfAlignment::Center;
        // Worked in pixels: 720 / 15 = 48 on the left, 360 / 15 = 24 on the right, and -360 / 15 =
        // -24 for the first line, which must keep its sign to hang. The spaces of 120 and 240
        // twips give 8 and 16.
        paragraph.Format.LeftIndent = 720;
        paragraph.Format.RightIndent = 360;
        paragraph.Format.FirstLineIndent = -360;
        paragraph.Format.SpaceBefore = 120;
        paragraph.Format.SpaceAfter = 240;
        // An odd number of half-points, so the size becomes 10.5 pt; a conversion in whole numbers
        // would give 10 and fail below.
        TRtfCharFormat format = Font("Arial", 21);
        format.Bold = format.Italic = format.Underline = format.Strike = true;
        format.Foreground = RGB(255, 0, 0);
        format.Background = RGB(255, 255, 0);
        // A newline inside a run is a line break within the paragraph. It has to become a
        // LineSeparator, since a real newline would start a second block.
        paragraph.Runs.push_back({"a\tb\nc", format});
        // The paragraph mark gets another font and size than the run, so the checks of
        // block.charFormat() show that the block's format comes from the mark and not from the
        // text.
        paragraph.MarkFormat = Font("Courier New", 16);
        TRtfDocument model;
        model.Paragraphs.push_back(paragraph);

        QTextDocument document;
        LoadRtfDocument(model, document);
        const QTextBlock block = document.firstBlock();
        QCOMPARE(block.text(), QString("a\tb") + QChar::LineSeparator + "c");
        const QTextBlockFormat blockFormat = block.blockFormat();
        // The mask drops the vertical bits of the alignment, which would otherwise take part in
        // the comparison.
        QCOMPARE(blockFormat.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(blockFormat.leftMargin(), 48.0);
        QCOMPARE(blockFormat.rightMargin(), 24.0);
        QCOMPARE(blockFormat.textIndent(), -24.0);
        QCOMPARE(blockFormat.topMargin(), 8.0);
        QCOMPARE(blockFormat.bottomMargin(), 16.0);
        const QTextCharFormat charFormat = block.begin().fragment().charFormat();
        QCOMPARE(charFormat.fontWeight(), int(QFont::Bold));
        QVERIFY(charFormat.fontItalic());
        QVERIFY(charFormat.fontUnderline());
        QVERIFY(charFormat.fontStrikeOut());
        QCOMPARE(charFormat.fontFamilies().toStringList(), QStringList{"Arial"});
        QCOMPARE(charFormat.fontPointSize(), 10.5);
        QCOMPARE(charFormat.foreground().color(), QColor(255, 0, 0));
        QCOMPARE(charFormat.background().color(), QColor(255, 255, 0));
        QCOMPARE(block.charFormat().fontFamilies().toStringList(), QStringList{"Courier New"});
        QCOMPARE(block.charFormat().fontPointSize(), 8.0);
        QVERIFY(RtfDocumentFrom(document) == model);
    }

    // Tab stops count from the left edge of the text as in a word processor, and a hanging
    // indent stops at the left indent, so bullets line up with the lines below them.
    void tabStopsLineUp() {
        TRtfDocument model;
        TRtfParagraph bullet;
        bullet.Format.LeftIndent = 720;
        bullet.Format.FirstLineIndent = -360;
        // The escaped bytes are the UTF-8 form of the bullet U+2022, one character in Qt. With the
        // tab it fills positions 0 and 1, so position 2 is where "Item" begins.
        bullet.Runs.push_back({"\xE2\x80\xA2\tItem", Font("Arial", 20)});
        bullet.MarkFormat = Font("Arial", 20);
        model.Paragraphs.push_back(bullet);
        TRtfParagraph columns;
        columns.Format.LeftIndent = 1440;
        columns.Format.TabStops = {2880};
        columns.Runs.push_back({"a\tb", Font("Arial", 20)});
        columns.MarkFormat = Font("Arial", 20);
        model.Paragraphs.push_back(columns);

        QTextDocument document;
        LoadRtfDocument(model, document);
        // The bullet starts at 720 - 360 = 360 twips, or 24 px. The paragraph names no tab stop,
        // so the tab has to end at the left indent, 720 / 15 = 48 px.
        QCOMPARE(CursorX(document, 0, 2), 48.0);
        // The stop at 2880 twips is 2880 / 15 = 192 px from the text edge. Counted from the left
        // indent of 1440 it would land at 4320 twips, or 288 px.
        QCOMPARE(CursorX(document, 1, 2), 192.0);
        // Whatever loading does to line the tabs up must not come back as formatting the model did
        // not have.
        QCOMPARE(QString::fromStdString(DumpRtf(RtfDocumentFrom(document))),
                 QString::fromStdString(DumpRtf(model)));
    }

    // Text typed and formatted in the window comes back from an RTF file as it was.
    void editedDocumentSurvivesRtf() {
        QTextDocument document;
        // The first text is inserted without a format and takes its font from this default. The
        // reloaded document is given no such default, so the font checked there must have been
        // written into the RTF.
        document.setDefaultFont(QFont("MS Sans Serif", 8));
        QTextCursor cursor(&document);
        // The bytes are UTF-8 for U+00E9, U+20AC and U+1F600. The last lies outside the 16-bit
        // range and takes two QChars, so writer and reader must keep the pair together.
        cursor.insertText("Typed without a format\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
        QTextBlockFormat right;
        right.setAlignment(Qt::AlignRight);
        right.setLeftMargin(30);
        cursor.insertBlock(right);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontFamilies({"DejaVu Serif"});
        bold.setFontPointSize(14);
        bold.setForeground(QColor(0, 0, 255));
        cursor.insertText("bold", bold);
        QTextCharFormat marked;
        marked.setFontUnderline(true);
        marked.setBackground(QColor(0, 255, 0));
        cursor.insertText(QString(" marked") + QChar::LineSeparator + "line two", marked);
        // Ends the document with an empty paragraph, the third block expected below; it must not
        // be dropped for having no text.
        cursor.insertBlock(QTextBlockFormat());

        const std::string rtf = WriteRtf(RtfDocumentFrom(document));
        QTextDocument reloaded;
        LoadRtfDocument(ReadRtf(rtf), reloaded);

        QCOMPARE(reloaded.blockCount(), 3);
        QCOMPARE(reloaded.toPlainText(), document.toPlainText());
        const QTextBlock first = reloaded.firstBlock();
        const QTextCharFormat unset = first.begin().fragment().charFormat();
        QCOMPARE(unset.fontFamilies().toStringList(), QStringList{"MS Sans Serif"});
        QCOMPARE(unset.fontPointSize(), 8.0);
        QCOMPARE(unset.fontWeight(), int(QFont::Normal));
        const QTextBlock second = first.next();
        QCOMPARE(second.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(second.blockFormat().leftMargin(), 30.0);
        QTextBlock::iterator fragment = second.begin();
        const QTextCharFormat boldBack = fragment.fragment().charFormat();
        QCOMPARE(fragment.fragment().text(), QString("bold"));
        QCOMPARE(boldBack.fontWeight(), int(QFont::Bold));
        QCOMPARE(boldBack.fontFamilies().toStringList(), QStringList{"DejaVu Serif"});
        QCOMPARE(boldBack.fontPointSize(), 14.0);
        QCOMPARE(boldBack.foreground().color(), QColor(0, 0, 255));
        ++fragment;
        const QTextCharFormat markedBack = fragment.fragment().charFormat();
        QVERIFY(markedBack.fontUnderline());
        QCOMPARE(markedBack.background().color(), QColor(0, 255, 0));
        // The marked text follows a bold run and sets no weight of its own, so bold must end where
        // that run ends.
        QCOMPARE(markedBack.fontWeight(), int(QFont::Normal));
        // The two sides are compared as models because the Qt formats differ in form: a property
        // left unset in the edited document can be set outright in the reloaded one.
        QVERIFY(RtfDocumentFrom(reloaded) == RtfDocumentFrom(document));
    }

    // What the model has no place for loses its form but not its text; lists made in the
    // editor stay lists.
    void imagesAndTablesDegradeListsStay() {
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText("before");
        document.addResource(QTextDocument::ImageResource, QUrl("picture"),
                             QImage(4, 4, QImage::Format_RGB32));
        cursor.insertImage("picture");
        cursor.insertText("after");
        // insertList starts a new block, so "dot" and "number" become paragraphs of their own
        // after the one with the picture.
        cursor.insertList(QTextListFormat::ListDisc);
        cursor.insertText("dot");
        cursor.insertList(QTextListFormat::ListDecimal);
        cursor.insertText("number");
        cursor.insertBlock();
        cursor.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText("cell");

        const TRtfDocument model = RtfDocumentFrom(document);
        QStringList texts;
        for (const TRtfParagraph& paragraph : model.Paragraphs) {
            texts << QString::fromStdString(ParagraphText(paragraph));
        }
        // A lower bound is enough: the first three paragraphs are checked by index and the cell by
        // its text, while the number of empty paragraphs around the table is left open. It also
        // guards the indexing that follows.
        QVERIFY2(texts.size() >= 5, qPrintable(texts.join('|')));
        // The picture occupies one placeholder character in Qt's text, which must not reach the
        // model.
        QCOMPARE(texts[0], QString("beforeafter"));
        QCOMPARE(texts[1], QString("dot"));
        QCOMPARE(texts[2], QString("number"));
        QVERIFY(!model.Paragraphs[0].ListItem);
        // The fields are list number, level and style. Lists are numbered from 0 in the order they
        // appear, and a Qt list at its first indent is level 0.
        QVERIFY(model.Paragraphs[1].ListItem == (TRtfListItem{0, 0, TRtfListStyle::Bullet}));
        QVERIFY(model.Paragraphs[2].ListItem == (TRtfListItem{1, 0, TRtfListStyle::Decimal}));
        QCOMPARE(model.Paragraphs[1].Format.LeftIndent, 600);  // Qt's list indent, 40 px
        QVERIFY2(texts.contains("cell"), qPrintable(texts.join('|')));
    }

    // List items become items of QTextLists, one per list and level, numbered as a word
    // processor numbers them, and come back as they went in.
    void listsBecomeTextLists() {
        TRtfDocument model;
        // The paragraphs differ in list item and text alone; all have the same hanging indent,
        // including the one outside a list, so a difference in the result comes from the list
        // handling.
        const auto add = [&](std::optional<TRtfListItem> item, const char* text) {
            TRtfParagraph paragraph;
            paragraph.Format.LeftIndent = 720;
            paragraph.Format.FirstLineIndent = -360;
            paragraph.Runs.push_back({text, Font("Arial", 20)});
            paragraph.MarkFormat = Font("Arial", 20);
            paragraph.ListItem = item;
            model.Paragraphs.push_back(paragraph);
        };
        add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "one");
        add(TRtfListItem{0, 1, TRtfListStyle::LowerLetter}, "sub");
        add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "two");
        add(TRtfListItem{0, 1, TRtfListStyle::LowerLetter}, "sub");
        add(std::nullopt, "between");
        add(TRtfListItem{1, 0, TRtfListStyle::Bullet}, "dot");
        add(TRtfListItem{0, 0, TRtfListStyle::Decimal}, "three");

        QTextDocument document;
        LoadRtfDocument(model, document);
        QStringList shown;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // textList() is null for a block outside a list. A disc has no number to print, so the
            // word "disc" takes the place of itemText().
            const QTextList* list = block.textList();
            shown << (list == nullptr ? QString("-")
                      : list->format().style() == QTextListFormat::ListDisc
                          ? QString("disc")
                          : list->itemText(block)) +
                         " " + block.text();
        }
        // List 0 goes on to 3 although a plain paragraph and another list come between. The
        // sublevel starts again at "a" after "two", because a new item on the level above restarts
        // the numbering below it.
        QCOMPARE(shown, (QStringList{"1. one", "a. sub", "2. two", "a. sub", "- between",
                                     "disc dot", "3. three"}));
        // Qt numbers an item by its place in its QTextList, so "3." requires that the first and
        // the last block share one list object.
        QCOMPARE(document.findBlockByNumber(0).textList(),
                 document.findBlockByNumber(6).textList());
        QCOMPARE(QString::fromStdString(DumpRtf(RtfDocumentFrom(document))),
                 QString::fromStdString(DumpRtf(model)));
        // 720 - 360 = 360 twips, or 24 px. Qt's own list indent of 40 px must not be added on top.
        QCOMPARE(CursorX(document, 0, 0), 24.0);  // the text where the hanging indent puts it
    }

    // Footnotes show as numbered notes after the body, their references as the numbers; what
    // the user does to either comes back as notes, and no text is lost.
    void footnotesAreNotesAfterTheBody() {
        const TRtfDocument model = ReadRtf(FileBytes(BOIDS_RTF_DATA_DIR "/footnotes.rtf"));
        QTextDocument document;
        LoadRtfDocument(model, document);
        // No paragraph here contains a line break, so an index in this list is also a block
        // number: body 0 to 3, the rule 4, the notes from 5 on.
        const QStringList blocks = document.toPlainText().split('\n');
        QCOMPARE(blocks.mid(0, 2),
                 (QStringList{"Reynolds' model of a flock has been studied at length.1 Each boid "
                              "sees only the boids near it.",
                              "A second note has two paragraphs2, and the text goes on."}));
        QCOMPARE(blocks.mid(4),
                 (QStringList{"",
                              "1 See Reynolds, Vicsek and Couzin for the rules and their order "
                              "parameters.",
                              "2 The first, with an italic phrase.", "The second, in another font.",
                              "3 At the end of the document."}));
        // The rule is an empty block carrying this property, which sets it apart from an ordinary
        // empty paragraph.
        const QTextBlock rule = document.findBlockByNumber(4);
        QVERIFY(rule.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth));
        // The search finds the first "1" in the document, which is the reference's mark in the
        // body and not the number in front of the note.
        const QTextCursor mark = document.find("1");
        QCOMPARE(mark.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
        QCOMPARE(TypingFormat(mark.charFormat()).verticalAlignment(), QTextCharFormat::AlignNormal);

        // Lists body paragraphs first, then note paragraphs as "F<index>:" and text. The number
        // shown before a note is not part of its text but the space after it is, hence "F0: See"
        // beside "F1:The second", whose paragraph carries no number.
        const auto notesOf = [](const TRtfDocument& edited) {
            QStringList texts;
            for (const TRtfParagraph& paragraph : edited.Paragraphs) {
                texts << QString::fromStdString(ParagraphText(paragraph));
            }
            for (std::size_t i = 0; i < edited.Footnotes.size(); ++i) {
                for (const TRtfParagraph& paragraph : edited.Footnotes[i].Paragraphs) {
                    texts << QString("F%1:").arg(i) +
                                 QString::fromStdString(ParagraphText(paragraph));
                }
            }
            return texts;
        };
        // Edit a note and type right after a reference's mark.
        QTextCursor edit = document.find("Vicsek");
        edit.insertText("Vicsek (1995)");
        QTextCursor afterMark = document.find("paragraphs2");
        // Moving to the end of the match drops the selection, so the insertion goes in behind the
        // mark and does not replace "paragraphs2".
        afterMark.setPosition(afterMark.selectionEnd());
        afterMark.insertText("!", afterMark.charFormat());  // as if typed in the mark's format
        TRtfDocument back = RtfDocumentFrom(document);
        // Run 1 of the paragraph is the reference. Footnote is an index from 0, so the mark shown
        // as 2 has index 1.
        QCOMPARE(back.Paragraphs[1].Runs[1].Footnote, 1);
        QCOMPARE(notesOf(back).mid(0, 2),
                 (QStringList{"Reynolds' model of a flock has been studied at length.1 Each boid "
                              "sees only the boids near it.",
                              "A second note has two paragraphs2!, and the text goes on."}));
        QCOMPARE(
            notesOf(back).mid(4),
            (QStringList{"F0: See Reynolds, Vicsek (1995) and Couzin for the rules and their "
                         "order parameters.",
                         "F1: The first, with an italic phrase.", "F1:The second, in another font.",
                         "F2: At the end of the document."}));
        const std::string written = WriteRtf(back);
        QVERIFY(written.find("{\\footnote") != std::string::npos);
        QCOMPARE(ReadRtf(written), back);

        // Delete the first reference: its note becomes text where it stands, the second note
        // is the first now. Delete the second note's text: its reference keeps an empty note.
        QTextCursor first = document.find("1");
        first.removeSelectedText();
        // Blocks 6 and 7 are the two paragraphs of the second note. length() counts the block's
        // separator, so taking 1 off ends the selection behind the last letter. The selection
        // includes the note's number and leaves one empty block.
        QTextCursor text(document.findBlockByNumber(6));
        text.setPosition(
            document.findBlockByNumber(7).position() + document.findBlockByNumber(7).length() - 1,
            QTextCursor::KeepAnchor);
        text.removeSelectedText();
        back = RtfDocumentFrom(document);
        QCOMPARE(back.Footnotes.size(), std::size_t{2});
        QVERIFY(!back.Footnotes[0].Endnote);
        QVERIFY(back.Footnotes[1].Endnote);  // the endnote stays one
        // With the first note gone the index falls from 1 to 0, and the run's text becomes "1"
        // although the window still shows the old 2.
        QCOMPARE(back.Paragraphs[1].Runs[1].Footnote, 0);
        QCOMPARE(back.Paragraphs[1].Runs[1].Text, std::string("1"));
        // The body had paragraphs 0 to 3, so index 4 is the text of the note that lost its
        // reference, without its number. The rule's block is not taken for a paragraph.
        QCOMPARE(notesOf(back).mid(4),
                 (QStringList{" See Reynolds, Vicsek (1995) and Couzin for the rules and their "
                              "order parameters.",
                              "F0:", "F1: At the end of the document."}));
        QCOMPARE(ReadRtf(WriteRtf(back)), back);
    }

    void loadingReplacesEverythingAndForgetsHistory() {
        QTextDocument document;
        // Leaves two blocks and an undo history behind, so the checks after loading have something
        // to find gone.
        QTextCursor(&document).insertText("old text\nmore");
        QVERIFY(document.isUndoAvailable());
        TRtfDocument model;
        model.Paragraphs.emplace_back();
        model.Paragraphs[0].Runs.push_back({"new", Font("Arial", 24)});
        LoadRtfDocument(model, document);
        QCOMPARE(document.toPlainText(), QString("new"));
        QVERIFY(!document.isUndoAvailable());
        QVERIFY(!document.isModified());
        // Undo has to be empty and still switched on: loading with undo disabled and not turning
        // it back on would pass the check of isUndoAvailable().
        QVERIFY(document.isUndoRedoEnabled());

        // A model without paragraphs still gives one block, because a QTextDocument always has at
        // least one.
        LoadRtfDocument(TRtfDocument{}, document);
        QCOMPARE(document.toPlainText(), QString());
        QCOMPARE(document.blockCount(), 1);
    }
};

}  // namespace boids

// Fonts and text layout need an application object, so the caller must have made one before. qExec
// returns 0 when all tests pass, and the caller adds the results up.
int RunRtfQtTests(int argc, char** argv) {
    boids::TestRtfQt test;
    return QTest::qExec(&test, argc, argv);
}

#include "rtfqt_test.moc"
