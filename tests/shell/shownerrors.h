#pragma once

// The window tests gather the messages the program would show in a message box.

#include <QString>
#include <QStringList>

#include "shell/errordisplay.h"

namespace boids::test {

/// Every message shown since the test last cleared the list.
inline QStringList& ShownErrors() {
    static QStringList errors;
    return errors;
}

/// From now on, every message the program shows goes to ShownErrors(), not to a box.
inline void GatherShownErrors() {
    SetErrorDisplay([](const QString& message) { ShownErrors() << message; });
}

}  // namespace boids::test
