#include <QAction>
#include <QCheckBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/conversions.h"
#include "shell/speedscale.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmboids_layout.h"

// Beyond the designed window, for watching and replaying a run: the "Speed" slider tied to
// the "Steps/s" box, the "Stop after" box, the seed of a run (Run, Seed... and Run, Reset),
// the values beside the track bars' captions and Flock, Reset settings.

namespace boids {

using layout::CreateLabel;
using layout::Place;
using layout::Text;

void TfrmBoids::CreateSpeedControls() {
    // Under "Steps/s", which it sets and follows.
    CreateLabel(Panel1, "lblSpeed", QStringLiteral("Speed"), 456, 32, 44, 18);
    sldSpeed = Place(new QSlider(Qt::Horizontal, Panel1), "sldSpeed", 504, 30, 72, 21);
    sldSpeed->setRange(0, SpeedNoLimitPosition);
    sldSpeed->setSingleStep(SpeedPositionsPerDecade / 10);
    sldSpeed->setPageStep(SpeedPositionsPerDecade / 2);
    sldSpeed->setValue(SpeedPositionOf(txtStepLimit->value()));
    sldSpeed->setToolTip(QStringLiteral("Steps per second, from 1 to no limit at the right end"));
    // Either sets the other; the box's number stands as typed, the slider takes the nearest
    // position.
    connect(sldSpeed, &QSlider::valueChanged, this, [this](int position) {
        const QSignalBlocker quiet(txtStepLimit);
        txtStepLimit->setValue(StepsPerSecondAt(position));
    });
    connect(txtStepLimit, &QSpinBox::valueChanged, this, [this](int steps) {
        const QSignalBlocker quiet(sldSpeed);
        sldSpeed->setValue(SpeedPositionOf(steps));
    });

    CreateLabel(Panel1, "lblStopAfter", QStringLiteral("Stop after"), 584, 8, 76, 18);
    txtStopAfter = Place(new QLineEdit(Panel1), "txtStopAfter", 584, 29, 44, 21);
    txtStopAfter->setValidator(new QIntValidator(1, 2147483647, txtStopAfter));
    txtStopAfter->setToolTip(
        QStringLiteral("The run stops by itself after this many steps; empty for never"));
    CreateLabel(Panel1, "lblStopAfterSteps", QStringLiteral("steps"), 631, 31, 32, 18);
    connect(txtStopAfter, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool number = false;
        const int steps = text.toInt(&number);
        m_stopAfter = number && steps > 0 ? steps : 0;
    });
}

void TfrmBoids::CreateFlockMenu() {
    QMenu* flock = menuBar()->addMenu(QStringLiteral("F&lock"));
    flock->setObjectName(QStringLiteral("Flock1"));
    QAction* reset = flock->addAction(QStringLiteral("&Reset settings"));
    reset->setObjectName(QStringLiteral("Resetsettings1"));
    connect(reset, &QAction::triggered, this, &TfrmBoids::Resetsettings1Click);
}

void TfrmBoids::AddSeedItems(QMenu* run) {
    run->addSeparator();
    Reset1 = run->addAction(QStringLiteral("&Reset"));
    Reset1->setObjectName(QStringLiteral("Reset1"));
    connect(Reset1, &QAction::triggered, this, &TfrmBoids::Reset1Click);
    QAction* seed = run->addAction(QStringLiteral("S&eed..."));
    seed->setObjectName(QStringLiteral("Seed1"));
    connect(seed, &QAction::triggered, this, &TfrmBoids::Seed1Click);
}

void TfrmBoids::ShowTrackBarValue(std::size_t index) {
    if (index >= m_valueLabels.size()) {
        return;  // the labels are made after the bars
    }
    const TTrackBar& entry = m_trackBars[index];
    m_valueLabels[index]->setText(Text(entry.Info->ValueText(entry.Bar->value())));
}

void TfrmBoids::Resetsettings1Click() {
    for (const TTrackBar& entry : m_trackBars) {
        const QSignalBlocker quiet(entry.Bar);
        entry.Bar->setValue(entry.Info->Start);
    }
    ApplyAllTrackBars();  // the engine, if any, and the values beside the captions
}

namespace {

/// The seed `text` names: a whole number from 0 to 2^64 - 1, or "random" (any letter case)
/// for one drawn from the system's entropy, never from the flock's generator.
std::uint64_t SeedFrom(const QString& text) {
    const QString seed = text.trimmed();
    if (seed.compare(QStringLiteral("random"), Qt::CaseInsensitive) == 0) {
        std::random_device entropy;
        return (std::uint64_t{entropy()} << 32U) | std::uint64_t{entropy()};
    }
    bool number = false;
    const qulonglong value = seed.toULongLong(&number);
    static const QRegularExpression Digits(QStringLiteral("^[0-9]+$"));
    if (!number || !Digits.match(seed).hasMatch()) {
        throw std::runtime_error(FormatMessage(
            "'%s' is not a seed: give a whole number from 0 to 18446744073709551615, or random",
            QuotedValue(text.toStdString())));
    }
    return value;
}

}  // namespace

void TfrmBoids::Seed1Click() {
    const QString text = AskSeed();
    if (text.isNull()) {
        return;
    }
    m_nextSeed = SeedFrom(text);
    UpdateStatus();
}

void TfrmBoids::Reset1Click() {
    const std::optional<std::uint64_t> seed = m_nextSeed ? m_nextSeed : m_runSeed;
    if (!seed) {
        return;  // the run went on from the runs before: there is no seed to start from
    }
    m_nextSeed = seed;
    if (Running) {
        cmdStopClick();  // the start waits until the stopping run has ended
    }
    cmdStartClick();
}

void TfrmBoids::SeedTheRun() {
    if (m_nextSeed) {
        Flock.Random().Reset(*m_nextSeed);
        m_freshSeed = m_nextSeed;
        m_nextSeed.reset();
        m_cursorBoidsSinceSeed = 0;
        CreateCursorBoid();  // drawn first, as the runner's flock draws it
    }
    m_runSeed = m_cursorBoidsSinceSeed == 1 ? m_freshSeed : std::nullopt;
    m_freshSeed.reset();  // the engine draws next
}

}  // namespace boids
