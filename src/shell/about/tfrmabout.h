#pragma once

#include <QMainWindow>
#include <QMessageBox>
#include <QTextCharFormat>
#include <functional>

#include "platform/filelocations.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QShowEvent;
class QTextEdit;

namespace boids {

/// The About window: shows the rich-text document about.rtf from the working directory (the
/// shipped one while there is none), lets the user edit it and write it back (File, Save or
/// Ctrl+S). Created hidden at program start and kept until the end; closing it only hides
/// it, after asking whether to save, discard or keep editing when the document has unsaved
/// changes. The editor takes the rich-text control's formatting keys: Ctrl+B, Ctrl+I and
/// Ctrl+U switch bold, italic and underline on the selection (or for the text typed next),
/// Ctrl+L, Ctrl+E and Ctrl+R align its paragraphs left, centred and right; each is one step
/// of undo.
class TfrmAbout : public QMainWindow {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    [[nodiscard]] QTextEdit* txtAbout() const { return m_txtAbout; }

    /// Where the document is read and saved; at first about.rtf in the working directory,
    /// as the program keeps it when it runs from its build folder.
    TFileLocations Files;

    /// Asks whether to save the changed document before the window closes: Save, Discard or
    /// Cancel. Tests replace the message box.
    std::function<QMessageBox::StandardButton()> AskSaveChanges;

public slots:
    /// Loads about.rtf into txtAbout, replacing the whole content; while there is none
    /// (Files.AboutFileToRead), the shipped document. Throws EFileError "Cannot open file
    /// about.rtf" when the file is there but unreadable, before txtAbout is touched.
    void FormShow();
    /// Writes the whole content of txtAbout to about.rtf, replacing the file at once or
    /// not at all, and marks it unchanged. Throws EFileError "Unable to write to about.rtf:
    /// REASON" when it cannot; the document then stays changed.
    void Save1Click();
    /// Hides the window, as its close box does (CloseQuery); its content stays until the
    /// next showing loads the file again.
    void Exit1Click();

protected:
    /// Runs FormShow whenever the window becomes visible, but not when the window system
    /// shows it again (un-minimising), so a document being edited is not replaced.
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Takes the formatting keys pressed in txtAbout.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Whether the window may close: yes when the document has no unsaved changes, else as
    /// the user answers AskSaveChanges (Save saves first and throws when that fails).
    [[nodiscard]] bool CloseQuery();
    void FitOuterSize();
    [[nodiscard]] bool FormattingKey(const QKeyEvent& key);
    /// Switches a character property on the selection: off when all of the selection has
    /// it, otherwise on for all of it.
    void ToggleCharFormat(bool (*has)(const QTextCharFormat&), const QTextCharFormat& on,
                          const QTextCharFormat& off);
    [[nodiscard]] bool SelectionHas(bool (*has)(const QTextCharFormat&)) const;

    QTextEdit* m_txtAbout = nullptr;
    QMenu* m_file1 = nullptr;
    QAction* m_save1 = nullptr;
    QAction* m_exit1 = nullptr;
    bool m_outerSizeFitted = false;
};

}  // namespace boids
