#pragma once

#include <QApplication>

#include "platform/application.h"

namespace boids {

/// The application object. An error that escapes any event handler, also one that runs
/// nested inside the simulation's run loop, ends that handler and is shown in a message
/// box; the program goes on. A failed allocation is shown as "Not enough memory to finish
/// this action".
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
