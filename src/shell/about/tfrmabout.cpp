#include "shell/about/tfrmabout.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShowEvent>
#include <QTextEdit>
#include <QTimer>
#include <string>

#include "platform/atomicfile.h"
#include "platform/conversions.h"
#include "rtf/rtfreader.h"
#include "rtf/rtfwriter.h"
#include "shell/about/rtfqt.h"

namespace boids {

namespace {

// The frame of the window, title bar and borders included.
constexpr int kLeft = 181;
constexpr int kTop = 152;
constexpr int kOuterWidth = 435;
constexpr int kOuterHeight = 300;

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
    m_txtAbout->setPlainText(QStringLiteral("Documentation not found."));
    setCentralWidget(m_txtAbout);

    // move() places the frame; resize() sets the inside, corrected once the frame is known.
    move(kLeft, kTop);
    resize(kOuterWidth, kOuterHeight);
}

void TfrmAbout::FormShow() {
    const std::string fileName = Files.AboutFileToRead();
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        throw EFileError(FormatMessage("Cannot open file %s", fileName));
    }
    LoadRtfDocument(ReadRtf(bytes), *m_txtAbout->document());
    m_txtAbout->moveCursor(QTextCursor::Start);
}

void TfrmAbout::Save1Click() {
    const std::string bytes = WriteRtf(RtfDocumentFrom(*m_txtAbout->document()));
    try {
        WriteFileAtomically(Files.AboutFile, bytes);
    } catch (const EFileError&) {
        throw EFileError(FormatMessage("Cannot create file %s", Files.AboutFile));
    }
}

void TfrmAbout::Exit1Click() {
    hide();
}

void TfrmAbout::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) {
        return;
    }
    if (!m_outerSizeFitted) {
        m_outerSizeFitted = true;
        QTimer::singleShot(0, this, &TfrmAbout::FitOuterSize);
    }
    FormShow();
}

void TfrmAbout::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();
}

void TfrmAbout::FitOuterSize() {
    // The window system adds its frame outside the size given to resize(); take it off
    // unless the user has resized the window already.
    const QSize frame = frameGeometry().size() - size();
    if (size() == QSize(kOuterWidth, kOuterHeight) && (frame.width() > 0 || frame.height() > 0)) {
        resize(kOuterWidth - frame.width(), kOuterHeight - frame.height());
    }
}

}  // namespace boids
