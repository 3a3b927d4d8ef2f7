// Reads the main window's rate label on a real display while the statistics window is
// closed and open in turn. Not a test: scripts/window-rate.sh runs it under Xvfb for the
// README's figures.
//
// Usage: window_rate BOIDS ROUNDS [THREADS]   (THREADS: the most the step uses; default all)
// After the flock has its size, each round keeps the statistics window closed for three
// timer ticks, then open for three; the first tick of each phase may hold moves of the
// other, so only the last two of each are printed, one line each:
//   closed|open LABEL MS
// LABEL is the rate label's text, MS the milliseconds of the last second that the GUI
// thread spent handling events of the statistics window (its refreshes and its painting).
// Closed and open readings come from the same run, a second apart, so that a change in the
// machine's load hits both alike.

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmstatistics.h"

namespace {

// Adds up the time spent in events whose receiver belongs to one window.
class TTimedApplication : public boids::TBoidsApplication {
public:
    using TBoidsApplication::TBoidsApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (Watched == nullptr || m_inside || !Belongs(receiver)) {
            return TBoidsApplication::notify(receiver, event);
        }
        m_inside = true;
        QElapsedTimer timer;
        timer.start();
        const bool result = TBoidsApplication::notify(receiver, event);
        Nanoseconds += timer.nsecsElapsed();
        m_inside = false;
        return result;
    }

    QWidget* Watched = nullptr;
    qint64 Nanoseconds = 0;

private:
    bool Belongs(QObject* object) const {
        for (; object != nullptr; object = object->parent()) {
            if (object->isWidgetType()) {
                return static_cast<QWidget*>(object)->window() == Watched;
            }
        }
        return false;
    }

    bool m_inside = false;
};

}  // namespace

int main(int argc, char** argv) {
    TTimedApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: window_rate BOIDS ROUNDS [THREADS]\n");
        return 2;
    }
    const QString boids = QString::fromLocal8Bit(argv[1]);
    const int rounds = std::atoi(argv[2]);
    constexpr int PhaseTicks = 3;

    QTemporaryDir folder;
    boids::TfrmBoids window;
    window.PresetsFile = folder.filePath(QStringLiteral("boids.ini"));
    if (argc == 4) {
        window.StepThreads = std::max(1, std::atoi(argv[3]));
    }
    window.Component<QSpinBox>("txtStepLimit")
        .setValue(0);  // no limit: the rate is what the machine gives
    application.Watched = &window.Statistics();
    window.show();

    int tick = -3;  // ticks since the flock got its size, after two to settle
    QObject::connect(&window.Component<QTimer>("tmrBoidCount"), &QTimer::timeout, &window, [&] {
        if (!window.Running) {
            return;
        }
        if (tick == -3) {
            window.Component<QLineEdit>("txtNumberOfBoids").setText(boids);
            window.cmdAdjustBoidCountClick();
        }
        if (tick >= 0) {
            const bool open = window.Statistics().isVisible();
            if (tick % PhaseTicks != 0) {
                std::printf(
                    "%s %s %.1f\n", open ? "open" : "closed",
                    window.Component<QLabel>("lblBoidsPerSecond").text().toLatin1().constData(),
                    static_cast<double>(application.Nanoseconds) * 1e-6);
                std::fflush(stdout);
            }
            if (tick == 2 * PhaseTicks * rounds - 1) {
                window.ExitProcess(0);
            }
        }
        application.Nanoseconds = 0;
        ++tick;
        if (tick >= 0 && tick % PhaseTicks == 0) {
            window.Component<QAction>("Statistics1")
                .trigger();  // open after a closed phase, close after an open
        }
    });
    return QApplication::exec();
}
