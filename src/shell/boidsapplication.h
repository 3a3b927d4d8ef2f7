#pragma once

#include <QApplication>
#include <QIcon>

#include "platform/application.h"

namespace boids {

/// The application object. An error that escapes any event handler, also one that runs
/// nested inside the simulation's run loop, ends that handler and is shown in a message
/// box; the program goes on. A failed allocation is shown as "Not enough memory to finish
/// this action".
/// The program's icon from the icon theme (the installed one under the desktop id), or the
/// icon built into the program where the theme has none.
[[nodiscard]] QIcon ProgramIcon();

/// The application object also gives every window the program's icon.
class TBoidsApplication : public QApplication {
    Q_OBJECT

public:
    TBoidsApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

/// What the engine calls in the middle of every step: dispatch every pending event and
/// return as soon as none is left.
class TQtMessageProcessing final : public TApplication {
public:
    void ProcessMessages() override;
};

}  // namespace boids
