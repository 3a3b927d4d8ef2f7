// The cost of recording to the window's rate: the real main window, on the display the
// environment names (Xvfb for the README's figures), runs a flock without a limit on its
// rate and records it to an MP4 (File, Record video... "as shown", at FPS frames a second)
// and stops, in turn, in one run, so that a change in the machine's load hits both alike.
//
//     windowrecord BOIDS ROUNDS [FPS]     (FPS: default 30)
//
// After the flock has its size, each round keeps the window unrecorded for three timer
// ticks, then recording for three; the first tick of each phase may hold moves of the
// other, so only the last two of each are printed, one line each ("plain LABEL" or
// "recording LABEL FRAMES", LABEL the rate label's boid moves per second, FRAMES those the
// recording has written). Then the median of each state and their ratio.

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"

namespace {

double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: windowrecord BOIDS ROUNDS [FPS]\n");
        return 2;
    }
    const QString boids = QString::fromLocal8Bit(argv[1]);
    const int rounds = std::atoi(argv[2]);
    const int fps = argc == 4 ? std::atoi(argv[3]) : 30;
    constexpr int PhaseTicks = 3;

    QTemporaryDir folder;
    boids::TfrmBoids window;
    window.PresetsFile = folder.filePath(QStringLiteral("boids.ini"));
    window.Component<QSpinBox>("txtStepLimit").setValue(0);  // no limit: what the machine gives
    window.show();

    std::vector<double> plain;
    std::vector<double> recording;
    int tick = -3;  // ticks since the flock got its size, after two to settle
    QObject::connect(&window.Component<QTimer>("tmrBoidCount"), &QTimer::timeout, &window, [&] {
        if (!window.Running) {
            return;
        }
        if (tick == -3) {
            window.Component<QLineEdit>("txtNumberOfBoids").setText(boids);
            window.cmdAdjustBoidCountClick();
        }
        if (tick >= 0 && tick % PhaseTicks != 0) {
            const double label = window.Component<QLabel>("lblBoidsPerSecond").text().toDouble();
            if (window.Recording()) {
                recording.push_back(label);
                std::printf("recording %.0f %lld\n", label,
                            static_cast<long long>(window.RecordedFrames()));
            } else {
                plain.push_back(label);
                std::printf("plain %.0f\n", label);
            }
            std::fflush(stdout);
        }
        if (tick == 2 * PhaseTicks * rounds - 1) {
            window.StopRecording();
            const double off = Median(plain);
            const double on = Median(recording);
            std::printf("median plain %.0f, recording %.0f, recording / plain %.3f\n", off, on,
                        off > 0 ? on / off : 0.0);
            std::fflush(stdout);
            window.ExitProcess(0);
        }
        ++tick;
        if (tick >= 0 && tick % PhaseTicks == 0) {
            if (window.Recording()) {
                window.StopRecording();
            } else {
                window.StartRecording(
                    {folder.filePath(QStringLiteral("rate%1.mp4").arg(tick)), fps, 0});
            }
        }
    });
    return QApplication::exec();
}
