// The window's controls for watching and replaying a run, driven as a user drives them:
// the Speed slider, the values on the track bars, seeds, Reset and Stop after, the status
// bar, the commands' enabled states and keys, and the questions before a preset is lost.

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/flockmeasures.h"
#include "engine/trackbars.h"
#include "headless/flockrun.h"
#include "platform/inifile.h"
#include "runscript.h"
#include "shell/boidsapplication.h"
#include "shell/speedscale.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmstatistics.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::test::Later;
using boids::test::TControls;

namespace {

QStringList& g_errors = boids::test::ShownErrors();

// What a run of the window left: its last frame and the measures after its last step.
struct TRunResult {
    std::vector<boids::TColor> Frame;
    std::string Measures;  // the series row of the last step
};

std::string SeriesRow(std::int64_t step, const boids::TFlockMeasures& measures) {
    std::string row;
    boids::AppendSeriesRow(row, step, measures);
    return row;
}

}  // namespace

class TestWatchWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmBoids> m_window;
    std::optional<TControls> m_ui;
    std::unique_ptr<QTemporaryDir> m_folder;
    QStringList m_questions;  // asked by the window, answered with m_answer
    bool m_answer = true;
    QString m_seedAnswer;  // what the seed dialog gets

    TfrmBoids& Window() { return *m_window; }
    const TControls& Ui() const { return *m_ui; }
    template <typename T>
    T& Part(const char* name) {
        return Window().Component<T>(name);
    }
    QString IniPath() const { return m_folder->filePath(QStringLiteral("boids.ini")); }
    QString Status(const char* section) { return Part<QLabel>(section).text(); }

    void NewWindow() {
        m_window = std::make_unique<TfrmBoids>();
        m_ui.emplace(*m_window);
        m_ui->tmrBoidCount->stop();
        m_window->ExitProcess = [](int) {};
        m_window->PresetsFile = IniPath();
        m_window->AskQuestion = [this](const QString& question) {
            m_questions << question;
            return m_answer;
        };
        m_window->AskSeed = [this] { return m_seedAnswer; };
        m_window->show();
    }

    // Chooses `command`, which starts a run, and waits until that run has stopped by itself.
    void RunUntilItStops(QAction& command, TRunResult& result) {
        // Every step sampled: a clock that moves a second at each reading, from the next
        // run on.
        auto fake = std::make_shared<std::int64_t>(0);
        Window().Statistics().Sampler.SetClock([fake] { return *fake += 1'000'000'000; });
        command.trigger();
        QTRY_VERIFY_WITH_TIMEOUT(*fake > 0 && !Window().Running && !Window().Engine, 20000);
        const auto& samples = Window().Statistics().Sampler.Samples();
        QVERIFY(!samples.empty());
        result = {Ui().Image1->Bitmap().Pixels(),
                  SeriesRow(samples.back().Step, samples.back().Measures)};
    }

    // The runner's flock from `seed` after `steps` steps, as boids-headless --seed runs it.
    static TRunResult RunnerFlock(std::uint64_t seed, std::int64_t steps) {
        boids::TFlockSetup setup;
        setup.Count = 25;
        setup.Seed = seed;
        std::string last;
        boids::TFlockMeter meter;
        const boids::TFlockOutcome outcome =
            boids::RunFlock(setup, steps, [&](std::int64_t step, const boids::TMovableEngine& e) {
                if (step == steps) {
                    last = SeriesRow(step, meter.Measure(e));
                }
            });
        return {outcome.Frame.Pixels(), last};
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        g_errors.clear();
        m_questions.clear();
        m_answer = true;
        m_seedAnswer.clear();
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        m_folder.reset();
    }

    // Every slider position reads as a number of steps whose own position reads the same,
    // from 1 step per second at the left end to no limit at the right.
    void speedScale() {
        QCOMPARE(boids::StepsPerSecondAt(0), 1);
        QCOMPARE(boids::StepsPerSecondAt(boids::SpeedNoLimitPosition), 0);
        QCOMPARE(boids::SpeedPositionOf(0), boids::SpeedNoLimitPosition);
        QCOMPARE(boids::StepsPerSecondAt(boids::SpeedNoLimitPosition - 1), boids::MaxSpeedSteps);
        QCOMPARE(boids::StepsPerSecondAt(boids::SpeedPositionOf(60)), 60);
        int previous = 0;
        for (int position = 0; position < boids::SpeedNoLimitPosition; ++position) {
            const int steps = boids::StepsPerSecondAt(position);
            QVERIFY2(steps >= previous && steps >= 1, qPrintable(QString::number(position)));
            QCOMPARE(boids::StepsPerSecondAt(boids::SpeedPositionOf(steps)), steps);
            previous = steps;
        }
        QCOMPARE(boids::SpeedPositionOf(boids::MaxSpeedSteps), boids::SpeedNoLimitPosition - 1);
    }

    // The slider starts at 60 steps per second and is tied both ways to "Steps/s": the box
    // keeps the number typed, the slider takes the nearest position.
    void speedSliderAndStepsBox() {
        auto& slider = Part<QSlider>("sldSpeed");
        QCOMPARE(Ui().txtStepLimit->value(), 60);
        QCOMPARE(boids::StepsPerSecondAt(slider.value()), 60);
        Ui().txtStepLimit->setValue(333);
        QCOMPARE(slider.value(), boids::SpeedPositionOf(333));
        QCOMPARE(Ui().txtStepLimit->value(), 333);
        slider.setFocus();
        QTest::keyClick(&slider, Qt::Key_End);
        QCOMPARE(Ui().txtStepLimit->value(), 0);
        QCOMPARE(Ui().txtStepLimit->text(), QStringLiteral("no limit"));
        QTest::keyClick(&slider, Qt::Key_Home);
        QCOMPARE(Ui().txtStepLimit->value(), 1);
        QTest::keyClick(&slider, Qt::Key_PageUp);  // half a decade
        QCOMPARE(Ui().txtStepLimit->value(), 3);
        // In the bottom panel, beside the box, without moving the designed controls.
        QCOMPARE(slider.parentWidget(), Ui().Panel1);
    }

    // Each bar's setting and unit stand beside its caption, after a move by the user and a
    // load by the program alike, and caption and value fit their row together at the ends
    // of every bar.
    void valuesBesideTheCaptions_data() {
        QTest::addColumn<QString>("bar");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("moved");
        QTest::newRow("Maximum speed") << "tbMaxSpeed"
                                       << "lblMaxSpeedValue" << 30 << "15.0 px/step";
        QTest::newRow("Acceleration") << "tbSpeedChange"
                                      << "lblSpeedChangeValue" << 50 << "0.50 /step";
        QTest::newRow("Sensor Range") << "tbSensorRange"
                                      << "lblSensorRangeValue" << 150 << "150 px";
        QTest::newRow("Try to stay in center") << "tbStayInCenter"
                                               << "lblStayInCenterValue" << 150 << "15.0 px";
        QTest::newRow("Too close for comfort") << "tbTooClose"
                                               << "lblTooCloseValue" << 0 << "0 px";
        QTest::newRow("Turn rate") << "tbTurnRate"
                                   << "lblTurnRateValue" << 7 << "0.07 rad/step";
        QTest::newRow("Line length") << "tbLineLength"
                                     << "lblLineLengthValue" << 10 << "10 px";
    }

    void valuesBesideTheCaptions() {
        QFETCH(QString, bar);
        QFETCH(QString, value);
        QFETCH(int, position);
        QFETCH(QString, moved);
        auto& slider = Part<QSlider>(bar.toLatin1().constData());
        auto& label = Part<QLabel>(value.toLatin1().constData());
        const boids::TTrackBarInfo* info = nullptr;
        for (const auto& entry : boids::TrackBars()) {
            if (QString::fromLatin1(entry.Name.data(), static_cast<int>(entry.Name.size())) ==
                bar) {
                info = &entry;
            }
        }
        QVERIFY(info != nullptr);
        QCOMPARE(label.text(), QString::fromStdString(info->ValueText(info->Start)));
        auto& caption = Part<QLabel>(std::string(info->Place.Label).c_str());
        QCOMPARE(label.y(), caption.y());
        for (const int end : {info->Min, info->Max}) {
            const int width = QFontMetrics(caption.font()).horizontalAdvance(caption.text()) +
                              QFontMetrics(label.font())
                                  .horizontalAdvance(QString::fromStdString(info->ValueText(end)));
            QVERIFY2(width < label.width(), qPrintable(QString::number(width)));
        }
        QVERIFY(Ui().Panel2->rect().contains(label.geometry()));

        slider.setFocus();
        QTest::keyClick(&slider, position == info->Min ? Qt::Key_Home : Qt::Key_End);
        if (position != info->Min && position != info->Max) {
            slider.setValue(position);
        }
        QCOMPARE(label.text(), moved);
        // A preset sets the bars without their change events: the values follow.
        boids::TIniFile(IniPath().toStdString()).WriteInteger("P", bar.toStdString(), info->Start);
        Ui().cboBoidStyles->setEditText(QStringLiteral("P"));
        Window().LoadPreset();
        QCOMPARE(label.text(), QString::fromStdString(info->ValueText(info->Start)));
    }

    // Flock, Reset settings puts every bar at its start position, during a run into the
    // engine and every boid too, and the values with them.
    void resetSettings() {
        bool checked = false;
        Later(Window(), 0, [&] {
            for (QSlider* bar : {Ui().tbMaxSpeed, Ui().tbTurnRate, Ui().tbTooClose,
                                 Ui().tbStayInCenter, Ui().tbLineLength}) {
                bar->setFocus();
                QTest::keyClick(bar, Qt::Key_End);
            }
            auto& engine = *Window().Engine;
            QCOMPARE(engine.MaxSpeed, 15.0);
            Part<QAction>("Resetsettings1").trigger();
            const auto start = boids::StartTrackBarPositions();
            for (std::size_t i = 0; i < boids::TrackBarCount; ++i) {
                const auto& info = boids::TrackBars()[i];
                QCOMPARE(Part<QSlider>(std::string(info.Name).c_str()).value(), start[i]);
            }
            QCOMPARE(engine.MaxSpeed, 6.0);
            QCOMPARE(engine.TurnRate, 0.05);
            QCOMPARE(engine.TooCloseInner, 17.0);
            QCOMPARE(engine.StayInCenter, 0.0);
            QCOMPARE(engine.MovableList[3]->MaxSpeed, 6.0);
            QCOMPARE(Part<QLabel>("lblMaxSpeedValue").text(), QStringLiteral("6.0 px/step"));
            checked = true;
            Window().cmdStopClick();
        });
        Window().RunBoids();
        QVERIFY(checked);
    }

    // A run from a seed stops by itself after "Stop after" steps; Reset gives the same
    // frame and measures again, and both are the runner's flock from that seed.
    void seedReplaysTheRunnersFlock() {
        constexpr std::int64_t Steps = 150;
        Ui().txtStepLimit->setValue(0);
        Part<QLineEdit>("txtStopAfter").setText(QString::number(Steps));
        m_seedAnswer = QStringLiteral(" 12345 ");
        Part<QAction>("Seed1").trigger();
        QCOMPARE(Status("lblSeed"), QStringLiteral("Next start: seed 12345"));
        TRunResult first;
        RunUntilItStops(Part<QAction>("Startboids1"), first);
        QCOMPARE(Window().Statistics().Sampler.Step(), Steps);
        QCOMPARE(Status("lblStep"), QStringLiteral("Step 150"));
        QCOMPARE(Status("lblSeed"), QStringLiteral("Seed 12345"));
        QCOMPARE(Status("lblRunState"), QStringLiteral("Stopped"));

        TRunResult again;
        RunUntilItStops(Part<QAction>("Reset1"), again);
        QCOMPARE(Window().Statistics().Sampler.Step(), Steps);
        QVERIFY(first.Frame == again.Frame);
        QCOMPARE(again.Measures, first.Measures);

        const TRunResult runner = RunnerFlock(12345, Steps);
        QVERIFY(!runner.Measures.empty());
        QCOMPARE(first.Measures, runner.Measures);
        QVERIFY(first.Frame == runner.Frame);
        QVERIFY(g_errors.isEmpty());
    }

    // The program's first run is the runner's flock from its fixed seed, and says so; a
    // later start goes on drawing from the same generator, as designed, and has no seed.
    void unseededRunsAsDesigned() {
        Ui().txtStepLimit->setValue(0);
        Part<QLineEdit>("txtStopAfter").setText(QStringLiteral("40"));
        QCOMPARE(Status("lblRunState"), QStringLiteral("Stopped"));
        TRunResult first;
        RunUntilItStops(Part<QAction>("Startboids1"), first);
        QCOMPARE(Status("lblSeed"), QStringLiteral("Seed %1").arg(boids::TRandom::DefaultSeed));
        const TRunResult runner = RunnerFlock(boids::TRandom::DefaultSeed, 40);
        QCOMPARE(first.Measures, runner.Measures);
        QVERIFY(first.Frame == runner.Frame);
        QVERIFY(Part<QAction>("Reset1").isEnabled());

        TRunResult second;
        RunUntilItStops(Part<QAction>("Startboids1"), second);
        QVERIFY(second.Frame != first.Frame);
        QCOMPARE(Status("lblSeed"), QStringLiteral("Seed: none"));
        QVERIFY(!Part<QAction>("Reset1").isEnabled());
        // Reset1 without a seed does nothing.
        Window().Reset1Click();
        QCoreApplication::processEvents();
        QVERIFY(!Window().Running);
    }

    void seedDialogAnswers_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::newRow("largest") << "18446744073709551615"
                                 << "";
        QTest::newRow("random") << "Random"
                                << "";
        QTest::newRow("too large")
            << "18446744073709551616"
            << "'18446744073709551616' is not a seed: give a whole number from 0 to "
               "18446744073709551615, or random";
        QTest::newRow("negative") << "-1"
                                  << "'-1' is not a seed: give a whole number from 0 to "
                                     "18446744073709551615, or random";
        QTest::newRow("not a number") << "12x"
                                      << "'12x' is not a seed: give a whole number from 0 to "
                                         "18446744073709551615, or random";
    }

    void seedDialogAnswers() {
        QFETCH(QString, answer);
        QFETCH(QString, error);
        m_seedAnswer = answer;
        const QString before = Status("lblSeed");
        QTimer::singleShot(0, &Part<QAction>("Seed1"), &QAction::trigger);  // as the menu does
        QTRY_VERIFY(Status("lblSeed") != before || !g_errors.isEmpty());
        if (error.isEmpty()) {
            QVERIFY(g_errors.isEmpty());
            QVERIFY(Status("lblSeed").startsWith(QStringLiteral("Next start: seed ")));
            if (answer != QStringLiteral("Random")) {
                QCOMPARE(Status("lblSeed"), QStringLiteral("Next start: seed ") + answer);
            }
        } else {
            QCOMPARE(g_errors, QStringList{error});
            QCOMPARE(Status("lblSeed"), before);  // nothing pending
        }
        // "random" draws another seed each time, and not from the flock's generator.
        if (answer == QStringLiteral("Random")) {
            boids::TRandom untouched = Window().Flock.Random();
            const QString drawn = Status("lblSeed");
            Window().Seed1Click();
            QVERIFY(Status("lblSeed") != drawn);
            QCOMPARE(Window().Flock.Random().NextRaw(), untouched.NextRaw());
        }
        // Cancelled: nothing changes.
        const QString shown = Status("lblSeed");
        m_seedAnswer = QString();
        Window().Seed1Click();
        QCOMPARE(Status("lblSeed"), shown);
    }

    // The status bar says whether the run is running, paused or stopped, its step, the
    // steps and frames of the last second (the steps those of the rate label) and the flock
    // size.
    void statusBarFollowsTheRun() {
        QCOMPARE(Window().statusBar()->height(), TfrmBoids::StatusBarHeight);
        QCOMPARE(Status("lblFlockSize"), QStringLiteral("No flock"));
        Ui().txtStepLimit->setValue(200);
        bool checked = false;
        Later(Window(), 0, [&] {
            Window().tmrBoidCountTimer();  // the count starts here
            Later(Window(), 500, [&] {
                Window().tmrBoidCountTimer();
                const int steps = Ui().lblBoidsPerSecond->text().toInt() / 25;
                QVERIFY(steps > 0);
                QVERIFY2(Status("lblRates").startsWith(QStringLiteral("%1 steps/s, ").arg(steps)),
                         qPrintable(Status("lblRates")));
                QVERIFY2(!Status("lblRates").endsWith(QStringLiteral(" 0 frames/s")),
                         qPrintable(Status("lblRates")));
                QCOMPARE(Status("lblRunState"), QStringLiteral("Running"));
                QCOMPARE(Status("lblFlockSize"), QStringLiteral("25 boids"));
                Ui().Pause1->trigger();
                Later(Window(), 300, [&] {
                    QCOMPARE(Status("lblRunState"), QStringLiteral("Paused"));
                    const std::int64_t step = Window().Statistics().Sampler.Step();
                    QCOMPARE(Status("lblStep"), QStringLiteral("Step %1").arg(step));
                    Window().tmrBoidCountTimer();
                    QVERIFY(Status("lblRates").startsWith(QStringLiteral("0 steps/s")));
                    checked = true;
                    Window().cmdStopClick();
                });
            });
        });
        Window().RunBoids();
        QVERIFY(checked);
        QCOMPARE(Status("lblRunState"), QStringLiteral("Stopped"));
        QCOMPARE(Status("lblFlockSize"), QStringLiteral("No flock"));
    }

    // Start and Stop are enabled only when they can act, and Ctrl+R and Ctrl+. choose them.
    void startAndStopWhenTheyCanAct() {
        auto& start = Part<QAction>("Startboids1");
        auto& stop = Part<QAction>("Stopboids1");
        QVERIFY(start.isEnabled());
        QVERIFY(!stop.isEnabled());
        Window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        bool checked = false;
        Later(Window(), 100, [&] {
            QVERIFY(Window().Running);
            QVERIFY(!start.isEnabled());
            QVERIFY(stop.isEnabled());
            checked = true;
            QTest::keyClick(&Window(), Qt::Key_Period, Qt::ControlModifier);
        });
        QTest::keyClick(&Window(), Qt::Key_R, Qt::ControlModifier);
        QTRY_VERIFY(checked && !Window().Running && !Window().Engine);
        QVERIFY(start.isEnabled());
        QVERIFY(!stop.isEnabled());
    }

    // Saving over a saved preset and erasing one ask first; erasing a name that is not
    // saved says so and asks nothing.
    void presetQuestions() {
        boids::TIniFile(IniPath().toStdString()).WriteInteger("Calm", "tbTurnRate", 9);
        NewWindow();
        const auto turnRate = [this] {
            return boids::TIniFile(IniPath().toStdString()).ReadInteger("Calm", "tbTurnRate", -1);
        };
        Ui().cboBoidStyles->setEditText(QStringLiteral("calm"));  // the same section
        m_answer = false;
        QTest::mouseClick(Ui().cmdSaveSettings, Qt::LeftButton);
        QCOMPARE(m_questions,
                 QStringList{"Replace the saved preset 'calm' with the settings on screen?"});
        QCOMPARE(turnRate(), 9);
        m_answer = true;
        QTest::mouseClick(Ui().cmdSaveSettings, Qt::LeftButton);
        QCOMPARE(turnRate(), 5);

        m_questions.clear();
        Ui().cboBoidStyles->setEditText(QStringLiteral("New"));
        QTest::mouseClick(Ui().cmdSaveSettings, Qt::LeftButton);
        QVERIFY(m_questions.isEmpty());
        QCOMPARE(Ui().cboBoidStyles->count(), 2);

        m_answer = false;
        Ui().cboBoidStyles->setCurrentIndex(0);
        emit Ui().cboBoidStyles->activated(0);
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);
        QCOMPARE(m_questions, QStringList{"Erase the saved preset 'Calm'?"});
        QCOMPARE(turnRate(), 5);
        QCOMPARE(Ui().cboBoidStyles->count(), 2);
        m_answer = true;
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);
        QCOMPARE(turnRate(), -1);
        QCOMPARE(Ui().cboBoidStyles->count(), 1);

        m_questions.clear();
        QVERIFY(g_errors.isEmpty());
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);  // "Calm" again: gone now
        QCOMPARE(g_errors, QStringList{"There is no saved preset 'Calm' to erase"});
        QVERIFY(m_questions.isEmpty());
    }
};

int main(int argc, char** argv) {
    boids::TBoidsApplication application(argc, argv);
    TestWatchWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmboids_watch_test.moc"
