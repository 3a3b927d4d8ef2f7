/*
 * Shows the about document in an editable window and saves it as RTF. Each time the program shows
 * the window, FormShow reads the file, or the built-in copy, and puts it into the text field
 * through ReadRtf and LoadRtfDocument; Save1Click goes the opposite way. The text document's
 * modified flag links the steps: loading and saving clear it, editing sets it, and CloseQuery asks
 * about changes while it is set. Closing just hides the window, so unsaved text is replaced at the
 * next show.
 */
#include "shell/about/tfrmabout.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <string>

#include "platform/atomicfile.h"
#include "platform/conversions.h"
#include "platform/writefailure.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "shell/about/rtfqt.h"

namespace boids {

namespace {

// The frame of the window, title bar and borders included.
constexpr int Left = 181;
constexpr int Top = 152;
constexpr int OuterWidth = 435;
constexpr int OuterHeight = 300;

bool IsBold(const QTextCharFormat& format) {
    return format.fontWeight() >= QFont::DemiBold;
}
bool IsItalic(const QTextCharFormat& format) {
    return format.fontItalic();
}
bool IsUnderlined(const QTextCharFormat& format) {
    return format.fontUnderline();
}

// This and the two functions below set a single property each, so that merging the format into a
// selection leaves font, size and colours as they are.
QTextCharFormat Weight(QFont::Weight weight) {
    QTextCharFormat format;
    format.setFontWeight(weight);
    return format;
}
QTextCharFormat Italic(bool on) {
    QTextCharFormat format;
    format.setFontItalic(on);
    return format;
}
QTextCharFormat Underlined(bool on) {
    QTextCharFormat format;
    format.setFontUnderline(on);
    return format;
}

// The shipped document as the build made it (data/about.rtf with the version filled in),
// built into the program for a run without an about.rtf in the working folder.
std::string BuiltInAboutDocument() {
    QFile file(QStringLiteral(":/quorin-boids/about.rtf"));
    if (!file.open(QIODevice::ReadOnly)) {
        throw EFileError("The program's own copy of about.rtf is missing");
    }
    return file.readAll().toStdString();
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    Files.AboutFile = "about.rtf";  // resolved against the working directory
    setWindowTitle(QStringLiteral("About Quorin's Velkar Boids"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));

    QMenuBar* mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    m_file1 = mainMenu->addMenu(QStringLiteral("&File"));
    m_file1->setObjectName(QStringLiteral("File1"));
    m_save1 = m_file1->addAction(QStringLiteral("&Save"));
    m_save1->setObjectName(QStringLiteral("Save1"));
    m_save1->setMenuRole(QAction::NoRole);
    m_save1->setShortcut(QKeySequence::Save);
    m_exit1 = m_file1->addAction(QStringLiteral("E&xit"));
    m_exit1->setObjectName(QStringLiteral("Exit1"));
    m_exit1->setMenuRole(QAction::NoRole);
    connect(m_save1, &QAction::triggered, this, &TfrmAbout::Save1Click);
    connect(m_exit1, &QAction::triggered, this, &TfrmAbout::Exit1Click);

    m_txtAbout = new QTextEdit(this);
    m_txtAbout->setObjectName(QStringLiteral("txtAbout"));
    m_txtAbout->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtAbout->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_txtAbout->setLineWrapMode(QTextEdit::WidgetWidth);
    m_txtAbout->setAutoFormatting(QTextEdit::AutoNone);
    // Stays visible if the first load fails, since FormShow then throws before it touches the
    // text.
    m_txtAbout->setPlainText(QStringLiteral("Documentation not found."));
    // The text field has the focus and gets the keys first; the filter lets the window see them
    // before it.
    m_txtAbout->installEventFilter(this);
    setCentralWidget(m_txtAbout);
    // Typing beside a footnote's mark writes text, not a longer mark.
    connect(m_txtAbout, &QTextEdit::currentCharFormatChanged, this,
            [this](const QTextCharFormat& format) {
                const QTextCharFormat typing = TypingFormat(format);
                // Setting the format raises this signal again, but the cleaned format then equals
                // itself and the chain ends. With a selection, the call would format the selected
                // text and turn a selected footnote mark into plain digits.
                if (typing != format && !m_txtAbout->textCursor().hasSelection()) {
                    m_txtAbout->setCurrentCharFormat(typing);
                }
            });

    AskSaveChanges = [this] {
        return QMessageBox::question(
            this, windowTitle(), QStringLiteral("The document has changed. Save the changes?"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    };

    // move() places the frame; resize() sets the inside, corrected once the frame is known.
    move(Left, Top);
    resize(OuterWidth, OuterHeight);
}

// The file is read and parsed before the document is touched, so a failure leaves the former text
// in place. An empty name means that the built-in copy is used.
void TfrmAbout::FormShow() {
    const std::string fileName = Files.AboutFileToRead();
    std::string bytes;
    if (fileName.empty()) {
        bytes = BuiltInAboutDocument();
    } else if (!ReadWholeFile(fileName, bytes)) {
        throw EFileError(FormatMessage("Cannot open file %s", fileName));
    }
    LoadRtfDocument(ReadRtf(bytes), *m_txtAbout->document());
    m_txtAbout->moveCursor(QTextCursor::Start);
}

// Writes to Files.AboutFile even when the text came from the built-in copy. If writing fails, the
// exception leaves before the modified flag is cleared, so the changes still count as unsaved.
void TfrmAbout::Save1Click() {
    const std::string bytes = WriteRtf(RtfDocumentFrom(*m_txtAbout->document()));
    try {
        WriteFileAtomically(Files.AboutFile, bytes);
    } catch (const EFileError& error) {
        throw EFileError(
            WriteFailureMessage(Files.AboutFile, WriteFailureReason(error, Files.AboutFile)));
    }
    m_txtAbout->document()->setModified(false);
}

void TfrmAbout::Exit1Click() {
    if (CloseQuery()) {
        hide();
    }
}

// True means that the window may be hidden. When saving fails, the exception passes through here
// and through Exit1Click, so hide() is not reached; Cancel gives false.
bool TfrmAbout::CloseQuery() {
    if (!m_txtAbout->document()->isModified()) {
        return true;
    }
    switch (AskSaveChanges()) {
        case QMessageBox::Save:
            Save1Click();
            return true;
        case QMessageBox::Discard:
            return true;
        default:
            return false;
    }
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window system also sends show events, for example when a minimized window is restored.
    // Loading again then would throw away unsaved edits.
    if (event->spontaneous()) {
        return;
    }
    if (!m_outerSizeFitted) {
        m_outerSizeFitted = true;
        // Runs once, from the event loop after this show event, since the size of the frame is not
        // known reliably before.
        QTimer::singleShot(0, this, &TfrmAbout::FitOuterSize);
    }
    FormShow();
}

void TfrmAbout::closeEvent(QCloseEvent* event) {
    event->ignore();  // the window is only hidden, and stays open when a save fails
    Exit1Click();
}

// Returning true consumes the key, so the text field does not act on it as well.
bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_txtAbout && event->type() == QEvent::KeyPress &&
        FormattingKey(static_cast<const QKeyEvent&>(*event))) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmAbout::FormattingKey(const QKeyEvent& key) {
    // Exactly Ctrl: with Shift or Alt held too, the key goes on to the text field.
    if (key.modifiers() != Qt::ControlModifier) {
        return false;
    }
    switch (key.key()) {
        case Qt::Key_B:
            ToggleCharFormat(IsBold, Weight(QFont::Bold), Weight(QFont::Normal));
            return true;
        case Qt::Key_I:
            ToggleCharFormat(IsItalic, Italic(true), Italic(false));
            return true;
        case Qt::Key_U:
            ToggleCharFormat(IsUnderlined, Underlined(true), Underlined(false));
            return true;
        case Qt::Key_L:
            m_txtAbout->setAlignment(Qt::AlignLeft);
            return true;
        case Qt::Key_E:
            m_txtAbout->setAlignment(Qt::AlignHCenter);
            return true;
        case Qt::Key_R:
            m_txtAbout->setAlignment(Qt::AlignRight);
            return true;
        default:
            return false;
    }
}

// A partly bold selection becomes bold throughout at the first Ctrl+B, because SelectionHas wants
// the property everywhere; the second press removes it.
void TfrmAbout::ToggleCharFormat(bool (*has)(const QTextCharFormat&), const QTextCharFormat& on,
                                 const QTextCharFormat& off) {
    m_txtAbout->mergeCurrentCharFormat(SelectionHas(has) ? off : on);
}

// Without a selection the format for the next typed text decides. Otherwise one selected fragment
// without the property is enough for false, and a selection with no text fragments, such as empty
// paragraphs, gives true.
bool TfrmAbout::SelectionHas(bool (*has)(const QTextCharFormat&)) const {
    const QTextCursor cursor = m_txtAbout->textCursor();
    if (!cursor.hasSelection()) {
        return has(m_txtAbout->currentCharFormat());
    }
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextDocument* document = m_txtAbout->document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = fragment.position();
            const int to = from + fragment.length();
            // Both ranges exclude their end. With 10 to 15 selected, a fragment from 5 to 10
            // merely touches the selection and is not tested.
            if (to > start && from < end && !has(fragment.charFormat())) {
                return false;
            }
        }
    }
    return true;
}

void TfrmAbout::FitOuterSize() {
    // The window system adds its frame outside the size given to resize(); take it off
    // unless the user has resized the window already.
    const QSize frame = frameGeometry().size() - size();
    // Example: a frame that adds 16 by 39 pixels leaves 419 by 261 for the inside, and the whole
    // window is 435 by 300. Without a reported frame the size stays.
    if (size() == QSize(OuterWidth, OuterHeight) && (frame.width() > 0 || frame.height() > 0)) {
        resize(OuterWidth - frame.width(), OuterHeight - frame.height());
    }
}

}  // namespace boids
