/*
 * Stops exceptions at event delivery: notify wraps it and passes the error text to ShowError, so
 * the event loop goes on, also when ProcessMessages dispatches events in the middle of engine
 * work.
 */
#include "shell/boidsapplication.h"

#include <exception>
#include <new>

#include "platform/programinfo.h"
#include "shell/errordisplay.h"

namespace boids {

QIcon ProgramIcon() {
    return QIcon::fromTheme(QLatin1String(DesktopId),
                            QIcon(QStringLiteral(":/icons/window-icon.png")));
}

TBoidsApplication::TBoidsApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setWindowIcon(ProgramIcon());
}

bool TBoidsApplication::notify(QObject* receiver, QEvent* event) {
    // std::bad_alloc derives from std::exception, so its handler has to come first or its own
    // message would never appear.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Not enough memory to finish this action"));
    } catch (const std::exception& error) {
        ShowError(QString::fromStdString(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
    return false;
}

void TQtMessageProcessing::ProcessMessages() {
    QCoreApplication::processEvents();
}

}  // namespace boids
