/*
 * Sends error texts to one replaceable display; while that is empty, as at the start, ShowError
 * opens a modal message box.
 */
#include "shell/errordisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace boids {

namespace {

TErrorDisplay& CurrentDisplay() {
    static TErrorDisplay display;
    return display;
}

}  // namespace

void ShowError(const QString& message) {
    if (const auto& display = CurrentDisplay()) {
        display(message);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), message);
}

TErrorDisplay SetErrorDisplay(TErrorDisplay display) {
    // The old display is moved out, so a caller can put it back later.
    return std::exchange(CurrentDisplay(), std::move(display));
}

}  // namespace boids
