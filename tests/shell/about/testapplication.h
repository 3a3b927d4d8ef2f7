#pragma once

#include <QApplication>
#include <QStringList>
#include <exception>

namespace boids {

/// Stands in for the program's application object: an exception that escapes an event
/// handler is recorded here where the program would show it in a message box.
class TTestApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            Errors.append(QString::fromUtf8(error.what()));
            return false;
        }
    }

    [[nodiscard]] static TTestApplication& Instance() {
        return *static_cast<TTestApplication*>(QCoreApplication::instance());
    }

    QStringList Errors;  // messages of the exceptions caught, oldest first
};

}  // namespace boids
