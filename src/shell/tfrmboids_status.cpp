#include <QAction>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "shell/tfrmboids.h"
#include "shell/timage.h"

// Beyond the designed window: the status bar (the run's state, its step, the steps and
// frames per second, its seed and the flock size) and the commands enabled only when they
// can act.

namespace boids {

namespace {

constexpr int StatusRefreshMs = 200;
constexpr int SectionHeight = 16;

}  // namespace

void TfrmBoids::CreateStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(StatusBarHeight);
    // Each section has a fixed size, wide enough for its longest text: a new text then
    // repaints the label alone, where a label that fits its text would lay out the status
    // bar and the window again five times a second, which costs the unlimited run loop.
    const auto section = [bar](const char* name, int width, const QString& tip) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString::fromLatin1(name));
        label->setFixedSize(width, SectionHeight);
        label->setToolTip(tip);
        bar->addWidget(label);
        return label;
    };
    lblRunState = section("lblRunState", 56, QStringLiteral("Running, Paused or Stopped"));
    lblStep = section("lblStep", 96, QStringLiteral("Steps the current (or last) run has taken"));
    lblRates = section("lblRates", 170,
                       QStringLiteral("Simulation steps and frames drawn in the "
                                      "last second"));
    lblSeed = section("lblSeed", 236,
                      QStringLiteral("The seed the run started from (Run, Seed... "
                                     "sets the next one; none: the run went on "
                                     "from the runs before)"));
    lblFlockSize = section("lblFlockSize", 72, QStringLiteral("Boids in the flock"));

    // The drawing area's paintings are the frames shown.
    Image1->installEventFilter(this);
    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(StatusRefreshMs);
    connect(tmrStatus, &QTimer::timeout, this, &TfrmBoids::UpdateStatus);
    tmrStatus->start();
    UpdateStatus();
}

void TfrmBoids::CountRates() {
    // As the rate label: a paused run shows no rate, also when single steps moved it.
    m_stepRate = m_paused ? 0 : m_step - m_stepsAtTick;
    m_frameRate = m_framesShown - m_framesAtTick;
    m_stepsAtTick = m_step;
    m_framesAtTick = m_framesShown;
    UpdateStatus();
}

void TfrmBoids::UpdateStatus() {
    const bool paused = Running && m_paused;
    lblRunState->setText(!Running
                             ? QStringLiteral("Stopped")
                             : (paused ? QStringLiteral("Paused") : QStringLiteral("Running")));
    lblStep->setText(QStringLiteral("Step %1").arg(m_step));
    lblRates->setText(QStringLiteral("%1 steps/s, %2 frames/s").arg(m_stepRate).arg(m_frameRate));
    if (!Engine) {
        if (Recording()) {
            FinishRecording();  // a recording ends with its run, and shows the status again
            return;
        }
        m_drawnStep = 0;  // the next run's first step is still to come
    }
    CatchUpColours(true);
    // While recording, the seed's section shows the mark and the time instead.
    const bool recording = ShowRecording();
    if (!recording && m_nextSeed) {
        lblSeed->setText(QStringLiteral("Next start: seed %1").arg(*m_nextSeed));
    } else if (!recording && m_runSeed) {
        lblSeed->setText(QStringLiteral("Seed %1").arg(*m_runSeed));
    } else if (!recording) {
        lblSeed->setText(QStringLiteral("Seed: none"));
    }
    lblFlockSize->setText(Engine ? QStringLiteral("%1 boids").arg(Engine->MovableList.Count())
                                 : QStringLiteral("No flock"));

    // Start acts only while no run is under way (a stopping one may still be finishing),
    // Stop only during one, Reset when there is a seed to start from.
    Startboids1->setEnabled(!Running);
    Stopboids1->setEnabled(Running);
    Recordvideo1->setEnabled(Running || Recording());
    Reset1->setEnabled(m_nextSeed.has_value() || m_runSeed.has_value());
}

}  // namespace boids
