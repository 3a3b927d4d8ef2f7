// Obstacles by hand, driven as a user drives them: a drag with the left button, removal by
// the right button and by Delete, the wheel's radius, Obstacles, Undo, the designed click
// beside them, and a preset saved after the edits.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "agents/obstacle.h"
#include "engine/obstacleedits.h"
#include "engine/programflock.h"
#include "runscript.h"
#include "shell/tfrmboids.h"
#include "shell/timage.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::test::TControls;

namespace {

// Each obstacle as (X, Y, Radius).
using TObstacles = std::vector<std::tuple<double, double, std::int32_t>>;

TObstacles ObstaclesOf(const boids::TBoidEngine& engine) {
    TObstacles result;
    for (const auto& o : engine.ObstacleList) {
        result.emplace_back(o->X, o->Y, o->Radius);
    }
    return result;
}

// The yellow pixels of the 5 x 5 square round `centre`, in the middle of an obstacle's disc.
int YellowAround(const QImage& picture, QPoint centre) {
    int yellow = 0;
    for (int y = centre.y() - 2; y <= centre.y() + 2; ++y) {
        for (int x = centre.x() - 2; x <= centre.x() + 2; ++x) {
            yellow += picture.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
        }
    }
    return yellow;
}

// What a paused run left: the engine's picture, what the drawing area showed, the frames
// recorded.
struct TPausedRun {
    QImage Drawn;
    QImage Shown;
    std::vector<QByteArray> Frames;
};

}  // namespace

class TestObstacleEditing : public boids::test::TWindowTest {
    Q_OBJECT

private:
    QAction* Undo() { return &Window().Component<QAction>("Undo1"); }
    boids::TObjectList<boids::TObstacle>& Obstacles() { return Window().Engine->ObstacleList; }
    TObstacles Placed() { return ObstaclesOf(*Window().Engine); }

    // Runs `body` inside a run, after its first step, then stops the run.
    void InsideRun(const std::function<void()>& body) {
        QTimer::singleShot(0, &Window(), [this, body] {
            body();
            Window().cmdStopClick();
        });
        Window().RunBoids();
        QVERIFY(!Window().Engine);
    }

    // The user's gestures on the drawing area.
    void Click(QPoint at) {
        QTest::mouseMove(Ui().Image1, at);
        QTest::mouseClick(Ui().Image1, Qt::LeftButton, {}, at);
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mouseMove(Ui().Image1, from);
        QTest::mousePress(Ui().Image1, Qt::LeftButton, {}, from);
        QTest::mouseMove(Ui().Image1, (from + to) / 2);
        QTest::mouseMove(Ui().Image1, to);
        QTest::mouseRelease(Ui().Image1, Qt::LeftButton, {}, to);
    }
    void RightClick(QPoint at) {
        QTest::mouseMove(Ui().Image1, at);
        QTest::mouseClick(Ui().Image1, Qt::RightButton, {}, at);
    }
    // The wheel turned by `eighths` eighths of a degree (120 a notch) at `at`.
    void Wheel(QPoint at, int eighths) {
        QTest::mouseMove(Ui().Image1, at);
        QWheelEvent wheel(at, Ui().Image1->mapToGlobal(at), QPoint(), QPoint(0, eighths),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Ui().Image1, &wheel);
    }
    void CtrlZ() { QTest::keyClick(Window().focusWidget(), Qt::Key_Z, Qt::ControlModifier); }

    QImage Drawn() { return Ui().Image1->Picture().convertToFormat(QImage::Format_RGB32); }
    QImage Shown() { return Ui().Image1->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // A run of the fixed seed that pauses after its first step: there `whilePaused` runs,
    // with blanking as `blanking` and every step recorded as a PNG into `frames`; then the
    // run goes on by single steps or resumed, and stops after step `lastStep`.
    TPausedRun RunPausedAfterFirstStep(bool blanking, const std::function<void()>& whilePaused,
                                       bool resume, int lastStep, const QString& frames) {
        Window().Component<QLineEdit>("txtStopAfter").setText(QString::number(lastStep));
        QAction& pause = Window().Component<QAction>("Pause1");
        QAction& step = Window().Component<QAction>("Singlestep1");
        std::function<void()> poll;
        poll = [&] {
            if (Window().Statistics().Sampler.Step() < 1) {
                QTimer::singleShot(1, &Window(), poll);
                return;
            }
            Ui().chkBlanking->setChecked(blanking);
            Window().chkBlankingClick();  // the box is not applied at a start
            Window().StartRecording({frames + QStringLiteral("/%05d.png"), 30, 1});
            whilePaused();
            for (int more = 1; more < lastStep && !resume; ++more) {
                step.trigger();
            }
            if (resume) {
                pause.trigger();
            }
        };
        QTimer::singleShot(0, &Window(), [&] {
            pause.trigger();
            poll();
        });
        QDir().mkpath(frames);
        Window().Flock.Random().Reset();
        Window().RunBoids();
        TPausedRun result{Drawn(), Shown(), {}};
        for (const QString& name : QDir(frames).entryList(QDir::Files, QDir::Name)) {
            QFile file(frames + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly)) {
                result.Frames.push_back(file.readAll());
            }
        }
        return result;
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() { OpenWindow(true); }

    void cleanup() { CloseWindow(); }

    // A click, also one on an obstacle, is the designed one: the cursor boid turns left by
    // 1.0 and an obstacle made as designed goes to the list's end, so the flock that follows
    // is the one the designed steps give, bit for bit.
    void theDesignedClickIsUnchanged() {
        const auto flockAfter = [this](const std::function<void()>& clicks) {
            std::vector<std::pair<double, double>> positions;
            TObstacles placed;
            std::vector<double> headings;
            boids::test::TStepScript script(Window(), [&](std::int64_t step) {
                if (step == 3) {
                    clicks();
                    for (const auto& o : Obstacles()) {
                        headings.push_back(o->Heading);  // what its creation drew
                    }
                } else if (step == 40) {
                    positions = boids::test::SortedPositions(*Window().Engine);
                    placed = Placed();
                    Window().cmdStopClick();
                }
            });
            boids::test::RunScripted(Window(), script);
            return std::make_tuple(positions, placed, headings);
        };
        double before = 0;
        double after = 0;
        const auto byTheMouse = flockAfter([&] {
            before = Window().CursorBoid->Heading;
            Click({200, 150});
            Click({205, 150});  // on the first obstacle: placed on top of it
            after = Window().CursorBoid->Heading;
            QVERIFY(Undo()->isEnabled());
        });
        QCOMPARE(after, before - 1.0 - 1.0);
        const auto designed = flockAfter([&] {
            for (const QPoint at : {QPoint(200, 150), QPoint(205, 150)}) {
                Window().CursorBoid->TurnLeft(1.0);
                Obstacles().Add(boids::NewObstacle(*Window().Engine, at.x(), at.y()));
            }
        });
        QCOMPARE(std::get<1>(byTheMouse), (TObstacles{{200, 150, 20}, {205, 150, 20}}));
        QVERIFY(byTheMouse == designed);
    }

    // A drag from an obstacle moves the topmost one there, the centre following the
    // pointer and kept on the area; it places nothing and does not turn the cursor boid.
    // A press that goes less than the drag distance is a click.
    void dragMovesTheObstacleUnderThePointer() {
        InsideRun([&] {
            Click({100, 80});
            Click({110, 80});
            const double heading = Window().CursorBoid->Heading;
            Drag({105, 82}, {205, 132});  // both are hit: the last drawn moves
            QCOMPARE(Placed(), (TObstacles{{100, 80, 20}, {210, 130, 20}}));
            QCOMPARE(Window().CursorBoid->Heading, heading);
            Drag({211, 131}, {-100, 600});  // beyond the area's corner
            QCOMPARE(Placed(), (TObstacles{{100, 80, 20}, {0, 386, 20}}));
            const int near = QApplication::startDragDistance() / 2;
            Drag({90, 80}, {90 + near, 80});  // the press went too short a way: a click
            QCOMPARE(Placed(), (TObstacles{{100, 80, 20}, {0, 386, 20}, {90 + near, 80, 20}}));
            QCOMPARE(Window().CursorBoid->Heading, heading - 1.0);
            Drag({300, 300}, {350, 300});  // from no obstacle: the designed click at the end
            QCOMPARE(std::get<0>(Placed().back()), 350.0);
            QCOMPARE(Obstacles().Count(), 4);
        });
    }

    // The right button removes the topmost obstacle under it, Delete the one under the
    // pointer while the area has the focus and the pointer is over it; elsewhere both do
    // nothing.
    void rightButtonAndDeleteRemove() {
        InsideRun([&] {
            for (const QPoint at : {QPoint(100, 80), QPoint(110, 80), QPoint(300, 200)}) {
                Click(at);
            }
            RightClick({400, 300});
            QCOMPARE(Obstacles().Count(), 3);
            RightClick({300, 220});  // on the edge of its radius
            QCOMPARE(Placed(), (TObstacles{{100, 80, 20}, {110, 80, 20}}));
            RightClick({105, 80});
            QCOMPARE(Placed(), (TObstacles{{100, 80, 20}}));
            QCOMPARE(Window().focusWidget(), Ui().Image1);  // taken by the presses
            QTest::mouseMove(Ui().Image1, {400, 300});
            QTest::keyClick(Ui().Image1, Qt::Key_Delete);
            QCOMPARE(Obstacles().Count(), 1);
            QTest::mouseMove(Ui().Image1, {95, 85});
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(Ui().Image1, &leave);
            QTest::keyClick(Ui().Image1, Qt::Key_Delete);  // the pointer is not over the area
            QCOMPARE(Obstacles().Count(), 1);
            QTest::mouseMove(Ui().Image1, {96, 85});  // back over it
            QTest::keyClick(Window().focusWidget(), Qt::Key_Delete);
            QCOMPARE(Obstacles().Count(), 0);
        });
    }

    // The wheel steps the radius of the obstacle under the pointer by 5 a notch, from 5 to
    // 200; the notches on one obstacle are one change for Undo.
    void wheelResizesFromFiveTo200() {
        InsideRun([&] {
            Obstacles().Add(boids::NewObstacle(*Window().Engine, 200, 150));
            const boids::TObstacle& o = *Obstacles()[0];
            const struct {
                QPoint At;
                int Eighths;
                std::int32_t Radius;
            } turns[] = {
                {{200, 150}, 120, 25},       {{200, 150}, 60, 25},        {{200, 150}, 60, 30},
                {{200, 150}, 120 * 40, 200}, {{200, 150}, 120, 200},      {{200, 150}, -120, 195},
                {{400, 300}, -120, 195},     {{200, 150}, -120 * 100, 5}, {{200, 150}, -120, 5},
                {{204, 153}, 120, 10},
            };
            for (const auto& turn : turns) {
                Wheel(turn.At, turn.Eighths);
                QCOMPARE(o.Radius, turn.Radius);
                QCOMPARE(o.AvoidRangeSquared, 9.0 * turn.Radius * turn.Radius);
            }
            QVERIFY(Undo()->isEnabled());
            Undo()->trigger();
            QCOMPARE(o.Radius, 20);
            QVERIFY(!Undo()->isEnabled());
        });
    }

    // Ctrl+Z takes back the changes one by one, the last first, down to the list as it was;
    // Undo is enabled only while there is a change to take back. Clear obstacles, a
    // preset's obstacles and the end of the run leave nothing to take back.
    void undoTakesTheChangesBackInTurn() {
        QVERIFY(!Undo()->isEnabled());
        QCOMPARE(Undo()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        InsideRun([&] {
            QVERIFY(!Undo()->isEnabled());
            Obstacles().Add(boids::NewObstacle(*Window().Engine, 300, 200));
            const boids::TObstacle* first = Obstacles()[0];
            std::vector<TObstacles> states{Placed()};
            const std::vector<std::function<void()>> changes = {
                [&] { Click({100, 80}); },        [&] { Drag({100, 80}, {150, 100}); },
                [&] { Wheel({150, 100}, 240); },  [&] { RightClick({300, 200}); },
                [&] { Wheel({150, 100}, -120); },  // after a removal: a change of its own
            };
            for (const auto& change : changes) {
                change();
                QVERIFY(Undo()->isEnabled());
                QVERIFY(Placed() != states.back());
                states.push_back(Placed());
            }
            QCOMPARE(Placed(), (TObstacles{{150, 100, 25}}));
            states.pop_back();
            while (!states.empty()) {
                CtrlZ();
                QCOMPARE(Placed(), states.back());
                states.pop_back();
            }
            QCOMPARE(Obstacles()[0], first);  // the removed obstacle itself came back
            QVERIFY(!Undo()->isEnabled());
            CtrlZ();
            QCOMPARE(Placed(), (TObstacles{{300, 200, 20}}));

            Click({50, 50});
            Ui().cboBoidStyles->setEditText(QStringLiteral("Rocks"));
            Window().cmdSaveSettingsClick();
            Click({60, 60});
            Window().LoadPreset();  // replaces the obstacles
            QVERIFY(!Undo()->isEnabled());
            QCOMPARE(Placed(), (TObstacles{{300, 200, 20}, {50, 50, 20}}));
            Click({70, 70});
            Window().Component<QAction>("Clearallobstacles1").trigger();
            QVERIFY(!Undo()->isEnabled());
            Click({80, 80});
            QVERIFY(Undo()->isEnabled());
        });
        QVERIFY(!Undo()->isEnabled());  // the run's obstacles went with it
        InsideRun([&] { QVERIFY(!Undo()->isEnabled()); });
    }

    // While paused, every edit shows at once in what the drawing area shows (and Save
    // picture... saves that), with the engine's picture left as the step drew it; a single
    // step or a resumed run then gives the picture, the shown one and the recorded frames of
    // the same edits made straight on the list, bit for bit. Without blanking the step's
    // trails stay under the obstacles; a colour mode shows the edits in its own picture.
    void editsWhilePausedShowAtOnce() {
        const struct {
            bool Blanking;
            const char* Colours;
            bool Resume;
            int LastStep;
            bool HighContrast = false;
        } cases[] = {{true, "ColourbyAction1", false, 2},
                     {false, "ColourbyAction1", true, 4},
                     {true, "ColourbyHeading1", false, 3},
                     {true, "ColourbyAction1", false, 2, true}};
        for (const auto& c : cases) {
            Window().Component<QAction>(c.Colours).trigger();
            QAction& highContrast = Window().Component<QAction>("Highcontrastcolours1");
            if (highContrast.isChecked() != c.HighContrast) {
                highContrast.trigger();
            }
            const auto byMouse = RunPausedAfterFirstStep(
                c.Blanking,
                [&] {
                    const QImage drawn = Drawn();
                    const QImage before = Shown();
                    const QString saved = m_folder->filePath(QStringLiteral("paused.png"));
                    struct {
                        std::function<void()> Edit;
                        std::vector<std::pair<QPoint, bool>> Yellow;  // at, shown yellow
                    } const edits[] = {
                        {[&] {
                             Click({100, 80});
                         },
                         {{{100, 80}, true}}},
                        {[&] {
                             Click({300, 200});
                         },
                         {{{100, 80}, true}, {{300, 200}, true}}},
                        {[&] {
                             Drag({100, 80}, {160, 120});
                         },
                         {{{100, 80}, false}, {{160, 120}, true}}},
                        {[&] {
                             Wheel({160, 120}, 240);
                         },
                         {{{172, 120}, true}}},
                        {[&] {
                             RightClick({300, 200});
                         },
                         {{{300, 200}, false}}},
                        {[&] {
                             Click({400, 300});
                         },
                         {{{400, 300}, true}}},
                        {[&] { CtrlZ(); }, {{{400, 300}, false}, {{160, 120}, true}}},
                    };
                    for (const auto& edit : edits) {
                        edit.Edit();
                        const QImage shown = Shown();
                        for (const auto& [at, yellow] : edit.Yellow) {
                            QCOMPARE(YellowAround(shown, at) >= 20, yellow);
                        }
                        QVERIFY(Drawn() == drawn);  // the step's own picture, untouched
                    }
                    QCOMPARE(YellowAround(before, {160, 120}), 0);
                    if (c.HighContrast) {
                        // The sped-up boids show in the high-contrast blue, as the area shows
                        // them.
                        const auto pixels = [](const QImage& picture, QRgb colour) {
                            int found = 0;
                            for (int y = 0; y < picture.height(); ++y) {
                                for (int x = 0; x < picture.width(); ++x) {
                                    found += picture.pixel(x, y) == colour ? 1 : 0;
                                }
                            }
                            return found;
                        };
                        QVERIFY(pixels(drawn, qRgb(0, 0, 255)) > 0);
                        QCOMPARE(pixels(Shown(), qRgb(0, 0, 255)), 0);
                        QCOMPARE(pixels(Shown(), qRgb(80, 160, 255)),
                                 pixels(drawn, qRgb(0, 0, 255)));
                    }
                    QVERIFY(boids::test::ShownOnScreen(*Ui().Image1) == Shown());
                    Window().SavePicture(saved);
                    QCOMPARE(QImage(saved).convertToFormat(QImage::Format_RGB32), Shown());
                },
                c.Resume, c.LastStep, m_folder->filePath(QStringLiteral("byMouse")));
            const auto straight = RunPausedAfterFirstStep(
                c.Blanking,
                [&] {
                    auto& list = Obstacles();
                    boids::TObstacleEdits edits;
                    for (const QPoint at : {QPoint(100, 80), QPoint(300, 200), QPoint(400, 300)}) {
                        Window().CursorBoid->TurnLeft(1.0);
                        list.Add(boids::NewObstacle(*Window().Engine, at.x(), at.y()));
                        edits.Added(list);
                        if (at.x() == 100) {
                            continue;
                        }
                        if (at.x() == 300) {
                            list[0]->X = 160;
                            list[0]->Y = 120;
                            edits.Resize(list, 0, 2);
                            edits.Remove(list, 1);
                        }
                    }
                    edits.Undo(list);
                    QCOMPARE(Placed(), (TObstacles{{160, 120, 30}}));
                },
                c.Resume, c.LastStep, m_folder->filePath(QStringLiteral("straight")));
            QCOMPARE(byMouse.Frames.size(), static_cast<std::size_t>(c.LastStep - 1));
            QVERIFY(byMouse.Frames == straight.Frames);
            QVERIFY(byMouse.Drawn == straight.Drawn);
            QVERIFY(byMouse.Shown == straight.Shown);
            QCOMPARE(YellowAround(byMouse.Drawn, {160, 120}) >= 20, true);
            if (std::string_view(c.Colours) == "ColourbyAction1") {
                // The engine's picture took over (the same as the other run's, as compared).
                QVERIFY(byMouse.Shown == Ui().Image1->ShownPicture(Ui().Image1->rect())
                                             .convertToFormat(QImage::Format_RGB32));
            }
            QDir(m_folder->filePath(QStringLiteral("byMouse"))).removeRecursively();
            QDir(m_folder->filePath(QStringLiteral("straight"))).removeRecursively();
        }
    }

    // A preset saved after the edits holds the obstacles as they were left, in the lines
    // of today, and gives them back.
    void aPresetSavedAfterEditsHoldsThem() {
        Ui().cboBoidStyles->setEditText(QStringLiteral("Edited"));
        TObstacles saved;
        InsideRun([&] {
            for (const QPoint at : {QPoint(100, 80), QPoint(300, 200), QPoint(50, 50)}) {
                Click(at);
            }
            Drag({300, 200}, {320, 240});
            Wheel({100, 80}, 240);
            RightClick({50, 50});
            saved = Placed();
            QCOMPARE(saved, (TObstacles{{100, 80, 30}, {320, 240, 20}}));
            Window().cmdSaveSettingsClick();
        });
        QFile file(m_folder->filePath(QStringLiteral("boids.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains(
            "obstacle 0=100,80,30\r\nobstacle 1=320,240,20\r\nobstacle count=2\r\n"));
        InsideRun([&] { QCOMPARE(Placed(), saved); });
    }
};

QTEST_MAIN(TestObstacleEditing)
#include "tfrmboids_obstacles_test.moc"
