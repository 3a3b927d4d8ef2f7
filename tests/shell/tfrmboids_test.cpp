// The main window driven as a user drives it: layout, runs, flock controls and presets.

#include "shell/tfrmboids.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

#include "agents/obstacle.h"
#include "platform/conversions.h"
#include "platform/inifile.h"
#include "shell/about/tfrmabout.h"
#include "shell/boidsapplication.h"
#include "shell/savefilename.h"
#include "shell/steppacing.h"
#include "shell/tfrmstatistics.h"
#include "shell/timage.h"
#include "shell/windowplacement.h"
#include "shownerrors.h"
#include "windowcontrols.h"

using boids::TfrmBoids;
using boids::test::TControls;

namespace {

// An alias for the list the helper keeps, not a copy: an error shown at any time appears here.
// Tests clear it before an action whose messages they want to count.
QStringList& g_errors = boids::test::ShownErrors();

// One stage of a scripted run: `Body` runs inside the run, `DelayMs` after the previous
// stage (the run steps meanwhile).
struct TStage {
    // Counted from the end of the previous body, since the next timer is armed only after it; the
    // first counts from the call to Schedule.
    int DelayMs;
    std::function<void()> Body;
};

// Plays the stages by one timer after another and stops the run after the last, so the bodies need
// not stop it themselves. A failed check leaves only its own body; the later stages are still
// played and the run still ends. The list must hold at least one stage.
void Schedule(TfrmBoids& window, const std::shared_ptr<std::vector<TStage>>& stages,
              std::size_t i) {
    // With the window as context the callback is dropped if the window goes first. The lambda
    // holds its own share of the list, which therefore outlives the caller.
    QTimer::singleShot((*stages)[i].DelayMs, &window, [&window, stages, i] {
        (*stages)[i].Body();
        if (i + 1 < stages->size()) {
            Schedule(window, stages, i + 1);
        } else {
            // This is what lets RunBoids return in RunStages; without it the test would wait for a
            // run that nobody ends.
            window.cmdStopClick();
        }
    });
}

// Starts a run, plays the stages inside it, stops it and waits for RunBoids to return.
void RunStages(TfrmBoids& window, std::vector<TStage> stages) {
    // The timers have to be armed before RunBoids, which returns only when the run is over. They
    // fire while the run handles events.
    Schedule(window, std::make_shared<std::vector<TStage>>(std::move(stages)), 0);
    window.RunBoids();
}

// Runs `body` inside a run, right after its first step.
void InsideRun(TfrmBoids& window, const std::function<void()>& body) {
    RunStages(window, {{0, body}});
}

// The user picks entry `index` from the preset list.
void Pick(TfrmBoids& window, int index) {
    // Setting the index in code does not emit `activated`, which Qt keeps for the user's choice,
    // so the signal is sent by hand after the index and text have changed.
    auto& box = window.Component<QComboBox>("cboBoidStyles");
    box.setCurrentIndex(index);
    emit box.activated(index);
}

// Gives null when no action has that name. Only the menus test checks for it, so a renamed action
// shows best there.
QAction* Action(TfrmBoids& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

// Kept in list order, so two results are equal only if the same places come in the same order.
std::vector<std::pair<double, double>> Positions(const boids::TBoidEngine& engine) {
    std::vector<std::pair<double, double>> result;
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        result.emplace_back(engine.MovableList[i]->X, engine.MovableList[i]->Y);
    }
    return result;
}

}  // namespace

// Each test gets a window and a temporary folder of its own. The hooks set in NewWindow replace
// what would end the process or wait for an answer, so handlers can be driven from code, and
// results are read from the widgets, the engine and the presets file.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TfrmBoids> m_window;
    // Optional because it is built from a window and has to be built again for each new one.
    std::optional<TControls> m_ui;
    // Holds the presets file and whatever a test saves; the directory is deleted with the object.
    std::unique_ptr<QTemporaryDir> m_folder;
    // What the window would have ended the process with, in order of the calls.
    std::vector<int> m_exitCodes;
    QStringList m_questions;  // asked by the window, answered with m_answer
    bool m_answer = true;

    TfrmBoids& Window() { return *m_window; }
    const TControls& Ui() const { return *m_ui; }
    QString IniPath() const { return m_folder->filePath(QStringLiteral("boids.ini")); }
    // Also called by tests that have written a presets file first and need a window that reads it
    // as at program start. It replaces the current window.
    void NewWindow() {
        m_window = std::make_unique<TfrmBoids>();
        // From here Ui() means the new window; controls taken from the old one must not be used
        // any more.
        m_ui.emplace(*m_window);
        m_ui->tmrBoidCount->stop();  // the automatic start has a test of its own
        // Records the code and returns, so the test goes on where the real program would have
        // ended.
        m_window->ExitProcess = [this](int code) { m_exitCodes.push_back(code); };
        m_window->AskQuestion = [this](const QString& question) {
            m_questions << question;
            return m_answer;
        };
        // Set before the window is shown, because showing it fills the preset list from this file.
        m_window->PresetsFile = IniPath();
        m_window->show();
    }

private slots:
    void initTestCase() { boids::test::GatherShownErrors(); }

    void init() {
        g_errors.clear();
        m_exitCodes.clear();
        m_questions.clear();
        m_answer = true;
        m_folder = std::make_unique<QTemporaryDir>();
        // A failure here ends init, and Qt Test then skips the test itself.
        QVERIFY(m_folder->isValid());
        NewWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        // The window goes before the folder that holds its presets file.
        m_window.reset();
        m_folder.reset();
    }

    // Places are relative to the parent: left, top, width, height. The three large parts fill the
    // client area without a gap: 528 + 136 = 664 across, 387 + 55 = 442 down.
    void layout_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("Image1") << "Image1" << QRect(0, 0, 528, 387) << "";
        QTest::newRow("Panel1") << "Panel1" << QRect(0, 387, 664, 55) << "";
        QTest::newRow("Panel2") << "Panel2" << QRect(528, 0, 136, 387) << "";
        QTest::newRow("Label1") << "Label1" << QRect(16, 8, 49, 18) << "Boids/s";
        QTest::newRow("lblBoidsPerSecond") << "lblBoidsPerSecond" << QRect(104, 7, 41, 18) << "0";
        QTest::newRow("Label2") << "Label2" << QRect(16, 24, 84, 11) << "Number of boids";
        QTest::newRow("txtNumberOfBoids") << "txtNumberOfBoids" << QRect(104, 26, 98, 21) << "25";
        QTest::newRow("chkObstacle") << "chkObstacle" << QRect(232, 8, 89, 17) << "&Use obstacles";
        QTest::newRow("cmdAdjustBoidCount")
            << "cmdAdjustBoidCount" << QRect(336, 8, 97, 25) << "Adjust boid count";
        QTest::newRow("chkBlanking") << "chkBlanking" << QRect(232, 24, 97, 17) << "&Blanking";
        QTest::newRow("Label3") << "Label3" << QRect(8, 8, 121, 16) << "Maximum speed";
        QTest::newRow("Label4") << "Label4" << QRect(8, 40, 121, 16) << "Acceleration";
        QTest::newRow("Label5") << "Label5" << QRect(8, 72, 121, 16) << "Sensor Range";
        QTest::newRow("Label6") << "Label6" << QRect(8, 104, 121, 16) << "Optimal distance";
        QTest::newRow("Label8") << "Label8" << QRect(8, 136, 121, 16) << "Try to stay in center";
        QTest::newRow("Label7") << "Label7" << QRect(8, 168, 121, 16) << "Too close for comfort";
        QTest::newRow("Label9") << "Label9" << QRect(8, 200, 121, 16) << "Turn rate";
        QTest::newRow("Label10") << "Label10" << QRect(8, 232, 121, 16) << "Line length";
        // The text is not compared for a combo box, nor for the panels, so these rows check the
        // place alone.
        QTest::newRow("cboBoidStyles") << "cboBoidStyles" << QRect(8, 280, 113, 21) << "";
        QTest::newRow("cmdSaveSettings")
            << "cmdSaveSettings" << QRect(24, 320, 75, 25) << "Save settings";
        QTest::newRow("cmdEraseStyle")
            << "cmdEraseStyle" << QRect(24, 352, 75, 25) << "Erase settings";
    }

    void layout() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        auto* widget = Window().findChild<QWidget*>(name);
        // The message names the missing widget, and the return keeps the lines below from using
        // null.
        QVERIFY2(widget != nullptr, qPrintable(name));
        QCOMPARE(widget->geometry(), place);
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QCOMPARE(label->text(), text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            QCOMPARE(button->text(), text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            QCOMPARE(edit->text(), text);
        }
    }

    // Every control of the two panels shows whole, and Tab walks them in the order on
    // screen: the bottom panel from left to right, then the right-hand panel downward.
    void panelsShowTheirControlsWholeInTabOrder() {
        for (QWidget* panel : {Ui().Panel1, Ui().Panel2}) {
            // Direct children only: their geometry is in the panel's coordinates, while that of a
            // deeper child, such as the combo box's edit field, is relative to its own parent.
            for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                QVERIFY2(panel->rect().contains(child->geometry()),
                         qPrintable(child->objectName()));
            }
        }
        // The walk starts in txtNumberOfBoids, so this box comes last: 18 presses of Tab go once
        // round and return to it.
        const QStringList expected = {"chkObstacle",       "chkBlanking",    "cmdAdjustBoidCount",
                                      "txtStepLimit",      "sldSpeed",       "txtStopAfter",
                                      "tbMaxSpeed",        "tbSpeedChange",  "tbSensorRange",
                                      "tbOptimalDistance", "tbStayInCenter", "tbTooClose",
                                      "tbTurnRate",        "tbLineLength",   "cboBoidStyles",
                                      "cmdSaveSettings",   "cmdEraseStyle",  "txtNumberOfBoids"};
        Window().activateWindow();
        Ui().txtNumberOfBoids->setFocus();
        QStringList walked;
        for (int i = 0; i < expected.size(); ++i) {
            // Sent to whichever widget has the focus at that moment, as the keyboard would do it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // The combo box's edit field takes the focus for the box.
            if (focus->objectName().isEmpty() && focus->parentWidget() != nullptr) {
                // Only one level up: that is where the name is for an unnamed inner field.
                focus = focus->parentWidget();
            }
            walked << focus->objectName();
        }
        QCOMPARE(walked, expected);
    }

    void windowAndDefaults() {
        // The first 19 characters are the name, the version and the blank after it. What follows
        // is only checked for an opening bracket.
        QCOMPARE(Window().windowTitle().left(19), QStringLiteral("Quorin's Boids 0.1 "));
        QVERIFY(Window().windowTitle().contains(QLatin1Char('(')));
        QCOMPARE(Window().centralWidget()->size(), QSize(664, 442));
        // Equal limits mean that the window cannot be resized, which the fixed places in the
        // layout test rely on.
        QCOMPARE(Window().minimumSize(), Window().maximumSize());
        QVERIFY(Ui().chkObstacle->isChecked());
        QVERIFY(Ui().chkBlanking->isChecked());
        // This is why Enter in the number box adjusts the flock.
        QVERIFY(Ui().cmdAdjustBoidCount->isDefault());
        QCOMPARE(Ui().cboBoidStyles->toolTip(), QStringLiteral("Select preset values"));
        QVERIFY(Ui().cboBoidStyles->isEditable());
        QCOMPARE(Ui().cmdSaveSettings->toolTip(),
                 QStringLiteral("Save the settings under the name indicated in the combo box"));
        // One tick a second makes the moves counted between two ticks a rate per second.
        QCOMPARE(Ui().tmrBoidCount->interval(), 1000);
        QVERIFY(!Window().windowIcon().isNull());
        // The components are reached by name and kind only.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 (void)Window().Component<QSlider>("txtStepLimit"));
        // Every widget is a QWidget, so only the unknown name can be the reason here. The call
        // before it has a right name and a wrong kind.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 (void)Window().Component<QWidget>("tbNoSuchBar"));
        // "Steps/s" starts at 60, with "no limit" at its lowest value.
        QCOMPARE(Ui().txtStepLimit->value(), 60);
        QCOMPARE(Ui().txtStepLimit->minimum(), 0);
        // A spin box shows this text in place of the number when it stands at its minimum, here 0.
        QCOMPARE(Ui().txtStepLimit->specialValueText(), QStringLiteral("no limit"));
        // Without tracking, Qt reports moves only while a button is held, and the window would not
        // know where the pointer is before a click.
        QVERIFY(Ui().Image1->hasMouseTracking());
        // Black before the first step.
        for (const auto pixel : Ui().Image1->Bitmap().Pixels()) {
            QCOMPARE(pixel, boids::clBlack);
        }
    }

    // The window icon comes from the icon theme, and from the program where the theme has
    // none.
    void iconFromThemeOrBuiltIn() {
        // The theme settings belong to the whole process, so they are saved here and put back at
        // the end.
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("hicolor"));
        // The folder is still empty, so the theme lookup finds nothing and the built-in icon has
        // to serve.
        QIcon::setThemeSearchPaths({m_folder->path()});
        const QIcon builtIn = boids::ProgramIcon();
        QVERIFY(!builtIn.isNull());
        // An icon from a theme carries its theme name; an empty name shows that this one does not
        // come from there.
        QVERIFY(builtIn.name().isEmpty());
        QVERIFY(builtIn.availableSizes().contains(QSize(128, 128)));

        const QString apps = m_folder->filePath(QStringLiteral("hicolor/48x48/apps"));
        QVERIFY(QDir().mkpath(apps));
        QFile index(m_folder->filePath(QStringLiteral("hicolor/index.theme")));
        QVERIFY(index.open(QIODevice::WriteOnly));
        // The smallest index that works: a theme folder is searched only if Directories lists it
        // and a section gives its size.
        index.write(
            "[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n"
            "[48x48/apps]\nSize=48\nType=Fixed\n");
        // Closed at once so that the text is on disk before the theme is read.
        index.close();
        QImage red(48, 48, QImage::Format_ARGB32);
        red.fill(Qt::red);
        // The lookup goes by file name, so the picture is called after the icon and lies in the
        // listed folder.
        QVERIFY(red.save(apps + QStringLiteral("/example.quorin.Boids.png")));
        QIcon::setThemeSearchPaths({m_folder->path()});  // read the theme again
        const QIcon themed = boids::ProgramIcon();
        QCOMPARE(themed.name(), QStringLiteral("example.quorin.Boids"));
        // The middle of the picture. Its colour proves that the pixels come from the file just
        // written and not only the name.
        QCOMPARE(themed.pixmap(48, 48).toImage().pixelColor(24, 24), QColor(Qt::red));

        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
    }

    void trackBars_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("start");
        // The hints are compared letter for letter with the tooltips.
        QTest::addColumn<QString>("hint");
        QTest::newRow("tbMaxSpeed") << "tbMaxSpeed" << QRect(8, 24, 121, 17) << 1 << 30 << 12
                                    << "Determines the maximum speed a boid can reach";
        QTest::newRow("tbSpeedChange") << "tbSpeedChange" << QRect(7, 56, 121, 17) << 1 << 50 << 9
                                       << "Sets how fast a boid can acceletare";
        QTest::newRow("tbSensorRange")
            << "tbSensorRange" << QRect(7, 88, 121, 17) << 0 << 150 << 60
            << "The sensor range indicates how far away a boid can detect another boid";
        QTest::newRow("tbOptimalDistance")
            << "tbOptimalDistance" << QRect(7, 120, 121, 17) << 0 << 50 << 20
            << "Optimal distance to keep from the center of the flock";
        QTest::newRow("tbStayInCenter") << "tbStayInCenter" << QRect(7, 152, 121, 17) << 0 << 150
                                        << 0 << "How hard a boid tries to stay in center";
        QTest::newRow("tbTooClose") << "tbTooClose" << QRect(7, 184, 121, 17) << 0 << 50 << 19
                                    << "Indicates at what range it's time to turn away";
        QTest::newRow("tbTurnRate") << "tbTurnRate" << QRect(7, 216, 121, 17) << 0 << 30 << 5
                                    << "Sets how fast a boid can turn";
        QTest::newRow("tbLineLength") << "tbLineLength" << QRect(7, 248, 121, 17) << 1 << 10 << 4
                                      << "Sets the length of the line representing the boid";
    }

    void trackBars() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, start);
        QFETCH(QString, hint);
        // Finds the bar by name and kind together, so a widget of another kind under this name
        // counts as missing.
        auto* bar = Window().findChild<QSlider*>(name);
        QVERIFY(bar != nullptr);
        QCOMPARE(bar->geometry(), place);
        QCOMPARE(bar->minimum(), min);
        QCOMPARE(bar->maximum(), max);
        QCOMPARE(bar->value(), start);
        QCOMPARE(bar->toolTip(), hint);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        // One interval spans the whole range, so marks fall only at its ends: for tbMaxSpeed 30 -
        // 1 = 29, that is at 1 and 30. The lower bound of 1 would keep an empty range from giving
        // 0.
        QCOMPARE(bar->tickInterval(), std::max(1, max - min));
    }

    void menus() {
        // Start, Stop, the turmoil and Save picture have keys beyond the designed menus.
        const std::vector<std::tuple<const char*, const char*, QKeySequence>> items = {
            {"Startboids1", "&Start boids", QKeySequence(Qt::CTRL | Qt::Key_R)},
            {"Stopboids1", "S&top boids", QKeySequence(Qt::CTRL | Qt::Key_Period)},
            {"Causesometurmoil1", "&Cause some turmoil", QKeySequence(Qt::CTRL | Qt::Key_M)},
            {"Savepicture1", "Save &picture...", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"Exit1", "E&xit", QKeySequence()},
            {"Clearallobstacles1", "&Clear obstacles", QKeySequence()},
            {"Hideobstacles1", "&Hide obstacles", QKeySequence()},
            {"About1", "&About...", QKeySequence()}};
        // The object names matter beyond this test, since the Action helper finds the items by
        // them.
        for (const auto& [name, caption, shortcut] : items) {
            QAction* action = Action(Window(), name);
            QVERIFY2(action != nullptr, name);
            QCOMPARE(action->text(), QString::fromLatin1(caption));
            // An empty key sequence in the table asserts that the item has no shortcut.
            QCOMPARE(action->shortcut(), shortcut);
        }
        QStringList titles;
        for (QAction* menu : Window().menuBar()->actions()) {
            titles << menu->text();
        }
        // Compared in order, so a menu that moves fails as well as one that is renamed.
        QCOMPARE(titles, (QStringList{"&File", "&Obstacles", "F&lock", "&Run", "&View", "&Help"}));
    }

    // The start of a run applies the track bars and the flock size of the (here missing)
    // preset, and the run's engine goes when it stops.
    void runStartsWithTrackBarsAndDefaultSize() {
        // A number other than the default, so that the 25 found afterwards can only have been put
        // there by the start.
        Ui().txtNumberOfBoids->setText(QStringLiteral("7"));
        // No flock has this size, so the check after the run also fails if the body never got that
        // far.
        int boidsAtStart = -1;
        InsideRun(Window(), [&] {
            QVERIFY(Window().Running);
            auto& engine = *Window().Engine;
            boidsAtStart = engine.MovableList.Count();
            // The bar stands at 12 and the speed is half of it.
            QCOMPARE(engine.MaxSpeed, 6.0);
            QCOMPARE(engine.LineLength, 4.0);
            // Two less than the bar's 19.
            QCOMPARE(engine.TooCloseInner, 17.0);
            // A hundredth of the bar's 9; the turn rate below is a hundredth of its 5 in the same
            // way.
            QCOMPARE(engine.SpeedChange, 0.09);
            QCOMPARE(engine.TurnRate, 0.05);
            QCOMPARE(engine.ObstacleList.Count(), 0);
        });
        QCOMPARE(boidsAtStart, 25);
        // The start writes the preset's size back to the box, so box and flock agree.
        QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("25"));
        QVERIFY(!Window().Engine);
        QVERIFY(!Window().Running);
    }

    void trackBarByKeyboardChangesEngineAndEveryBoid() {
        InsideRun(Window(), [&] {
            Ui().tbMaxSpeed->setFocus();
            // One key press moves the bar by one, from 12 to 13, and the speed by a half.
            QTest::keyClick(Ui().tbMaxSpeed, Qt::Key_Right);
            QCOMPARE(Ui().tbMaxSpeed->value(), 13);
            auto& engine = *Window().Engine;
            QCOMPARE(engine.MaxSpeed, 6.5);
            for (int i = 0; i < engine.MovableList.Count(); ++i) {
                // Each boid keeps a maximum speed of its own, so changing the engine's alone would
                // leave the flying flock as it was.
                QCOMPARE(engine.MovableList[i]->MaxSpeed, 6.5);
            }
            QTest::keyClick(Ui().tbTooClose, Qt::Key_Home);
            QCOMPARE(engine.TooClose, 0.0);
            // The inner distance is the bar's value less 2 and is not held at 0, so the bottom of
            // the bar gives -2.
            QCOMPARE(engine.TooCloseInner, -2.0);
            QTest::keyClick(Ui().tbStayInCenter, Qt::Key_End);
            // The bar's highest value, 150, divided by ten.
            QCOMPARE(engine.StayInCenter, 15.0);
            QTest::keyClick(Ui().tbSpeedChange, Qt::Key_PageUp);
            // A page moves this bar by 2, from 9 to 11.
            QCOMPARE(Ui().tbSpeedChange->value(), 11);
            // The product is worked out in long double and rounded to double once, at the end.
            QCOMPARE(engine.SpeedChange, static_cast<double>(11 * 0.01L));
        });
    }

    void trackBarWithoutRunAppliesAtNextStart() {
        QTest::keyClick(Ui().tbMaxSpeed, Qt::Key_End);
        QCOMPARE(Ui().tbMaxSpeed->value(), 30);
        // The bar was moved when there was no engine to change; the start reads it, and 30 gives
        // 15.0.
        InsideRun(Window(), [&] { QCOMPARE(Window().Engine->MaxSpeed, 15.0); });
    }

    // The first tick starts the run; every tick shows the boid moves since the previous one.
    // The ticks come by hand here, at moments the test chooses.
    void automaticStartAndRateLabel() {
        QStringList readings;
        QStringList counted;
        const auto tick = [&] {
            // Taken before the tick, because the tick shows the counter and then starts it again
            // from zero.
            counted << QString::number(Window().BoidMoveCount);
            Window().tmrBoidCountTimer();
            readings << Ui().lblBoidsPerSecond->text();
        };
        tick();  // the first tick: the start waits for the event loop
        QVERIFY(!Window().Running);
        bool ranFromTick = false;
        // Schedule and not RunStages: the tick has to start this run, so the helper must not call
        // RunBoids itself.
        Schedule(Window(),
                 std::make_shared<std::vector<TStage>>(std::vector<TStage>{
                     {0, [&] { ranFromTick = Window().Running; }},
                     {30, tick},  // the second tick, inside the run: no new start
                     {30, tick}}),
                 0);
        // All three conditions are needed, since before the start the run is not going either.
        QTRY_VERIFY(ranFromTick && !Window().Running && !Window().Engine);
        QVERIFY(Window().AutoStarted);
        QCOMPARE(readings.size(), 3);
        // The label shows the bare count, neither scaled nor averaged.
        QCOMPARE(readings, counted);
        // Begins at 1, since the first reading was made before there was a run. Each step moves
        // all 25 boids, so the other two must be multiples of 25.
        for (int i = 1; i < 3; ++i) {
            const int value = readings[i].toInt();
            QVERIFY2(value > 0 && value % 25 == 0, qPrintable(readings.join(',')));
        }
        // Stopped: the label falls to 0 by the second tick after the stop, and no tick starts
        // a run again.
        tick();
        // The first of the two shows the moves left over since the last tick in the run, the
        // second an empty counter.
        tick();
        QCOMPARE(readings.last(), QStringLiteral("0"));
        // A start asked for by a tick waits in the event queue; handling the queue here would
        // bring it out.
        QCoreApplication::processEvents();
        QVERIFY(!Window().Running);
    }

    void failedTimerStartIsRetried() {
        Ui().txtNumberOfBoids->setText(QStringLiteral("abc"));
        // Each tick queues a start and processEvents carries it out, so two rounds give two
        // messages.
        for (int i = 0; i < 2; ++i) {
            Window().tmrBoidCountTimer();
            QCoreApplication::processEvents();
        }
        QCOMPARE(g_errors, (QStringList{"'abc' is not a valid integer value",
                                        "'abc' is not a valid integer value"}));
        // The mark is set only by a start that worked, which is why the next tick tries again.
        QVERIFY(!Window().AutoStarted);
        QVERIFY(!Window().Engine);
        Ui().txtNumberOfBoids->setText(QStringLiteral("25"));
        Window().tmrBoidCountTimer();
        // Armed before the waiting below lets the run begin, so it fires inside the run and ends
        // it.
        QTimer::singleShot(30, &Window(), [&] { Window().cmdStopClick(); });
        QTRY_VERIFY(Window().AutoStarted && !Window().Running && !Window().Engine);
    }

    void badNumberOfBoids() {
        // The dollar sign opens a hexadecimal number; 1 is a digit of it and Z is not, so the
        // whole text is refused and quoted with its leading blank.
        Ui().txtNumberOfBoids->setText(QStringLiteral(" $1Z"));
        Action(Window(), "Startboids1")->trigger();
        // The item only asks for the start, which comes from the event loop, so the test has to
        // wait for the message.
        QTRY_COMPARE(g_errors.size(), 1);
        QCOMPARE(g_errors.first(), QStringLiteral("' $1Z' is not a valid integer value"));
        QVERIFY(!Window().Engine);
        QVERIFY(!Window().Running);

        g_errors.clear();
        Ui().txtNumberOfBoids->setText(QStringLiteral(" $A"));  // blanks and hex: 10 boids
        InsideRun(Window(), [&] {
            QCOMPARE(Window().Engine->MovableList.Count(), 25);  // the preset's size
            Ui().txtNumberOfBoids->setText(QStringLiteral("12x"));
            // The same kind of mistake inside a run: the handler shows the message, and neither
            // the flock nor the run is touched.
            QTest::mouseClick(Ui().cmdAdjustBoidCount, Qt::LeftButton);
            QCOMPARE(g_errors, QStringList{"'12x' is not a valid integer value"});
            QCOMPARE(Window().Engine->MovableList.Count(), 25);
            QVERIFY(Window().Running);
        });
    }

    // The window flies at most 25000 boids: a larger number from the box or a preset is
    // refused with the range, and nothing changes.
    void tooManyBoidsAreRefused() {
        const auto tooMany = [](const char* count) {
            return QString::fromLatin1(count) +
                   QStringLiteral(" boids are too many: the number of boids must be at most 25000");
        };
        // One more than the limit, the smallest number that must be refused.
        Ui().txtNumberOfBoids->setText(QStringLiteral("25001"));
        Action(Window(), "Startboids1")->trigger();
        QTRY_COMPARE(g_errors.size(), 1);
        QCOMPARE(g_errors.first(), tooMany("25001"));
        QVERIFY(!Window().Engine);
        QVERIFY(!Window().Running);

        g_errors.clear();
        Ui().txtNumberOfBoids->setText(QStringLiteral("25"));
        InsideRun(Window(), [&] {
            auto& list = Window().Engine->MovableList;
            // The largest 32-bit integer still reads as a number, so it is the range check that
            // refuses it and not the conversion.
            Ui().txtNumberOfBoids->setText(QStringLiteral("2147483647"));
            // Enter in the box presses the default button, which adjusts the flock.
            QTest::keyClick(Ui().txtNumberOfBoids, Qt::Key_Return);
            QCOMPARE(g_errors, QStringList{tooMany("2147483647")});
            QCOMPARE(list.Count(), 25);
            QVERIFY(Window().Running);
        });
    }

    // A preset with too many boids shows the message once and loads with 25 boids: a start
    // from it runs, with the preset's track bars and obstacles.
    void presetWithTooManyBoidsLoadsWith25() {
        {
            // The block ends this object before the new window reads the file.
            boids::TIniFile ini(IniPath().toStdString());
            ini.WriteInteger("Huge", "tbTurnRate", 30);
            ini.WriteInteger("Huge", "boidcount", 30000);
            ini.WriteString("Huge", "obstacle 0", "100,80,20");
            ini.WriteInteger("Huge", "obstacle count", 1);
        }
        // Showing it selects the first entry, so the start below finds "Huge" named in the box.
        NewWindow();
        QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("Huge"));
        const QStringList once{
            QStringLiteral("30000 boids are too many: the number of boids must be at most 25000")};
        // A valid number that is not 25, so the 25 checked later must have come from the load.
        Ui().txtNumberOfBoids->setText(QStringLiteral("40"));
        // Started by the timer, as at program start: the run goes on and the next tick
        // starts nothing (a failed start would be tried again at every tick).
        int stepsSeen = 0;
        Window().tmrBoidCountTimer();
        QTimer::singleShot(100, &Window(), [&] {
            QVERIFY(Window().Running);
            auto& engine = *Window().Engine;
            QCOMPARE(g_errors, once);
            QCOMPARE(engine.MovableList.Count(), 25);
            QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("25"));
            // The preset's 30 on the bar, a hundredth each. The rest of the preset took effect
            // although its size was refused.
            QCOMPARE(engine.TurnRate, 0.3);
            QCOMPARE(engine.ObstacleList.Count(), 1);
            // Read before the tick below, which clears the counter.
            stepsSeen = Window().BoidMoveCount;
            Window().tmrBoidCountTimer();
            // Leaves another 100 ms in which a second, wrong start would come up and show its
            // message again.
            QTimer::singleShot(100, &Window(), [&] { Window().cmdStopClick(); });
        });
        QTRY_VERIFY(Window().AutoStarted && !Window().Running);
        QVERIFY(stepsSeen > 0);
        QCOMPARE(g_errors, once);
        // Picked from the list during a run: the same.
        g_errors.clear();
        InsideRun(Window(), [&] {
            // The start of this run has loaded the preset and shown the message once already; only
            // the pick is to be counted.
            g_errors.clear();
            QTest::keyClick(Ui().tbTurnRate, Qt::Key_Home);
            // The bar and the flock are both moved away from the preset, so that the pick has
            // something to restore.
            Window().Engine->AdjustMovableCount(7);
            Pick(Window(), 0);
            QCOMPARE(g_errors, once);
            QCOMPARE(Window().Engine->MovableList.Count(), 25);
            QCOMPARE(Ui().tbTurnRate->value(), 30);
        });
    }

    // A failed allocation in a handler is shown as an error, also inside a run, which goes on.
    void outOfMemoryInAHandlerIsShown() {
        // Makes the Exit item a handler that runs out of memory whenever it is triggered.
        Window().ExitProcess = [](int) { throw std::bad_alloc(); };
        const QStringList shown{QStringLiteral("Not enough memory to finish this action")};
        QAction* exit = Action(Window(), "Exit1");
        // Sent from a timer, so the exception comes out of event handling and not out of a direct
        // call in this test.
        QTimer::singleShot(0, exit, &QAction::trigger);
        QTRY_COMPARE(g_errors, shown);
        g_errors.clear();
        bool running = false;
        // The throw happens between the two stages, in the middle of the run; 100 ms later the run
        // must still be going.
        RunStages(Window(), {{0, [&] { QTimer::singleShot(0, exit, &QAction::trigger); }},
                             {100, [&] { running = Window().Running; }}});
        QCOMPARE(g_errors, shown);
        QVERIFY(running);
    }

    void adjustBoidCountAndEnter() {
        InsideRun(Window(), [&] {
            auto& list = Window().Engine->MovableList;
            // The boids themselves and not their places, because they go on moving.
            std::vector<boids::TMovable*> first;
            for (int i = 0; i < 10; ++i) {
                first.push_back(list[i]);
            }
            Ui().txtNumberOfBoids->setText(QStringLiteral("10"));
            QTest::mouseClick(Ui().cmdAdjustBoidCount, Qt::LeftButton);
            QCOMPARE(list.Count(), 10);
            for (int i = 0; i < 10; ++i) {
                // Shrinking takes boids from the end: the first ten stay, in their order.
                QCOMPARE(list[i], first[static_cast<std::size_t>(i)]);
            }
            // Enter in the box presses the default button.
            Ui().txtNumberOfBoids->setFocus();
            // Selected so that the typed digits replace the old number and are not added to it.
            Ui().txtNumberOfBoids->selectAll();
            QTest::keyClicks(Ui().txtNumberOfBoids, QStringLiteral("40"));
            QTest::keyClick(Ui().txtNumberOfBoids, Qt::Key_Return);
            QCOMPARE(list.Count(), 40);
            // Boids added later take the engine's current settings, here half of the bar's 12.
            QCOMPARE(list.Last()->MaxSpeed, 6.0);
        });
        // Outside a run the button does nothing.
        Ui().txtNumberOfBoids->setText(QStringLiteral("abc"));
        // The text is no number, yet no message comes: without a run the box is not even read.
        QTest::mouseClick(Ui().cmdAdjustBoidCount, Qt::LeftButton);
        QVERIFY(g_errors.isEmpty());
    }

    void stopThenStartGivesNewFlock() {
        std::vector<std::pair<double, double>> before;
        bool sawNewRun = false;
        // The stage helpers stop one run and no more, so the two runs are timed by hand here.
        QTimer::singleShot(0, &Window(), [&] {
            before = Positions(*Window().Engine);
            // Stop and start in the same handler: the start waits for the stopping run.
            Window().cmdStopClick();
            Window().cmdStartClick();
            // Armed in the first run but due 300 ms later, when the second one has replaced it.
            QTimer::singleShot(300, &Window(), [&] {
                sawNewRun = Window().Running && Window().Engine;
                QVERIFY(sawNewRun);
                QVERIFY(Positions(*Window().Engine) != before);
                Window().cmdStopClick();
            });
        });
        // Returns when the first run ends. The second starts from the event loop, which the
        // waiting below keeps going.
        Window().RunBoids();
        QTRY_VERIFY(sawNewRun && !Window().Running && !Window().Engine);
    }

    void startWhileRunningDoesNothing() {
        boids::TBoidEngine* engine = nullptr;
        RunStages(Window(), {{0,
                              [&] {
                                  // The raw pointer serves only for the comparison in the next
                                  // stage.
                                  engine = Window().Engine.get();
                                  Action(Window(), "Startboids1")->trigger();
                              }},
                             {100, [&] { QCOMPARE(Window().Engine.get(), engine); }}});
        QVERIFY(!Window().Engine);
    }

    void clickPlacesObstacleAlsoWhenHidden() {
        // Without a run a click places nothing.
        QTest::mouseMove(Ui().Image1, QPoint(50, 60));
        QTest::mouseClick(Ui().Image1, Qt::LeftButton, {}, QPoint(50, 60));
        // The position is followed without a run too, so the first click of a run already has a
        // place.
        QCOMPARE(Window().MouseX, 50);
        QCOMPARE(Window().MouseY, 60);
        RunStages(Window(),
                  {{0,
                    [&] {
                        // Refers into the engine and so holds only as long as this run.
                        auto& obstacles = Window().Engine->ObstacleList;
                        QTest::mouseMove(Ui().Image1, QPoint(100, 80));
                        QTest::mouseClick(Ui().Image1, Qt::LeftButton, {}, QPoint(100, 80));
                        QCOMPARE(obstacles.Count(), 1);
                        Ui().chkObstacle->click();  // "Use obstacles" off: hides the existing one
                        // Turning the box off hides the obstacles that exist at that moment.
                        QVERIFY(!obstacles[0]->Visible);
                        QTest::mouseMove(Ui().Image1, QPoint(300, 200));
                        QTest::mouseClick(Ui().Image1, Qt::LeftButton, {}, QPoint(300, 200));
                        QCOMPARE(obstacles.Count(), 2);
                        // A new obstacle is made visible whatever the box says, so after this
                        // click one is hidden and one shows.
                        const boids::TObstacle& placed = *obstacles[1];
                        QCOMPARE(placed.X, 300.0);
                        QCOMPARE(placed.Y, 200.0);
                        QCOMPARE(placed.Radius, 20);
                        QCOMPARE(placed.Color, boids::clYellow);
                        QVERIFY(placed.Visible);
                    }},
                   {100, [&] {
                        // Drawn by the steps since: the new disc's centre is yellow, the hidden one
                        // is not drawn.
                        QCOMPARE(Ui().Image1->Bitmap().Pixel(300, 200), boids::clYellow);
                        QCOMPARE(Ui().Image1->Bitmap().Pixel(100, 80) == boids::clYellow, false);
                    }}});
    }

    void cursorBoidTurnsLeftOnClick() {
        // This boid exists without a run, unlike the flock.
        QVERIFY(Window().CursorBoid);
        const double heading = Window().CursorBoid->Heading;
        QTest::mouseClick(Ui().Image1, Qt::LeftButton, {}, QPoint(10, 10));
        // The click takes exactly 1.0 off the heading, without bringing the result back into a
        // range first.
        QCOMPARE(Window().CursorBoid->Heading, heading - 1.0);
    }

    void hideObstaclesTwice() {
        InsideRun(Window(), [&] {
            auto& obstacles = Window().Engine->ObstacleList;
            // Added to the list directly, so the test does not depend on the mouse.
            obstacles.Add(boids::NewObstacle(*Window().Engine, 10, 10));
            QAction* hide = Action(Window(), "Hideobstacles1");
            // The tick says whether the obstacles are hidden.
            QVERIFY(hide->isCheckable());
            QVERIFY(!hide->isChecked());
            // Item and box are opposites of one another: a tick on the item means no tick in the
            // box. Each trigger turns both over and sets the obstacles to match.
            hide->trigger();
            QVERIFY(!Ui().chkObstacle->isChecked());
            QVERIFY(!obstacles[0]->Visible);
            QVERIFY(hide->isChecked());
            hide->trigger();
            QVERIFY(Ui().chkObstacle->isChecked());
            QVERIFY(obstacles[0]->Visible);
            QVERIFY(!hide->isChecked());
            Ui().chkObstacle->click();  // the box itself moves the tick too
            QVERIFY(hide->isChecked());
            Ui().chkObstacle->click();
            // Only the tick tells the state; the caption stays the same.
            QCOMPARE(hide->text(), QStringLiteral("&Hide obstacles"));
            Action(Window(), "Clearallobstacles1")->trigger();
            QCOMPARE(obstacles.Count(), 0);
        });
    }

    void blankingBoxAndNewRun() {
        InsideRun(Window(), [&] {
            // The box starts checked, so this click turns blanking off in the engine of this run.
            Ui().chkBlanking->click();
            QVERIFY(!Window().Engine->Blanking);
        });
        // A new engine blanks again whatever the box shows.
        InsideRun(Window(), [&] { QVERIFY(Window().Engine->Blanking); });
        // The new engine does not change the box, which stays as the user left it.
        QVERIFY(!Ui().chkBlanking->isChecked());
    }

    void turmoil() {
        Action(Window(), "Causesometurmoil1")->trigger();  // no run: nothing to do
        InsideRun(Window(), [&] {
            auto& list = Window().Engine->MovableList;
            Action(Window(), "Causesometurmoil1")->trigger();
            for (int i = 0; i < list.Count(); ++i) {
                // The turmoil gives each boid a heading of -pi plus a whole number of hundredths.
                // Adding pi and dividing by 0.01 gets that number back; a heading of -3.04159
                // gives 10.
                const double steps = (list[i]->Heading + std::numbers::pi) / 0.01;
                // The division is not exact, so the result may miss a whole number by a rounding
                // error.
                QVERIFY(std::fabs(steps - std::round(steps)) < 1e-6);
                // Whole numbers from 0 to 626 pass. 626 hundredths are 6.26, just short of a full
                // turn of about 6.283.
                QVERIFY(steps > -0.5 && steps < 626.5);
            }
        });
    }

    // Help, About... shows the About window with the shipped document, also during a run;
    // on an open window it only brings it to the front.
    void aboutShowsTheDocument() {
        QVERIFY(QFile::copy(QStringLiteral(BOIDS_ABOUT_RTF),
                            m_folder->filePath(QStringLiteral("about.rtf"))));
        // Put back after the run, because the current folder belongs to the whole process.
        const QString before = QDir::currentPath();
        QDir::setCurrent(m_folder->path());
        boids::TfrmAbout about;
        // The window keeps only the address, so the object has to outlive the run in which the
        // item is used.
        Window().AboutWindow = &about;
        InsideRun(Window(), [&] {
            Action(Window(), "About1")->trigger();
            QVERIFY(about.isVisible());
            QVERIFY(about.txtAbout()->toPlainText().contains(QStringLiteral("Boids")));
            // A mark in the text: if the second call read the document again, the mark would be
            // gone.
            about.txtAbout()->setPlainText(QStringLiteral("edited"));
            Action(Window(), "About1")->trigger();
            QCOMPARE(about.txtAbout()->toPlainText(), QStringLiteral("edited"));
        });
        QDir::setCurrent(before);
        QVERIFY(g_errors.isEmpty());
    }

    void statisticsPlacement_data() {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QPoint>("at");
        const QRect screen(0, 0, 1600, 900);
        const QSize statistics(880, 660);
        // QRect counts its right edge as left + width - 1, so 93 + 666 - 1 = 758.
        const QRect window(93, 87, 666, 500);  // right edge at 758
        QTest::newRow("room on the right")
            << window << statistics << QRect(0, 0, 1920, 1080) << QPoint(767, 87);
        // On the right it would end at 1666 + 8 + 880 = 2554, past 1920. On the left it starts at
        // 1000 - 8 - 880 = 112.
        QTest::newRow("room on the left only") << QRect(1000, 100, 666, 500) << statistics
                                               << QRect(0, 0, 1920, 1080) << QPoint(112, 100);
        // Neither side has 888 pixels to spare. Below, it starts at 87 + 500 + 8 = 595 and ends at
        // 1255, within 1400.
        QTest::newRow("room below only") << QRect(700, 87, 666, 500) << statistics
                                         << QRect(0, 0, 1600, 1400) << QPoint(700, 595);
        // Starting at 800 it would end at 1680, so it moves left to 1600 - 880 = 720.
        QTest::newRow("below, moved in from the right edge")
            << QRect(800, 87, 666, 500) << statistics << QRect(0, 0, 1600, 1400)
            << QPoint(720, 595);
        // Right would end at 1647 of 1600, and below at 1255 of 900. It is pushed back to 1600 -
        // 880 = 720 and covers part of the main window.
        QTest::newRow("no room: at the right edge, never past it")
            << window << statistics << screen << QPoint(720, 87);
        // From 600 it would end at 1260, so its top moves up to 1080 - 660 = 420.
        QTest::newRow("beside, moved up to end at the bottom")
            << QRect(93, 600, 666, 200) << statistics << QRect(0, 0, 1920, 1080)
            << QPoint(767, 420);
        QTest::newRow("larger than the screen: at its top left")
            << window << QSize(2000, 1000) << screen << QPoint(0, 0);
        // The room need not begin at 0: 1700 + 666 + 8 = 2374, and 2374 + 880 = 3254 is still
        // within 1600 + 1920 = 3520.
        QTest::newRow("a second screen") << QRect(1700, 50, 666, 500) << statistics
                                         << QRect(1600, 0, 1920, 1080) << QPoint(2374, 50);
    }

    void statisticsPlacement() {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QRect, room);
        QFETCH(QPoint, at);
        // The last argument is the gap between the two windows in pixels.
        QCOMPARE(boids::PlaceBeside(main, size, room, 8), at);
    }

    // On the test's small screen the statistics window has no room beside the main window:
    // it opens within the screen, never past its edges.
    void statisticsWindowOpensOnTheScreen() {
        Action(Window(), "Statistics1")->trigger();
        auto& statistics = Window().Statistics();
        // The frame belongs to the window manager and is counted below, so the window has to be on
        // the screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&statistics));
        // The part of the screen left free by panels and docks.
        const QRect room = Window().screen()->availableGeometry();
        QVERIFY2(room.contains(statistics.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(statistics.frameGeometry().x())
                                .arg(statistics.frameGeometry().y())
                                .arg(statistics.frameGeometry().width())
                                .arg(statistics.frameGeometry().height())));
    }

    void exitAndCloseEndTheProcess() {
        InsideRun(Window(), [&] {
            Action(Window(), "Exit1")->trigger();
            // The hook returns, so the run goes on after Exit and the stage helper ends it as
            // usual.
            QCOMPARE(m_exitCodes, std::vector<int>{0});
        });
        Window().close();
        // Closing the window takes the same way out as the menu item and adds a second 0.
        QCOMPARE(m_exitCodes, (std::vector<int>{0, 0}));
        // The close itself is refused: ending the process is what would take the window away, and
        // here the hook only records the code.
        QVERIFY(Window().isVisible());
    }

    void pacing_data() {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<int>("limit");
        QTest::addColumn<qint64>("next");
        QTest::addColumn<qint64>("wait");
        // Nanoseconds in a millisecond. At 50 steps per second a step is due every 20 of them.
        constexpr qint64 Ms = 1'000'000;
        QTest::newRow("on time") << 0LL << 0LL << 50 << 20 * Ms << 20 * Ms;
        // The wait is what is left of the period, 20 - 5 = 15 ms, so the time a step takes does
        // not slow the rate.
        QTest::newRow("the step took a while") << 0LL << 5 * Ms << 50 << 20 * Ms << 15 * Ms;
        QTest::newRow("next one due now") << 0LL << 20 * Ms << 50 << 20 * Ms << 0LL;
        // The next step was due at 20 and it is 30. The due time stays at 20, so the one after it
        // is due at 40 and the 10 ms are made up.
        QTest::newRow("late by less than a period catches up")
            << 0LL << 30 * Ms << 50 << 20 * Ms << 0LL;
        QTest::newRow("late by exactly a period still catches up")
            << 0LL << 40 * Ms << 50 << 20 * Ms << 0LL;
        // At 41 the step due at 20 is 21 ms late, more than a period. The schedule begins again
        // from now, so there is no burst of steps to catch up.
        QTest::newRow("far behind starts afresh") << 0LL << 41 * Ms << 50 << 41 * Ms << 0LL;
        // Due at 27 and read at 5000: the missed steps are dropped, not replayed.
        QTest::newRow("a stall of seconds") << 7 * Ms << 5000 * Ms << 50 << 5000 * Ms << 0LL;
        // 1,000,000,000 / 3 loses its fraction.
        QTest::newRow("period cut to whole ns")
            << 0LL << 0LL << 3 << 333'333'333LL << 333'333'333LL;
        // A period of 10,000 ns, counted from the due time of 100.
        QTest::newRow("highest limit") << 100LL << 100LL << 100000 << 10'100LL << 10'000LL;
    }

    void pacing() {
        QFETCH(qint64, due);
        QFETCH(qint64, now);
        QFETCH(int, limit);
        QFETCH(qint64, next);
        QFETCH(qint64, wait);
        const boids::TStepPace pace = boids::PaceNextStep(due, now, limit);
        QCOMPARE(pace.NextDueNs, next);
        QCOMPARE(pace.WaitNs, wait);
    }

    // The pacing goes by the clock the window is handed: one that races ahead by a second
    // at every reading never makes a run limited to one step per second wait.
    void pacingReadsTheWindowsClock() {
        // Captured by reference and raised at each reading, so no two readings are less than a
        // full period of the limit below apart.
        std::int64_t fake = 0;
        Window().Clock = [&fake] { return fake += 1'000'000'000; };
        Ui().txtStepLimit->setValue(1);
        int boidMoves = 0;
        // Setting the counter to 0 in the first stage leaves out the moves made before it.
        RunStages(Window(), {{0, [&] { Window().BoidMoveCount = 0; }},
                             {200, [&] { boidMoves = Window().BoidMoveCount; }}});
        // Dividing by the 25 boids turns moves into steps. Paced by real time, a limit of 1 would
        // allow about one step in these 200 ms, far from more than 5.
        QVERIFY2(boidMoves / 25 > 5, qPrintable(QString::number(boidMoves / 25)));
    }

    // Coarse, in real time: with a limit of 50 steps per second about 50 steps in a second.
    void stepLimitPacesTheRun() {
        Ui().txtStepLimit->setValue(50);
        int boidMoves = 0;
        RunStages(Window(), {{0, [&] { Window().BoidMoveCount = 0; }},
                             {1000, [&] { boidMoves = Window().BoidMoveCount; }}});
        const int steps = boidMoves / 25;
        // The range is wide on purpose of the clock: time lost beyond one period is not made up,
        // so a busy machine stays below 50, and a few steps above it are let through.
        QVERIFY2(steps >= 5 && steps <= 60, qPrintable(QString::number(steps)));
    }

    void savePicture() {
        const QString path = m_folder->filePath(QStringLiteral("frame.png"));
        InsideRun(Window(), [&] { Window().SavePicture(path); });
        QImage image(path);
        // A file that could not be read would give an image without a size, so this also shows
        // that the picture was written. It has the size of the drawing area.
        QCOMPARE(image.size(), QSize(528, 387));
    }

    void filterExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        // The extension to add is taken from the pattern in the brackets.
        const QString png = QStringLiteral("PNG images (*.png)");
        QTest::newRow("no extension") << "pic1" << png << "pic1.png";
        // Only the file name counts: a dot in a folder's name is not an extension.
        QTest::newRow("a dot in the folder only")
            << "/tmp/v1.2/pic1" << png << "/tmp/v1.2/pic1.png";
        // The dot already typed is used, so the result does not have two.
        QTest::newRow("ends in a dot") << "pic1." << png << "pic1.png";
        QTest::newRow("the extension") << "pic1.png" << png << "pic1.png";
        // Recognised whatever the letter case, and left as the user typed it.
        QTest::newRow("in capitals") << "pic1.PNG" << png << "pic1.PNG";
        // An extension of the user's own is respected, even if it is not the filter's.
        QTest::newRow("another extension") << "pic1.v2" << png << "pic1.v2";
        QTest::newRow("cancelled") << "" << png << "";
        QTest::newRow("CSV") << "flock"
                             << "CSV files (*.csv)"
                             << "flock.csv";
        // A pattern without an extension has nothing to offer, so the name stays.
        QTest::newRow("filter without one") << "flock"
                                            << "All files (*)"
                                            << "flock";
    }

    void filterExtension() {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QCOMPARE(boids::WithFilterExtension(typed, filter), saved);
    }

    // Save picture and the statistics' Export add the extension to a name typed without one.
    void savesAddTheExtension() {
        const QString picture = m_folder->filePath(QStringLiteral("pic1"));
        const QString table = m_folder->filePath(QStringLiteral("flock"));
        // The hooks answer in place of the file dialogs, which would wait for a user.
        Window().AskPictureFileName = [&] { return picture; };
        Window().Statistics().AskExportFileName = [&] { return table; };
        RunStages(
            Window(),
            {{0, [&] { Action(Window(), "Savepicture1")->trigger(); }},
             {300, [&] { QTest::mouseClick(Window().Statistics().cmdExport, Qt::LeftButton); }}});
        QVERIFY(g_errors.isEmpty());
        QCOMPARE(QImage(picture + QStringLiteral(".png")).size(), QSize(528, 387));
        // The bare name must not exist beside the full one: the extension is added before the file
        // is opened.
        QVERIFY(!QFile::exists(picture));
        QVERIFY(QFile::exists(table + QStringLiteral(".csv")));
        QVERIFY(!QFile::exists(table));
    }

    // ---- Presets ----

    // Opening the list loads nothing, also when the box names a saved preset that the bars
    // no longer show; picking from the list loads it.
    void openingTheListLoadsNothing() {
        Ui().cboBoidStyles->setEditText(QStringLiteral("Calm"));
        // Saved with the turn rate at its first value of 5, which is how a load can be recognised
        // below.
        Window().cmdSaveSettingsClick();
        Ui().cboBoidStyles->lineEdit()->setFocus();
        // Moved to 30 and not saved, so any load would throw the bar back to 5.
        QTest::keyClick(Ui().tbTurnRate, Qt::Key_End);
        auto* combo = Ui().cboBoidStyles;
        // The press goes 5 pixels from the right edge, onto the arrow and not into the edit field.
        QTest::mousePress(combo, Qt::LeftButton, {},
                          QPoint(combo->width() - 5, combo->height() / 2));
        QVERIFY(combo->view()->isVisible());
        // Gives a load that was only queued the chance to happen before the bar is checked.
        QCoreApplication::processEvents();
        QCOMPARE(Ui().tbTurnRate->value(), 30);
        // The keys go to the open list, not to the box, and so choose an entry as a user would.
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        QVERIFY(!combo->view()->isVisible());
        QCOMPARE(Ui().tbTurnRate->value(), 5);
        // Leaving the box by Tab loads nothing either.
        QTest::keyClick(Ui().tbTurnRate, Qt::Key_End);
        combo->lineEdit()->setFocus();
        QTest::keyClick(combo->lineEdit(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QCOMPARE(Ui().tbTurnRate->value(), 30);
    }

    void saveDuringRunThenPickRestores() {
        InsideRun(Window(), [&] {
            auto& engine = *Window().Engine;
            // Not at the same place, so that the check after the pick can tell their order.
            engine.ObstacleList.Add(boids::NewObstacle(*Window().Engine, 245, 130));
            engine.ObstacleList.Add(boids::NewObstacle(*Window().Engine, 100, 300));
            Ui().txtNumberOfBoids->setText(QStringLiteral("30"));
            QTest::mouseClick(Ui().cmdAdjustBoidCount, Qt::LeftButton);
            QTest::keyClick(Ui().tbTurnRate, Qt::Key_End);
            Ui().cboBoidStyles->setEditText(QStringLiteral("Calm"));
            QTest::mouseClick(Ui().cmdSaveSettings, Qt::LeftButton);
            QVERIFY(g_errors.isEmpty());
            // The save has put the new name into the list.
            QCOMPARE(Ui().cboBoidStyles->count(), 1);
            QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("Calm"));
            // Change everything, then pick the preset from the list.
            QTest::keyClick(Ui().tbTurnRate, Qt::Key_Home);
            // Obstacles, flock and bar now all differ from what was saved.
            engine.ObstacleList.Clear();
            engine.AdjustMovableCount(5);
            QTest::keyClicks(Ui().cboBoidStyles->lineEdit(),
                             QStringLiteral("x"));  // "Calmx": typing loads nothing
            QCOMPARE(engine.MovableList.Count(), 5);
            QCOMPARE(Ui().tbTurnRate->value(), 0);
            // The pick also puts the text back to "Calm", as the x typed above is still in the
            // box.
            Pick(Window(), 0);
            QCOMPARE(Ui().tbTurnRate->value(), 30);
            QCOMPARE(engine.TurnRate, 0.3);
            QCOMPARE(engine.MovableList.Count(), 30);
            QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("30"));
            QCOMPARE(engine.ObstacleList.Count(), 2);
            // The obstacles come back in the order in which they were saved.
            QCOMPARE(engine.ObstacleList[0]->X, 245.0);
            QCOMPARE(engine.ObstacleList[1]->Y, 300.0);
        });
        QFile file(IniPath());
        // Opened without the text flag, so the line ends arrive as they are on disk.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // Lines end in CR and LF on each platform, and the keys stand in a fixed order.
        QVERIFY(text.contains("[Calm]\r\ntbMaxSpeed=12\r\ntbSpeedChange=9\r\n"));
        QVERIFY(text.contains(
            "tbLineLength=4\r\ntbStayInCenter=0\r\nboidcount=30\r\n"
            "obstacle 0=245,130,20\r\nobstacle 1=100,300,20\r\nobstacle count=2\r\n"));
        // Outside a run a pick restores the bars and the box but no obstacles.
        QTest::keyClick(Ui().tbTurnRate, Qt::Key_Home);
        Pick(Window(), 0);
        QCOMPARE(Ui().tbTurnRate->value(), 30);
        QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("30"));
    }

    void staleObstacleLinesStayAndAreIgnored() {
        Ui().cboBoidStyles->setEditText(QStringLiteral("Rocks"));
        InsideRun(Window(), [&] {
            auto& obstacles = Window().Engine->ObstacleList;
            for (int i = 0; i < 3; ++i) {
                // They stand at x = 0, 10 and 20, so the last is saved as 20,20,20.
                obstacles.Add(boids::NewObstacle(*Window().Engine, 10 * i, 20));
            }
            Window().cmdSaveSettingsClick();
            // From the end backwards, so that deleting one does not move the index of the next.
            obstacles.Delete(2);
            obstacles.Delete(1);
            Window().cmdSaveSettingsClick();
            obstacles.Clear();
            Window().LoadPreset();
            // The count decides how many lines are read, not the lines that are there.
            QCOMPARE(obstacles.Count(), 1);
        });
        boids::TIniFile ini(IniPath().toStdString());
        // The old line is still in the file; only the count keeps it out.
        QCOMPARE(QString::fromStdString(ini.ReadString("Rocks", "obstacle 2", "")),
                 QStringLiteral("20,20,20"));
        QCOMPARE(ini.ReadInteger("Rocks", "obstacle count", -1), 1);
    }

    void badObstacleLineStopsTheLoad() {
        boids::TIniFile ini(IniPath().toStdString());
        ini.WriteInteger("Bad", "boidcount", 12);
        // Fractions are cut off and not rounded: 10.9 becomes 10, 3.7 becomes 3 and 20.5 becomes
        // 20.
        ini.WriteString("Bad", "obstacle 0", "10.9,3.7,20.5");
        // The empty second field is no number, so the load breaks off at this line.
        ini.WriteString("Bad", "obstacle 1", "5,,20");
        // A good line, but behind the bad one, so it is never reached.
        ini.WriteString("Bad", "obstacle 2", "7,7,7");
        ini.WriteInteger("Bad", "obstacle count", 3);
        // Above the bar's maximum of 30, where a slider stops.
        ini.WriteInteger("Bad", "tbMaxSpeed", 99);
        InsideRun(Window(), [&] {
            // Named only once the run is going, so that the start does not load it.
            Ui().cboBoidStyles->setEditText(QStringLiteral("Bad"));
            auto& obstacles = Window().Engine->ObstacleList;
            obstacles.Add(boids::NewObstacle(*Window().Engine, 1, 1));
            QVERIFY_THROWS_EXCEPTION(boids::EConvertError, Window().LoadPreset());
            QCOMPARE(obstacles.Count(), 1);  // the old ones went, the first good line came
            QCOMPARE(obstacles[0]->X, 10.0);
            QCOMPARE(obstacles[0]->Y, 3.0);
            QCOMPARE(obstacles[0]->Radius, 20);
            QCOMPARE(Ui().tbMaxSpeed->value(), 30);
            // Bar and flock size took effect although the load threw, so they are applied before
            // the obstacle lines are read.
            QCOMPARE(Window().Engine->MovableList.Count(), 12);
        });
        // The same preset, now without an engine to hold obstacles, must load without an
        // exception.
        try {
            Window().LoadPreset();
        } catch (const boids::EConvertError&) {
            QFAIL("outside a run the obstacle lines are not read");
        }
    }

    // A start whose preset fails to load shows the error and leaves the flock motionless in
    // its engine; Stop and Start then replace it.
    void failedPresetLoadAtStart() {
        boids::TIniFile ini(IniPath().toStdString());
        ini.WriteString("Broken", "obstacle 0", "x,1,1");
        ini.WriteInteger("Broken", "obstacle count", 1);
        Ui().cboBoidStyles->setEditText(QStringLiteral("Broken"));
        Action(Window(), "Startboids1")->trigger();
        QTRY_COMPARE(g_errors.size(), 1);
        QCOMPARE(g_errors.first(), QStringLiteral("'x' is not a valid floating point value"));
        // The failure comes after the engine has been built, so there is something to stop, unlike
        // after a bad number in the box.
        QVERIFY(Window().Running);
        QVERIFY(Window().Engine);
        Window().cmdStopClick();
        // The next start must not load the broken preset again.
        Ui().cboBoidStyles->setEditText(QString());
        InsideRun(Window(), [&] { QCOMPARE(Window().Engine->MovableList.Count(), 25); });
        QVERIFY(!Window().Engine);
    }

    // An obstacle line of 1023 characters, or a long text in the box, is quoted short.
    void longValuesAreQuotedShort() {
        // The opening quote is left out here and put in front at each comparison: 40 characters,
        // three dots and the closing quote.
        const QString cut = QString(40, QLatin1Char('x')) + QStringLiteral("...'");
        boids::TIniFile ini(IniPath().toStdString());
        // Four characters in front of 1019 make a line of 1023.
        ini.WriteString("Long", "obstacle 0", "1,2," + std::string(1019, 'x'));
        ini.WriteInteger("Long", "obstacle count", 1);
        Ui().cboBoidStyles->setEditText(QStringLiteral("Long"));
        Action(Window(), "Startboids1")->trigger();
        QTRY_COMPARE(g_errors.size(), 1);
        QCOMPARE(g_errors.first(),
                 QLatin1Char('\'') + cut + " is not a valid floating point value");
        // The failed load has left a run standing, and it has to end before the next start can be
        // tried.
        Window().cmdStopClick();
        Ui().txtNumberOfBoids->setText(QString(300, QLatin1Char('x')));
        Action(Window(), "Startboids1")->trigger();
        QTRY_COMPARE(g_errors.size(), 2);
        // The integer message cuts its text the same way as the floating point one.
        QCOMPARE(g_errors.last(), QLatin1Char('\'') + cut + " is not a valid integer value");
    }

    void missingObstacleLineIsSkipped() {
        boids::TIniFile ini(IniPath().toStdString());
        ini.WriteString("Gap", "obstacle 1", "50,60,20");
        ini.WriteInteger("Gap", "obstacle count", 2);
        Ui().cboBoidStyles->setEditText(QStringLiteral("Gap"));
        InsideRun(Window(), [&] {
            // The gap is neither an error nor an obstacle at a made-up place.
            QCOMPARE(Window().Engine->ObstacleList.Count(), 1);
            QCOMPARE(Window().Engine->ObstacleList[0]->X, 50.0);
        });
        QVERIFY(g_errors.isEmpty());
    }

    void saveWithoutRunAndRefusedNames() {
        Ui().txtNumberOfBoids->setText(QStringLiteral("40"));
        Ui().cboBoidStyles->setEditText(QStringLiteral("Idle"));
        Window().cmdSaveSettingsClick();
        boids::TIniFile ini(IniPath().toStdString());
        // Without a flock to count, the size comes from the box.
        QCOMPARE(ini.ReadInteger("Idle", "boidcount", -1), 40);
        QCOMPARE(ini.ReadInteger("Idle", "obstacle count", -1), 0);

        // The bytes of the good save; none of the refused saves below may change them.
        const QByteArray before = [&] {
            QFile f(IniPath());
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        Ui().txtNumberOfBoids->setText(QStringLiteral("many"));
        Ui().cboBoidStyles->setEditText(QStringLiteral("Other"));
        // Called directly and not by the button, so that the exception reaches the test and is not
        // turned into a message.
        QVERIFY_THROWS_EXCEPTION(boids::EConvertError, Window().SavePreset());
        // Brackets mark a section's name in the file and a line break would end it, so such names
        // could not be read back.
        for (const QString& name : {QString(), QStringLiteral("a[b"), QStringLiteral("a]"),
                                    QStringLiteral("two\nlines")}) {
            // A good number again, so that only the name can be the reason for the refusal.
            Ui().txtNumberOfBoids->setText(QStringLiteral("25"));
            Ui().cboBoidStyles->setEditText(name);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, Window().SavePreset());
        }
        QFile after(IniPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Compared byte for byte: each refusal comes before anything is written, not half way
        // through.
        QCOMPARE(after.readAll(), before);
    }

    void listFilledOnShowAndErase() {
        {
            boids::TIniFile ini(IniPath().toStdString());
            ini.WriteInteger("First", "tbTurnRate", 9);
            ini.WriteInteger("Second", "tbTurnRate", 3);
        }
        // A fresh window reads the list when it is shown and selects the first entry
        // without loading it.
        NewWindow();
        QCOMPARE(Ui().cboBoidStyles->count(), 2);
        QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("First"));
        // The preset holds 9 and the bar still shows its first value, so selecting an entry is not
        // loading it.
        QCOMPARE(Ui().tbTurnRate->value(), 5);
        // Picking the second and erasing it removes the section and the entry.
        Pick(Window(), 1);
        QCOMPARE(Ui().tbTurnRate->value(), 3);
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);
        QCOMPARE(Ui().cboBoidStyles->count(), 1);
        // The entry has gone from the list, but its name stays in the box.
        QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("Second"));
        std::vector<std::string> sections;
        // A new object for each look at the file, so that it sees what the window has written
        // since.
        boids::TIniFile(IniPath().toStdString()).ReadSections(sections);
        QCOMPARE(sections, std::vector<std::string>{"First"});
        // Right after a save nothing is selected: erase removes the section only.
        Ui().cboBoidStyles->setEditText(QStringLiteral("First"));
        Window().cmdSaveSettingsClick();
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);
        // The entry stays listed although its section has gone from the file.
        QCOMPARE(Ui().cboBoidStyles->count(), 1);
        boids::TIniFile(IniPath().toStdString()).ReadSections(sections);
        QVERIFY(sections.empty());
    }

    // A presets file that cannot be written: the error names it and the reason, and nothing
    // else changes.
    void failedSaveAndEraseShowUnableToWrite() {
        boids::TIniFile(IniPath().toStdString()).WriteInteger("A", "boidcount", 30);
        // No one may write, the owner included.
        QVERIFY(QFile::setPermissions(IniPath(),
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // A new window, so that the list shows the preset written above.
        NewWindow();
        QCOMPARE(Ui().cboBoidStyles->count(), 1);
        Ui().cboBoidStyles->setEditText(QStringLiteral("B"));
        QTest::mouseClick(Ui().cmdSaveSettings, Qt::LeftButton);
        const QString message = QStringLiteral("Unable to write to ") + IniPath() +
                                QStringLiteral(": the file is read-only");
        QCOMPARE(g_errors, QStringList{message});
        // The name is added to the list only after a save that worked.
        QCOMPARE(Ui().cboBoidStyles->count(), 1);
        QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("B"));
        // The erase needs a preset that exists, so the saved one is picked first.
        Pick(Window(), 0);
        QTest::mouseClick(Ui().cmdEraseStyle, Qt::LeftButton);
        // The same message for both actions, one for each click.
        QCOMPARE(g_errors, (QStringList{message, message}));
        QCOMPARE(Ui().cboBoidStyles->count(), 1);
        // Read from the file itself: the preset still has its value.
        QCOMPARE(boids::TIniFile(IniPath().toStdString()).ReadInteger("A", "boidcount", 0), 30);
    }

    // A presets file written by hand, in another program's spacing and letter case.
    void handWrittenPresetsLoad() {
        QVERIFY(QFile::copy(QStringLiteral(BOIDS_TEST_DATA_DIR "/ini/handwritten.ini"), IniPath()));
        NewWindow();
        QCOMPARE(Ui().cboBoidStyles->count(), 2);
        // The names are listed in the letter case of the file.
        QCOMPARE(Ui().cboBoidStyles->itemText(0), QStringLiteral("CALM"));
        QCOMPARE(Ui().cboBoidStyles->itemText(1), QStringLiteral("windy"));
        InsideRun(Window(), [&] {
            auto& engine = *Window().Engine;
            QCOMPARE(engine.MovableList.Count(), 30);  // the run loaded CALM, the first entry
            QCOMPARE(engine.ObstacleList.Count(), 1);
            QCOMPARE(engine.ObstacleList[0]->X, 245.0);
            Pick(Window(), 1);
            // Half of the bar's highest value, 30.
            QCOMPARE(engine.MaxSpeed, 15.0);
            QCOMPARE(engine.MovableList.Count(), 64);
            QCOMPARE(engine.ObstacleList.Count(), 1);  // windy lists no obstacles: they stay
        });
    }

    // Typing a name loads nothing, so a new name saves the settings on screen; Enter in the
    // box loads the preset it names (not the default button), and a run starts with it.
    void typingLoadsNothingEnterLoads() {
        // Belongs to the combo box and stays valid for the whole test.
        auto* edit = Ui().cboBoidStyles->lineEdit();
        InsideRun(Window(), [&] {
            auto& engine = *Window().Engine;
            Ui().cboBoidStyles->setEditText(QStringLiteral("b"));
            // Saves "b" with the settings of the start: turn rate 5 and 25 boids.
            Window().cmdSaveSettingsClick();
            // Bar and flock now differ from "b", so a load of it would show.
            QTest::keyClick(Ui().tbTurnRate, Qt::Key_End);
            Ui().txtNumberOfBoids->setText(QStringLiteral("12"));
            Window().cmdAdjustBoidCountClick();
            edit->setFocus();
            edit->clear();
            // The first letter typed already names the saved preset "b". Loading at that moment
            // would replace the settings meant for the new name.
            QTest::keyClicks(edit, QStringLiteral("bravo"));
            QCOMPARE(Ui().tbTurnRate->value(), 30);
            QCOMPARE(engine.TurnRate, 0.3);
            QCOMPARE(engine.MovableList.Count(), 12);
            QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("12"));
            Window().cmdSaveSettingsClick();

            // Enter with a saved name loads it, in any letter case; the flock size in the
            // box is not applied by the default button.
            Ui().txtNumberOfBoids->setText(QStringLiteral("3"));
            edit->setFocus();
            edit->clear();
            // The preset is called "b"; the capital shows that letter case does not matter.
            QTest::keyClicks(edit, QStringLiteral("B"));
            QCOMPARE(Ui().tbTurnRate->value(), 30);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(Ui().tbTurnRate->value(), 5);
            // The flock of "b", which shows that the 3 in the box was not used.
            QCOMPARE(engine.MovableList.Count(), 25);
            QCOMPARE(Ui().txtNumberOfBoids->text(), QStringLiteral("25"));
            // The box keeps the spelling that was typed.
            QCOMPARE(Ui().cboBoidStyles->currentText(), QStringLiteral("B"));
            // Enter with a name no preset has loads nothing.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("new"));
            QTest::keyClick(Ui().tbTurnRate, Qt::Key_End);
            edit->setFocus();
            // The Enter of the number pad, a key of its own to Qt; the earlier check used Return.
            QTest::keyClick(edit, Qt::Key_Enter);
            QCOMPARE(Ui().tbTurnRate->value(), 30);
            QCOMPARE(engine.MovableList.Count(), 25);
        });
        QVERIFY(g_errors.isEmpty());
        boids::TIniFile ini(IniPath().toStdString());
        QCOMPARE(ini.ReadInteger("bravo", "tbTurnRate", -1), 30);
        QCOMPARE(ini.ReadInteger("bravo", "boidcount", -1), 12);
        // The first preset has kept its own values after the other was saved with different ones.
        QCOMPARE(ini.ReadInteger("b", "tbTurnRate", -1), 5);
        // A run starts with the preset named in the box, typed or picked.
        Ui().cboBoidStyles->setFocus();
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("bravo"));
        InsideRun(Window(), [&] {
            // Typed without Enter, the name has loaded nothing yet; the start reads it and brings
            // the 12 boids.
            QCOMPARE(Window().Engine->MovableList.Count(), 12);
            QCOMPARE(Window().Engine->TurnRate, 0.3);
        });
    }
};

int main(int argc, char** argv) {
    // Built before the test, which makes windows, and destroyed after it.
    boids::TBoidsApplication application(argc, argv);
    TestMainWindow test;
    // The number of failed tests is the exit code, so 0 stands for success.
    return QTest::qExec(&test, argc, argv);
}

#include "tfrmboids_test.moc"
