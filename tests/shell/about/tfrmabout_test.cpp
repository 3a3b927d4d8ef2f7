// The About window, run in a temporary working directory of its own for every test.
#include "shell/about/tfrmabout.h"

#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "platform/atomicfile.h"
#include "rtf/rtfreader.h"
#include "shell/about/rtfqt.h"
#include "support/rtfdump.h"
#include "testapplication.h"

namespace boids {
namespace {

// The text a new window holds until a document is loaded.
const QString NotFound = QStringLiteral("Documentation not found.");

// A file that cannot be opened reads as empty, so this cannot tell an absent file from an empty
// one; a test that needs to know asks QFile::exists as well.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here returns from this helper and not from the test that called it: the test is
// marked as failed but runs on. The file is closed when the helper returns, so the window can read
// the full contents afterwards.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The message of what `action` throws, or an empty string when it throws nothing.
QString ThrownMessage(const std::function<void()>& action) {
    // Meant for handlers called directly. When the same handler runs from an event, the exception
    // ends in TTestApplication::notify and shows up in Errors instead.
    try {
        action();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return QString();
}

// The text of an RTF file, or the text given in place of the file's name.
QString ReadRtfText(const QString& fileOrText) {
    // A table row can thus hold RTF source or plain words: "about.rtf" is read from disk, while
    // "{\rtf1 text}" and "edited text" name no file and are parsed as they are. Both sides of a
    // comparison go through the same reader.
    const QByteArray bytes =
        QFileInfo(fileOrText).isFile() ? FileBytes(fileOrText) : fileOrText.toUtf8();
    QStringList lines;
    for (const TRtfParagraph& paragraph : ReadRtf(bytes.toStdString()).Paragraphs) {
        lines << QString::fromStdString(ParagraphText(paragraph));
    }
    return lines.join('\n');
}

// The window's whole content, formats included.
std::string Content(TfrmAbout& window) {
    return DumpRtf(RtfDocumentFrom(*window.txtAbout()->document()));
}

// The text of the runs that have `flag`, run by run, paragraphs ended by "/".
QString TextWith(TfrmAbout& window, bool TRtfCharFormat::*flag) {
    // The caller picks the flag through a pointer to member, for instance &TRtfCharFormat::Bold.
    // With "two" bold in the first of two paragraphs the result is "two//".
    QStringList runs;
    for (const TRtfParagraph& paragraph :
         RtfDocumentFrom(*window.txtAbout()->document()).Paragraphs) {
        for (const TRtfRun& run : paragraph.Runs) {
            if (run.Format.*flag) {
                runs << QString::fromStdString(run.Text);
            }
        }
        runs << "/";
    }
    return runs.join("");
}

// Positions count a paragraph break as one character, and equal values just place the cursor.
// textCursor() returns a copy, so the change takes effect when it is set back.
void Select(QTextEdit& text, int from, int to) {
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    text.setTextCursor(cursor);
}

}  // namespace

// Qt Test calls init and cleanup around each test and each data row, so all of them start with an
// empty folder, a new hidden window and no recorded errors. A typical test writes about.rtf, shows
// the window, which loads it, acts through keys or menu actions, and then compares the window's
// text, the file on disk and the errors. Errors needs its own check because an exception thrown in
// an event handler does not reach the test.
class TestAboutWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        m_previousFolder = QDir::currentPath();
        // The window uses the bare name about.rtf, which resolves against the current folder. The
        // switch comes before the window is made, so no test can touch an about.rtf where the run
        // was started.
        QVERIFY(QDir::setCurrent(m_folder->path()));
        // The list belongs to the application object and outlives a test, so errors of the
        // previous one have to be dropped here.
        TTestApplication::Instance().Errors.clear();
        m_window = std::make_unique<TfrmAbout>();
        m_answer = QMessageBox::Discard;
        m_asked = 0;
        // Takes the place of the question to the user, which would wait for a click. The lambda
        // reads m_answer when it is called, so a test can set the answer after init.
        m_window->AskSaveChanges = [this] {
            ++m_asked;
            return m_answer;
        };
    }

    void cleanup() {
        // The window goes first, while its folder still exists and is still current.
        m_window.reset();
        // Gives back the write permission that some tests take away. The isFile() check leaves out
        // the tests in which about.rtf is a folder: mode 0644 would take away the right to enter
        // it.
        if (QFileInfo(m_folder->filePath("about.rtf")).isFile()) {
            ::chmod(QFile::encodeName(m_folder->filePath("about.rtf")).constData(), 0644);
        }
        // The process leaves the folder before QTemporaryDir deletes it, so the next test does not
        // start in a folder that is gone.
        QDir::setCurrent(m_previousFolder);
        m_folder.reset();
    }

    void startsHiddenWithItsControls() {
        TfrmAbout& window = *m_window;
        QCOMPARE(window.objectName(), QString("frmAbout"));
        QCOMPARE(window.windowTitle(), QString("About Quorin's Velkar Boids"));
        QVERIFY(window.isHidden());
        QTextEdit* text = window.findChild<QTextEdit*>("txtAbout");
        QVERIFY(text != nullptr);
        // The control found by its object name must be the very one the accessor returns, since
        // the tests below rely on txtAbout().
        QCOMPARE(text, window.txtAbout());
        QCOMPARE(window.centralWidget(), text);
        QCOMPARE(text->toPlainText(), NotFound);
        QVERIFY(!text->isReadOnly());
        QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        QCOMPARE(text->lineWrapMode(), QTextEdit::WidgetWidth);
        QCOMPARE(text->font().family(), QString("MS Sans Serif"));
        QCOMPARE(text->font().pointSize(), 8);

        QCOMPARE(window.menuBar()->objectName(), QString("MainMenu1"));
        const QList<QAction*> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QMenu* file = menus[0]->menu();
        QVERIFY(file != nullptr);
        QCOMPARE(file->objectName(), QString("File1"));
        QCOMPARE(file->title(), QString("&File"));
        const QList<QAction*> items = file->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QString("Save1"));
        QCOMPARE(items[0]->text(), QString("&Save"));
        QCOMPARE(items[1]->objectName(), QString("Exit1"));
        QCOMPARE(items[1]->text(), QString("E&xit"));
        // Compared with the platform's standard key for saving, not with a fixed key combination.
        QCOMPARE(items[0]->shortcut(), QKeySequence(QKeySequence::Save));
        QVERIFY(items[1]->shortcut().isEmpty());
    }

    void frameSitsWhereItBelongs() {
        WriteBytes("about.rtf", "{\\rtf1 x}");
        m_window->show();
        // Gives the window system time to place the window and report its frame; the geometry
        // right after show() may not include the frame yet.
        QTest::qWait(20);
        QCOMPARE(m_window->frameGeometry(), QRect(181, 152, 435, 300));
        // A fixed size would make the minimum or the maximum equal to 435.
        QVERIFY(m_window->maximumSize().width() > 435 &&
                m_window->minimumSize().width() < 435);  // resizable
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // Without about.rtf in the working folder the shipped document shows, as the build made
    // it; the first save writes the user's copy there, which is shown from then on.
    void showingWithoutFileShowsTheShippedDocument() {
        // The show event is delivered inside show(), so the document is loaded, or the error
        // recorded, by the time the call returns.
        m_window->show();
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        const std::string shipped = FileBytes(BOIDS_BUILT_ABOUT_RTF).toStdString();
        // FileBytes gives empty bytes for a file it cannot open; this check makes sure that the
        // comparison below has a real document on both sides.
        QVERIFY(shipped.starts_with("{\\rtf1"));
        QCOMPARE(Content(*m_window), DumpRtf(ReadRtf(shipped)));
        QVERIFY(!QFile::exists("about.rtf"));
        // Loading leaves the cursor at position 0, so typed text lands in front of the title.
        QTest::keyClicks(m_window->txtAbout(), "Mine ");
        m_window->Save1Click();
        // A window that is already visible does not load again; hiding it first makes show() read
        // the file just written.
        m_window->hide();
        m_window->show();
        QVERIFY(m_window->txtAbout()->toPlainText().startsWith("Mine Quorin's Velkar Boids"));
        QVERIFY(FileBytes("about.rtf").contains("Mine Quorin"));
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // The error goes to the application's handler; the window keeps what it held.
    void unreadableFileFailsBeforeTheControlIsTouched() {
        // A folder of that name exists but cannot be opened as a file, which separates this
        // failure from the case of no about.rtf, where the shipped document appears.
        QVERIFY(QDir().mkdir("about.rtf"));
        QTest::keyClicks(m_window->txtAbout(), "edited ");
        QCOMPARE(ThrownMessage([&] { m_window->FormShow(); }),
                 QString("Cannot open file about.rtf"));
        QCOMPARE(m_window->txtAbout()->toPlainText(), "edited " + NotFound);
        // Loading a document clears the undo history, so a history still there shows that the
        // control was not reloaded, which the text alone would not prove.
        QVERIFY(m_window->txtAbout()->document()->isUndoAvailable());
    }

    void showLoadsTheWholeDocument() {
        const QByteArray bytes = FileBytes(BOIDS_RTF_DATA_DIR "/word.rtf");
        WriteBytes("about.rtf", bytes);
        m_window->show();
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        // The file's model and the window's document go through the same dump, so this covers
        // formats as well as text.
        QCOMPARE(Content(*m_window), DumpRtf(ReadRtf(bytes.toStdString())));
        QCOMPARE(m_window->txtAbout()->textCursor().position(), 0);
    }

    // The shipped documentation wraps at the window's width and scrolls only vertically.
    void longDocumentWrapsAndScrollsVertically() {
        WriteBytes("about.rtf", FileBytes(BOIDS_ABOUT_RTF));
        m_window->show();
        QTest::qWait(20);
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        QTextEdit* text = m_window->txtAbout();
        QVERIFY(text->toPlainText().startsWith("Quorin's Velkar Boids\nA flocking simulator\n"));
        QVERIFY(text->verticalScrollBar()->maximum() > 0);
        // The horizontal bar is switched off and would not be seen even if the text were too wide,
        // but its range would still grow. A maximum of 0 shows that the text fits; the 1 px
        // allowed below takes up rounding.
        QCOMPARE(text->horizontalScrollBar()->maximum(), 0);
        QVERIFY(text->document()->size().width() <= text->viewport()->width() + 1);
    }

    // Every showing reads the file again, so edits discarded on closing are gone.
    void discardedEditsAreLostSavedEditsKept() {
        WriteBytes("about.rtf", FileBytes(BOIDS_RTF_DATA_DIR "/wordpad.rtf"));
        TfrmAbout& window = *m_window;
        QAction* save = window.findChild<QAction*>("Save1");
        QAction* exit = window.findChild<QAction*>("Exit1");
        window.show();
        // Taken before typing, as the state that showing the window again has to restore.
        const std::string loaded = Content(window);
        QTest::keyClicks(window.txtAbout(), "UNSAVED ");
        QVERIFY(window.txtAbout()->toPlainText().startsWith("UNSAVED Caf"));
        // init set the answer to Discard, so this closes the window without writing the file.
        exit->trigger();
        QCOMPARE(m_asked, 1);  // and discarded
        QVERIFY(window.isHidden());
        QVERIFY(window.txtAbout()->toPlainText().startsWith("UNSAVED "));  // kept while hidden
        window.show();
        QCOMPARE(Content(window), loaded);

        QTest::keyClicks(window.txtAbout(), "SAVED ");
        // Taken before the save, so the comparison after the reload covers what writing and
        // reading do to the formats, not just the letters.
        const std::string edited = Content(window);
        save->trigger();
        exit->trigger();
        QCOMPARE(m_asked, 1);  // saved: nothing to ask
        window.show();
        QVERIFY(window.txtAbout()->toPlainText().startsWith("SAVED Caf"));
        QCOMPARE(Content(window), edited);
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    void saveBeforeAnyDocumentWritesTheDefaultText() {
        // The window has not been shown yet, so no document was loaded and the save writes the
        // text it was created with.
        m_window->Save1Click();
        const TRtfDocument written = ReadRtf(FileBytes("about.rtf").toStdString());
        QCOMPARE(written.Paragraphs.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(ParagraphText(written.Paragraphs[0])), NotFound);
        // With the control emptied, the text found after show() must come from the file and cannot
        // be left over from before.
        m_window->txtAbout()->clear();
        m_window->show();
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        QCOMPARE(m_window->txtAbout()->toPlainText(), NotFound);
    }

    // The message names the file and the reason, in the wording of a failed preset save.
    void failedSaveChangesNeitherFileNorWindow_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("message");
        QTest::newRow("read-only file")
            << true << QString("Unable to write to about.rtf: the file is read-only");
        QTest::newRow("folder named about.rtf")
            << false << QString("Unable to write to about.rtf: it is a folder");
    }

    void failedSaveChangesNeitherFileNorWindow() {
        QFETCH(bool, readOnly);
        QFETCH(QString, message);
        const QByteArray bytes = FileBytes(BOIDS_RTF_DATA_DIR "/libreoffice.rtf");
        if (readOnly) {
            WriteBytes("about.rtf", bytes);
            m_window->show();
            // The permission is taken away after loading, so the save is the one step that meets
            // the read-only file.
            QVERIFY(::chmod("about.rtf", 0444) == 0);
        } else {
            // In this row the window stays hidden, because showing it would already fail on the
            // folder. The edit goes into the default text.
            QVERIFY(QDir().mkdir("about.rtf"));
        }
        QTest::keyClicks(m_window->txtAbout(), "edit ");
        const std::string content = Content(*m_window);
        QCOMPARE(ThrownMessage([&] { m_window->Save1Click(); }), message);
        QCOMPARE(Content(*m_window), content);
        if (readOnly) {
            // Read back in full, since a save that emptied or partly wrote the file before failing
            // would also give the right message.
            QCOMPARE(FileBytes("about.rtf"), bytes);
        }
        // A temporary file left by the failed save would appear as a second entry; hidden names
        // are listed too, so one starting with a dot would count.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"about.rtf"});
    }

    // Help, About... on a visible window only brings it to the front.
    void aboutOnAVisibleWindowDoesNotReload() {
        WriteBytes("about.rtf", "{\\rtf1 first}");
        m_window->show();
        QTest::keyClicks(m_window->txtAbout(), "edited ");
        // Changes the file behind the visible window. The next show() sends no show event, so the
        // edit must survive it, and the new contents appear after a real hide and show.
        WriteBytes("about.rtf", "{\\rtf1 second}");
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        QCoreApplication::processEvents();
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("edited first"));
        m_window->hide();
        m_window->show();
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("second"));
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // Closing (the close box or File, Exit) only hides the window; with unsaved edits it
    // asks first: Save writes them, Discard leaves the file, Cancel keeps the window open.
    void closingAsksAboutUnsavedEdits_data() {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("file");
        const QString original = "{\\rtf1 text}";
        for (const bool closeBox : {true, false}) {
            const char* by = closeBox ? "close box" : "Exit";
            // The answer is Cancel on purpose: if the window asked although nothing had changed,
            // it would stay open and the row would fail.
            QTest::addRow("%s, unchanged", by)
                << false << int(QMessageBox::Cancel) << closeBox << true << original;
            // The expected file is given as plain words here, since the RTF written by a save is
            // not spelled out; ReadRtfText reduces both sides to text.
            QTest::addRow("%s, save", by)
                << true << int(QMessageBox::Save) << closeBox << true << "edited text";
            QTest::addRow("%s, discard", by)
                << true << int(QMessageBox::Discard) << closeBox << true << original;
            QTest::addRow("%s, cancel", by)
                << true << int(QMessageBox::Cancel) << closeBox << false << original;
        }
    }

    void closingAsksAboutUnsavedEdits() {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closeBox);
        QFETCH(bool, hidden);
        QFETCH(QString, file);
        WriteBytes("about.rtf", "{\\rtf1 text}");
        m_window->show();
        if (edited) {
            QTest::keyClicks(m_window->txtAbout(), "edited ");
        }
        m_answer = QMessageBox::StandardButton(answer);
        // Becomes null if closing destroys the window. It is checked before m_window is used
        // again, which would then point at a deleted object.
        QPointer<TfrmAbout> alive(m_window.get());
        if (closeBox) {
            // close() reports false in all rows, also when the window disappears: the close event
            // is refused and the window hides itself. The outcome is therefore read from
            // isHidden().
            QVERIFY(!m_window->close());
        } else {
            m_window->findChild<QAction*>("Exit1")->trigger();
        }
        QCoreApplication::processEvents();
        QVERIFY(alive);
        QCOMPARE(m_asked, edited ? 1 : 0);
        QCOMPARE(m_window->isHidden(), hidden);
        QCOMPARE(m_window->txtAbout()->toPlainText(),
                 QString(edited ? "edited text" : "text"));  // kept, also while hidden
        QCOMPARE(ReadRtfText("about.rtf"), ReadRtfText(file));
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // A save that fails on closing is shown, and the window stays open with the edits.
    void failedSaveOnClosingKeepsTheWindowOpen() {
        WriteBytes("about.rtf", "{\\rtf1 text}");
        m_window->show();
        // The file was loaded while writable; from here on it can be read but not saved.
        QVERIFY(::chmod("about.rtf", 0444) == 0);
        QTest::keyClicks(m_window->txtAbout(), "edited ");
        m_answer = QMessageBox::Save;
        // The exception leaves the close event's handler and is caught in
        // TTestApplication::notify, which records it. A false result is normal for a successful
        // closing too, so isVisible() below is what tells the two apart.
        QVERIFY(!m_window->close());
        QCOMPARE(TTestApplication::Instance().Errors,
                 QStringList{"Unable to write to about.rtf: the file is read-only"});
        QVERIFY(m_window->isVisible());
        // A failed save must not mark the document as unmodified, or the next attempt to close
        // would lose the edits without asking.
        QVERIFY(m_window->txtAbout()->document()->isModified());
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("edited text"));
    }

    // Ctrl+S saves from the editor; the saved document closes without a question, and an
    // edit undone to the saved state counts as no change.
    void ctrlSSaves() {
        WriteBytes("about.rtf", "{\\rtf1 text}");
        m_window->show();
        // A shortcut is handled in the active window only, so the test waits for activation before
        // it sends Ctrl+S.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTest::keyClicks(m_window->txtAbout(), "edited ");
        QTest::keyClick(m_window->txtAbout(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadRtfText("about.rtf"), QString("edited text"));
        QCOMPARE(m_window->txtAbout()->toPlainText(), QString("edited text"));
        // The undo must take back the "x" alone. Joined with the typing before the save it would
        // go back to "text", which is not the saved state, and closing would ask.
        QTest::keyClicks(m_window->txtAbout(), "x");
        m_window->txtAbout()->undo();
        QVERIFY(!m_window->close());
        QCOMPARE(m_asked, 0);
        QVERIFY(m_window->isHidden());
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // A file that is no RTF, or a damaged one, is shown as far as it can be read and is
    // left alone unless the user saves.
    void damagedFileIsShownAndLeftAlone_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain text") << QByteArray("Hello\r\nWorld") << "Hello\nWorld";
        const QByteArray wordPad = FileBytes(BOIDS_RTF_DATA_DIR "/wordpad.rtf");
        // Cuts the file in the middle of a paragraph with its groups still open; what was read up
        // to the tab after "Price:" must still appear.
        QTest::newRow("truncated")
            << wordPad.left(wordPad.indexOf("5 \\u8364")) << QString("Caf\u00e9 menu\nPrice:\t");
        // The second of the three closing braces already ends the document, so the extra brace and
        // the text behind it are not shown.
        QTest::newRow("unbalanced") << QByteArray("{\\rtf1 {\\b bold}}} after") << "bold";
        // The length is given because the bytes contain zeros, at which a plain C string would
        // end. Byte 0x89 is U+2030 in code page 1252; the CR LF pair, the lone LF and the lone CR
        // give one break each, hence three, and the other control bytes leave no text.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)
                                << "\u2030PNG\n\n\nIHDR";
        QTest::newRow("empty") << QByteArray() << "";
    }

    void damagedFileIsShownAndLeftAlone() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        WriteBytes("about.rtf", bytes);
        m_window->show();
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
        QCOMPARE(m_window->txtAbout()->toPlainText(), text);
        // Nothing was edited, so leaving must neither ask nor write; the file keeps its bytes even
        // where the reader could not use all of them.
        m_window->Exit1Click();
        QCOMPARE(FileBytes("about.rtf"), bytes);
    }

    // A document's footnotes are there to read and edit, text typed beside a reference's
    // mark is no part of it, and a save writes the notes back as footnotes.
    void footnotesAreEditedAndSaved() {
        WriteBytes("about.rtf", FileBytes(BOIDS_RTF_DATA_DIR "/footnotes.rtf"));
        m_window->show();
        QTextEdit& text = *m_window->txtAbout();
        QVERIFY(text.toPlainText().contains("\n1 See Reynolds, Vicsek and Couzin"));
        QTextCursor cursor = text.document()->find("paragraphs2");
        // Dropping the selection leaves the cursor at the end of the match, directly behind the
        // mark, where typed text would by default take on the mark's superscript.
        cursor.clearSelection();
        text.setTextCursor(cursor);
        QTest::keyClicks(&text, "!");
        const QTextCursor typed = text.document()->find("!");
        QCOMPARE(typed.charFormat().verticalAlignment(), QTextCharFormat::AlignNormal);
        QTextCursor note = text.document()->find("The second");
        // The found words are selected, so the insertion replaces them and "The second" becomes
        // "Still the second" within the same note.
        note.insertText("Still the second");
        m_window->Save1Click();

        const TRtfDocument saved = ReadRtf(FileBytes("about.rtf").toStdString());
        QCOMPARE(saved.Footnotes.size(), std::size_t{3});
        QVERIFY(saved.Footnotes[2].Endnote);
        QCOMPARE(ParagraphText(saved.Paragraphs[1]),
                 std::string("A second note has two paragraphs2!, and the text goes on."));
        // The "!" must not have joined the reference: run 1 still points to the second note, which
        // has index 1.
        QCOMPARE(saved.Paragraphs[1].Runs[1].Footnote, 1);
        QCOMPARE(ParagraphText(saved.Footnotes[1].Paragraphs[1]),
                 std::string("Still the second, in another font."));
        // Looks at the raw bytes, since the reader's result alone does not show how the reference
        // and its note were written.
        QVERIFY(FileBytes("about.rtf").contains("\\chftn{\\footnote"));
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    // Letters of other code pages come back from a save as they were loaded.
    void saveKeepsTheLettersOfOtherCodePages() {
        WriteBytes("about.rtf", FileBytes(BOIDS_RTF_DATA_DIR "/wordpad-greek-cyrillic.rtf"));
        m_window->show();
        const QString shown = m_window->txtAbout()->toPlainText();
        QVERIFY2(shown.startsWith(QString::fromUtf8("Greek: Ελληνικά, Russian: Русский, café\n")),
                 qPrintable(shown));
        m_window->Save1Click();
        // Forces a reload from the file just saved; without it the window's text would be compared
        // with itself.
        m_window->hide();
        m_window->show();
        QCOMPARE(m_window->txtAbout()->toPlainText(), shown);
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    void formattingKeysToggleOnTheSelection_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("flag");  // index into Flags
        QTest::newRow("Ctrl+B bold") << int(Qt::Key_B) << 0;
        QTest::newRow("Ctrl+I italic") << int(Qt::Key_I) << 1;
        QTest::newRow("Ctrl+U underline") << int(Qt::Key_U) << 2;
    }

    void formattingKeysToggleOnTheSelection() {
        // The order must match the flag column of the data rows: 0 bold, 1 italic, 2 underline.
        static bool TRtfCharFormat::*const Flags[] = {
            &TRtfCharFormat::Bold, &TRtfCharFormat::Italic, &TRtfCharFormat::Underline};
        QFETCH(int, key);
        QFETCH(int, flag);
        const auto has = Flags[flag];
        WriteBytes("about.rtf", "{\\rtf1 one two three\\par four\\par}");
        m_window->show();
        QTextEdit& text = *m_window->txtAbout();
        const auto press = [&] { QTest::keyClick(&text, Qt::Key(key), Qt::ControlModifier); };

        // In "one two three" the word "two" covers positions 4 up to but not including 7.
        Select(text, 4, 7);
        press();
        QCOMPARE(TextWith(*m_window, has), QString("two//"));
        QCOMPARE(text.toPlainText(), QString("one two three\nfour"));
        Select(text, 0, 7);  // partly on: all of it on
        press();
        QCOMPARE(TextWith(*m_window, has), QString("one two//"));
        press();  // all on: all off
        QCOMPARE(TextWith(*m_window, has), QString("//"));
        // "three" starts at 8 and the paragraph break is at 13, so 10 to 16 covers "ree", the
        // break and "fo".
        Select(text, 10, 16);  // across the paragraph break
        press();
        QCOMPARE(TextWith(*m_window, has), QString("ree/fo/"));

        // One key press is one undo step, even when it changed two paragraphs. The first undo
        // takes back the change across the break, the second the switching off, and the redo
        // switches off again.
        text.undo();
        QCOMPARE(TextWith(*m_window, has), QString("//"));
        text.undo();
        QCOMPARE(TextWith(*m_window, has), QString("one two//"));
        text.redo();
        QCOMPARE(TextWith(*m_window, has), QString("//"));

        // Without a selection the key sets the format of what is typed next.
        Select(text, 3, 3);
        press();
        QTest::keyClicks(&text, "XY");
        QCOMPARE(TextWith(*m_window, has), QString("XY//"));
        press();
        QTest::keyClicks(&text, "z");
        QCOMPARE(TextWith(*m_window, has), QString("XY//"));
        QCOMPARE(text.toPlainText(), QString("oneXYz two three\nfour"));
        QVERIFY(TTestApplication::Instance().Errors.isEmpty());
    }

    void alignmentKeysAlignTheSelectedParagraphs() {
        WriteBytes("about.rtf", "{\\rtf1 one\\par two\\par three\\par}");
        m_window->show();
        QTextEdit& text = *m_window->txtAbout();
        const auto alignments = [&] {
            QStringList names;
            for (const TRtfParagraph& paragraph : RtfDocumentFrom(*text.document()).Paragraphs) {
                // Indexed by the value of the alignment, so the names must stay in the order of
                // the enumerators of TRtfAlignment.
                static const char* const Names[] = {"left", "center", "right", "justify"};
                names << Names[static_cast<int>(paragraph.Format.Alignment)];
            }
            return names.join(' ');
        };
        Select(text, 1, 1);
        QTest::keyClick(&text, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(alignments(), QString("center left left"));
        // "one" ends at 3 and "two" starts at 4, so 2 to 6 touches two paragraphs without covering
        // either; both must be aligned in full.
        Select(text, 2, 6);
        QTest::keyClick(&text, Qt::Key_R, Qt::ControlModifier);
        QCOMPARE(alignments(), QString("right right left"));
        Select(text, 5, 5);
        QTest::keyClick(&text, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(alignments(), QString("right left left"));
        // Takes back the last key alone; the earlier alignments stay.
        text.undo();
        QCOMPARE(alignments(), QString("right right left"));
        QCOMPARE(text.toPlainText(), QString("one\ntwo\nthree"));

        // Other Ctrl keys and the letters themselves still reach the editor.
        QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selected the whole text, so typing replaces it. The letters b, i, e and r are
        // also used with Ctrl for formatting and alignment, and without Ctrl they must arrive as
        // text.
        QTest::keyClicks(&text, "bier");
        QCOMPARE(text.toPlainText(), QString("bier"));
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    // The folder to return to in cleanup, since the current folder belongs to the whole process.
    QString m_previousFolder;
    std::unique_ptr<TfrmAbout> m_window;
    QMessageBox::StandardButton m_answer = QMessageBox::Discard;  // to AskSaveChanges
    // Counts the questions since init, so a test can also require that none was asked.
    int m_asked = 0;
};

}  // namespace boids

// The running application object must be a TTestApplication, because Instance() casts it without a
// check; a plain QApplication would make init clear a list that does not exist.
int RunAboutWindowTests(int argc, char** argv) {
    boids::TestAboutWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmabout_test.moc"
