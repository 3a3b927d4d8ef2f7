// The window's rate label with a given number of step threads: the real main window, on the
// display the environment names (Xvfb for the figures in the README), runs its first flock
// from a preset and prints the label's readings, one a second.
//
//     windowrate THREADS BOIDS READINGS
//
// The first reading (the start) is left out.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: windowrate THREADS BOIDS READINGS\n");
        return 2;
    }
    const int threads = std::atoi(argv[1]);
    const int boids = std::atoi(argv[2]);
    const int readings = std::atoi(argv[3]);
    boids::TBoidsApplication application(argc, argv);
    QTemporaryDir folder;
    const QString presets = QDir(folder.path()).filePath(QStringLiteral("boids.ini"));
    QFile file(presets);
    if (!file.open(QIODevice::WriteOnly)) {
        return 1;
    }
    file.write(
        QStringLiteral("[Rate]\r\nboidcount=%1\r\nobstacle count=0\r\n").arg(boids).toLatin1());
    file.close();

    boids::TfrmBoids window;
    window.PresetsFile = presets;
    window.StepThreads = threads;
    window.Component<QSpinBox>("txtStepLimit")
        .setValue(0);  // no limit: the rate is what the machine gives
    window.show();
    int seen = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        // Runs inside the run loop's message processing, like every handler.
        if (seen > 0) {
            std::printf("%s\n", qPrintable(window.Component<QLabel>("lblBoidsPerSecond").text()));
            std::fflush(stdout);
        }
        if (++seen > readings) {
            std::_Exit(0);
        }
    });
    QTimer::singleShot(2500, [&] { reader.start(1000); });
    return QApplication::exec();
}
