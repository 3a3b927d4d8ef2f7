// The Run menu driven as a user drives it: pause, single step, resume and stop, and keys
// that belong to the text box that has the focus.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runscript.h"
#include "shell/about/tfrmabout.h"
#include "shell/boidsapplication.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmstatistics.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::test::RunScripted;
using boids::test::SortedPositions;
using boids::test::TControls;
using boids::test::TStepScript;

namespace {

// Runs each stage `DelayMs` after the previous one (the first after the call); a failed
// stage stops the run.
struct TStage {
    // Counted from the end of the previous stage's body, because the next timer is armed only
    // after that body has returned.
    int DelayMs;
    std::function<void()> Body;
};

// Walks the list by timers, not by a loop, so the run goes on between two stages. The list is
// shared because each timer's lambda outlives the call that armed it. Stage `i` is read without a
// check, so an empty list must not be passed.
void Chain(TfrmBoids& window, std::shared_ptr<std::vector<TStage>> stages, std::size_t i = 0) {
    // The window is the timer's context: if it goes first, the callback is dropped and the
    // captured reference is never used.
    QTimer::singleShot((*stages)[i].DelayMs, &window, [&window, stages, i] {
        (*stages)[i].Body();
        // A failed QVERIFY or QCOMPARE only returns from the stage's own lambda, so the failure
        // has to be looked up here. Without the stop the remaining stages would be skipped and the
        // run left going.
        if (QTest::currentTestFailed()) {
            window.cmdStopClick();
        } else if (i + 1 < stages->size()) {
            // After the last stage nothing more is armed and the run is not stopped, so the last
            // body has to end it or leave it able to go on.
            Chain(window, stages, i + 1);
        }
    });
}

// Lets callers pass a braced list; it moves into shared storage that lives until the last timer
// has fired.
void Chain(TfrmBoids& window, std::vector<TStage> stages) {
    Chain(window, std::make_shared<std::vector<TStage>>(std::move(stages)));
}

// std::count returns a signed number; the cast lets the result be compared with unsigned counts
// such as 0u.
std::size_t CountPixels(const boids::TBitmap& bitmap, boids::TColor color) {
    return static_cast<std::size_t>(
        std::count(bitmap.Pixels().begin(), bitmap.Pixels().end(), color));
}

// Processor time used by the program, not time passed; pauseHoldsTheFlock divides the two to tell
// waiting from spinning.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// The steady clock cannot be set back, so the difference of two readings is a true duration.
double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Qt Test calls init and cleanup around each test function and each data row, so no test sees the
// window of another. The checks are mostly made inside a run, from a step callback or from stages
// chained off it.
class TestRunMenu : public boids::test::TWindowTest {
    Q_OBJECT

private:
    // The number of the latest step the statistics have seen. It can still be read after the run,
    // when the engine is gone.
    std::int64_t Steps() { return Window().Statistics().Sampler.Step(); }

    // The positions after `steps` steps of a run from the fixed seed; `atStep` runs in the
    // middle of every step before.
    std::vector<std::pair<double, double>> PositionsAfter(
        std::int64_t steps, const std::function<void(std::int64_t)>& atStep) {
        // Stays empty if the run ends before step `steps` + 1, so a caller should check the size
        // before comparing two results.
        std::vector<std::pair<double, double>> result;
        TStepScript script(Window(), [&](std::int64_t step) {
            // For 40 steps the positions are taken in the callback of step 41, and `atStep` sees
            // the steps up to 40.
            if (step == steps + 1) {
                // Nothing has moved yet in this step: the positions are those after `steps`.
                result = SortedPositions(*Window().Engine);
                Window().cmdStopClick();
                return;
            }
            atStep(step);
        });
        RunScripted(Window(), script);
        return result;
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() { OpenWindow(true); }

    void cleanup() { CloseWindow(); }

    void menus() {
        QStringList titles;
        for (QAction* menu : Window().menuBar()->actions()) {
            titles << menu->text();
        }
        // The ampersands are part of the text: they mark the access keys and are compared too.
        QCOMPARE(titles, (QStringList{"&File", "&Obstacles", "F&lock", "&Run", "&View", "&Help"}));
        const struct {
            QAction* Action;
            const char* Caption;
            QKeySequence Shortcut;
            bool Checkable;
        } items[] = {{Ui().Pause1, "&Pause", QKeySequence(Qt::Key_P), true},
                     {Ui().Singlestep1, "Single &step", QKeySequence(Qt::Key_N), false},
                     {Ui().Statistics1, "&Statistics", QKeySequence(Qt::CTRL | Qt::Key_T), true}};
        for (const auto& item : items) {
            QCOMPARE(item.Action->text(), QString::fromLatin1(item.Caption));
            QCOMPARE(item.Action->shortcut(), item.Shortcut);
            QCOMPARE(item.Action->isCheckable(), item.Checkable);
            QVERIFY(!item.Action->isChecked());
        }
    }

    // While paused the run keeps its engine and boids, takes no steps, uses no CPU and still
    // answers the track bars, clicks and the rate timer.
    void pauseHoldsTheFlock() {
        // Kept only to compare addresses: a pause must not replace the engine.
        const boids::TBoidEngine* engine = nullptr;
        // Addresses in list order, so a replaced boid and a changed order both show.
        std::vector<const boids::TMovable*> boidsAtPause;
        std::vector<std::pair<double, double>> positions;
        std::vector<boids::TColor> frame;
        double cpuAtPause = 0;
        double wallAtPause = 0;
        // Set by the last stage. Without it the test would pass if the stages never ran.
        bool done = false;
        const auto snapshot = [&] {
            boidsAtPause.clear();
            for (int i = 0; i < Window().Engine->MovableList.Count(); ++i) {
                boidsAtPause.push_back(Window().Engine->MovableList[i]);
            }
        };
        TStepScript script(Window(), [&](std::int64_t step) {
            // The single step asked for later calls this again with step 11, which must not pause
            // a second time.
            if (step != 10) {
                return;
            }
            // Triggered in the middle of step 10: that step still finishes, and the run holds
            // before step 11.
            Ui().Pause1->trigger();
            Chain(Window(),
                  {{100,
                    [&] {
                        QCOMPARE(Steps(), 10);
                        engine = Window().Engine.get();
                        snapshot();
                        positions = SortedPositions(*engine);
                        frame = Ui().Image1->Bitmap().Pixels();
                        Window().tmrBoidCountTimer();  // starts the count of this second
                        // Both clocks are read last, so the copying above is not charged to the
                        // pause.
                        cpuAtPause = CpuSeconds();
                        wallAtPause = WallSeconds();
                    }},
                   {500,
                    [&] {
                        const double cpu = CpuSeconds() - cpuAtPause;
                        const double wall = WallSeconds() - wallAtPause;
                        // The limit is relative: over 500 ms about 0.125 s of CPU is allowed, and
                        // a stage that comes late allows more in proportion.
                        QVERIFY2(
                            cpu < 0.25 * wall,
                            qPrintable(QStringLiteral("%1 s of CPU in %2 s").arg(cpu).arg(wall)));
                        QCOMPARE(Window().Engine.get(), engine);
                        // Copied first, because the snapshot overwrites the list it is compared
                        // with.
                        const auto before = boidsAtPause;
                        snapshot();
                        QCOMPARE(boidsAtPause, before);
                        QCOMPARE(SortedPositions(*engine), positions);
                        QCOMPARE(Steps(), 10);
                        QVERIFY(Ui().Image1->Bitmap().Pixels() == frame);
                        // The previous stage's tick emptied the counter, so this reading covers
                        // the paused time alone.
                        Window().tmrBoidCountTimer();
                        QCOMPARE(Ui().lblBoidsPerSecond->text(), QStringLiteral("0"));

                        // The controls still act on the engine.
                        Ui().tbMaxSpeed->setFocus();
                        QTest::keyClick(Ui().tbMaxSpeed, Qt::Key_End);
                        // End takes the bar to 30, and the engine's speed is half the bar's value:
                        // 15.0.
                        QCOMPARE(Window().Engine->MaxSpeed, 15.0);
                        // The click handler takes no position; it uses the one left by the last
                        // mouse move.
                        Window().Image1MouseMove(300, 200);
                        Window().Image1Click();
                        QCOMPARE(Window().Engine->ObstacleList.Count(), 1);
                        // The drawing area keeps its frame until the next step draws.
                        QCOMPARE(CountPixels(Ui().Image1->Bitmap(), boids::clYellow), 0u);
                        Ui().Singlestep1->trigger();
                    }},
                   {100, [&] {
                        QCOMPARE(Steps(), 11);
                        // One step of 25 boids. The count has to be read before the tick below,
                        // which clears it.
                        QCOMPARE(Window().BoidMoveCount, 25);
                        // Still paused: the single step's moves do not make a rate.
                        Window().tmrBoidCountTimer();
                        QCOMPARE(Ui().lblBoidsPerSecond->text(), QStringLiteral("0"));
                        QVERIFY(SortedPositions(*engine) != positions);
                        // A disc of radius 20 covers about 1257 pixels, so 200 leaves ample room
                        // for boids drawn over it.
                        QVERIFY(CountPixels(Ui().Image1->Bitmap(), boids::clYellow) > 200);
                        QVERIFY(Ui().Pause1->isChecked());
                        done = true;
                        // The stop comes last because the engine the checks above read goes with
                        // the run.
                        Window().cmdStopClick();
                    }}});
        });
        RunScripted(Window(), script);
        QVERIFY(done);
        QVERIFY(!Window().Engine);
    }

    // Pausing, stepping by hand and resuming gives the flock a run that never paused has
    // after the same number of steps.
    void singleStepsAndResumeKeepTheFlock() {
        const auto straight = PositionsAfter(40, [](std::int64_t) {});
        bool resumed = false;
        const auto paused = PositionsAfter(40, [&](std::int64_t step) {
            // Steps 1 to 12 run freely, 13 to 15 are made by hand and 16 to 40 follow the resume.
            if (step != 12) {
                return;
            }
            Ui().Pause1->trigger();
            Chain(Window(), {{50,
                              [&] {
                                  QCOMPARE(Steps(), 12);
                                  Ui().Singlestep1->trigger();
                              }},
                             {100,
                              [&] {
                                  QCOMPARE(Steps(), 13);
                                  // Two presses before the run wakes are two steps.
                                  Ui().Singlestep1->trigger();
                                  Ui().Singlestep1->trigger();
                              }},
                             {100, [&] {
                                  QCOMPARE(Steps(), 15);
                                  // The item is checkable, so a second trigger takes the tick away
                                  // and the run resumes.
                                  Ui().Pause1->trigger();
                                  resumed = true;
                              }}});
        });
        QVERIFY(resumed);
        // The default flock. The size also rules out two empty results, which would compare equal.
        QCOMPARE(paused.size(), std::size_t{25});
        // Compared exactly, without a tolerance: both runs must have done the same arithmetic in
        // the same order.
        QVERIFY(paused == straight);
    }

    // A single step asked for while the run is not paused is not kept for a later pause.
    void singleStepOutsideAPauseDoesNothing() {
        bool checked = false;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == 5) {
                Ui().Singlestep1->trigger();
            } else if (step == 8) {
                Ui().Pause1->trigger();
                // In 200 ms a step kept from the request at step 5 would be taken, and the count
                // would read 9.
                Chain(Window(), {{200, [&] {
                                      QCOMPARE(Steps(), 8);
                                      checked = true;
                                      Window().cmdStopClick();
                                  }}});
            }
        });
        RunScripted(Window(), script);
        QVERIFY(checked);

        // Without a run neither item does anything.
        Ui().Pause1->trigger();
        // Triggering a checkable action sets its tick by itself, so the window has to take it back
        // when there is no run to pause.
        QVERIFY(!Ui().Pause1->isChecked());
        Ui().Singlestep1->trigger();
        QVERIFY(!Window().Engine);
    }

    // Stop boids while paused ends the run; the next run starts unpaused.
    void stopWhilePausedThenStart() {
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step == 5) {
                Ui().Pause1->trigger();
                Chain(Window(),
                      {{100, [&] {
                            // Goes through the menu item, found by its object name, and not
                            // through the handler the other tests call.
                            Window().findChild<QAction*>(QStringLiteral("Stopboids1"))->trigger();
                        }}});
            }
        });
        RunScripted(Window(), script);
        QVERIFY(!Window().Running);
        QVERIFY(!Window().Engine);
        // Ending the pause by a stop must not let one more step through.
        QCOMPARE(Steps(), 5);
        QVERIFY(!Ui().Pause1->isChecked());

        std::int64_t reached = 0;
        TStepScript next(Window(), [&](std::int64_t step) {
            reached = step;
            if (step == 30) {
                Window().cmdStopClick();
            }
        });
        RunScripted(Window(), next);
        // A run that began paused would not get to 30, and a step after the stop would have raised
        // the number.
        QCOMPARE(reached, 30);
    }

    // P and N are the Run menu's keys wherever the focused box cannot take letters (the
    // number boxes: the focus starts in one), and text in the preset box and the About
    // editor.
    void shortcutsAndTextBoxes_data() {
        // The object name by which the box is found, in the main window or, for txtAbout, in the
        // About window.
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("takesLetters");
        QTest::newRow("number of boids") << "txtNumberOfBoids" << false;
        QTest::newRow("step limit") << "txtStepLimit" << false;
        QTest::newRow("stop after") << "txtStopAfter" << false;
        QTest::newRow("preset name") << "cboBoidStyles" << true;
        QTest::newRow("About editor") << "txtAbout" << true;
    }

    void shortcutsAndTextBoxes() {
        QFETCH(QString, box);
        QFETCH(bool, takesLetters);
        QVERIFY(QFile::copy(QStringLiteral(BOIDS_ABOUT_RTF),
                            m_folder->filePath(QStringLiteral("about.rtf"))));
        // The current folder belongs to the whole process, so it is put back after the run.
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_folder->path());
        boids::TfrmAbout about;
        QWidget* target = nullptr;
        if (box == QStringLiteral("txtAbout")) {
            about.show();
            about.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&about));
            target = about.txtAbout();
        } else {
            target = Window().findChild<QWidget*>(box);
            if (auto* combo = qobject_cast<QComboBox*>(target)) {
                // The combo box is only the frame; its line edit is what takes the keys.
                target = combo->lineEdit();
            }
        }
        QVERIFY(target != nullptr);
        // Reads the text of whichever kind of box the row names, so that the checks below need no
        // cases.
        const auto text = [target]() -> QString {
            if (auto* edit = qobject_cast<QLineEdit*>(target)) {
                return edit->text();
            }
            if (auto* spin = qobject_cast<QSpinBox*>(target)) {
                return spin->text();
            }
            if (auto* editor = qobject_cast<QTextEdit*>(target)) {
                return editor->toPlainText();
            }
            return {};
        };
        bool done = false;
        QString textBefore;
        TStepScript script(Window(), [&](std::int64_t step) {
            if (step != 3) {
                return;
            }
            Ui().Pause1->trigger();
            Chain(Window(),
                  {{50,
                    [&] {
                        target->setFocus();
                        // Read just before the key, so that a change can only come from the
                        // typing.
                        textBefore = text();
                        QTest::keyClick(target, Qt::Key_N);
                    }},
                   {100, [&] {
                        if (takesLetters) {
                            QCOMPARE(Steps(), 3);
                            QVERIFY2(text().contains(QStringLiteral("n")), qPrintable(text()));
                        } else {
                            // The number box leaves N to the menu, which makes one step: 3 becomes
                            // 4.
                            QCOMPARE(Steps(), 4);
                            QCOMPARE(text(), textBefore);
                        }
                        QTest::keyClick(target, Qt::Key_P);
                        // In a text box P is only a letter, so the pause holds and the tick stays.
                        // In a number box it is the shortcut and resumes the run. The expected
                        // tick is therefore the row's own flag.
                        QCOMPARE(Ui().Pause1->isChecked(), takesLetters);
                        if (takesLetters) {
                            // N and P landed next to each other, so neither was lost to the menu.
                            QVERIFY2(text().contains(QStringLiteral("np")), qPrintable(text()));
                            // Keys outside a text box do reach the items.
                            Window().activateWindow();
                            // In the About row the other window was active, and a shortcut works
                            // only in the active one.
                            QVERIFY(QTest::qWaitForWindowActive(&Window()));
                            Ui().tbTurnRate->setFocus();
                            QTest::keyClick(Ui().tbTurnRate, Qt::Key_P);
                            QVERIFY(!Ui().Pause1->isChecked());
                        }
                        if (!takesLetters) {
                            QCOMPARE(text(), textBefore);
                        }
                        done = true;
                        Window().cmdStopClick();
                    }}});
        });
        RunScripted(Window(), script);
        QDir::setCurrent(before);
        QVERIFY(done);
    }
};

int main(int argc, char** argv) {
    // Widgets need the application object, so it is built before the test and destroyed after it.
    boids::TBoidsApplication application(argc, argv);
    TestRunMenu test;
    // qExec returns the number of failed tests, which becomes the exit code: 0 means all passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmboids_run_test.moc"
