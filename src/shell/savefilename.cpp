/*
 * Completes the name of a file to save with the extension its dialog filter names. The dialog gets
 * that extension as its default suffix, and the chosen name then passes through
 * WithFilterExtension as well.
 */
#include "shell/savefilename.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace boids {

namespace {

QString FilterExtension(const QString& filter) {
    // The extension ends at white space, a semicolon or a closing parenthesis: "(*.jpg *.jpeg)"
    // gives "jpg". Without a match the result is empty, which leaves names unchanged.
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.([^\s;)]+))"));
    return pattern.match(filter).captured(1);
}

}  // namespace

QString WithFilterExtension(const QString& fileName, const QString& filter) {
    const QString extension = FilterExtension(filter);
    if (fileName.isEmpty() || extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty()) {
        return fileName;
    }
    return fileName + (fileName.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) +
           extension;
}

QString AskSaveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                        const QString& filter) {
    QFileDialog dialog(parent, caption, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(FilterExtension(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return WithFilterExtension(dialog.selectedFiles().first(), filter);
}

}  // namespace boids
