#include "shell/tfrmboids.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "agents/obstacle.h"
#include "engine/preset.h"
#include "platform/conversions.h"
#include "platform/programinfo.h"
#include "shell/savefilename.h"
#include "shell/steppacing.h"
#include "shell/tfrmboids_layout.h"
#include "shell/tfrmstatistics.h"
#include "shell/timage.h"

// The window itself: its layout and menus, start-up, the run loop, the rate display, the
// mouse on the drawing area and the commands of the File and Help menus.

namespace boids {

using layout::CreateLabel;
using layout::Place;

namespace {

constexpr int ClientWidth = 664;
constexpr int BottomPanelHeight = 55;  // the "Number of boids" box ends at 47
constexpr int ClientHeight = FlockHeight + BottomPanelHeight;
constexpr int ImageWidth = FlockWidth;
constexpr int ImageHeight = FlockHeight;
constexpr int RateLabelWidth = 41;
const QString PictureFilter = QStringLiteral("PNG images (*.png)");
// "Steps/s" at start: the fastest a screen shows, so that each frame follows from the last
// (with no limit 25 boids take about 100,000 steps a second). "no limit" is 0.
constexpr int StartStepLimit = 60;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

TfrmBoids::TfrmBoids(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmBoids"));
    setWindowTitle(QStringLiteral("Quorin's Boids ") + QLatin1String(ProgramVersion) +
                   QStringLiteral(" (boids@quorin.example)"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(10);
    setFont(font);
    Clock = NowNs;
    AskPictureFileName = [this] {
        return AskSaveFileName(this, QStringLiteral("Save picture"), QString(), PictureFilter);
    };
    ExitProcess = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
    };
    AskQuestion = [this](const QString& question) {
        return QMessageBox::question(this, QCoreApplication::applicationName(), question,
                                     QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    AskSeed = [this] {
        bool given = false;
        const QString text = QInputDialog::getText(
            this, QStringLiteral("Seed"),
            QStringLiteral("Seed for the next start: a whole number, or random"), QLineEdit::Normal,
            QStringLiteral("random"), &given);
        return given ? text : QString();
    };

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);

    Image1 =
        Place(new TImage(ImageWidth, ImageHeight, client), "Image1", 0, 0, ImageWidth, ImageHeight);
    connect(Image1, &TImage::MouseMoved, this, &TfrmBoids::Image1MouseMove);
    connect(Image1, &TImage::Clicked, this, &TfrmBoids::Image1Click);
    Image1->Changed();

    Panel1 = Place(new QFrame(client), "Panel1", 0, ImageHeight, ClientWidth,
                   ClientHeight - ImageHeight);
    Panel2 =
        Place(new QFrame(client), "Panel2", ImageWidth, 0, ClientWidth - ImageWidth, ImageHeight);
    CreateBottomPanel();
    CreateRightPanel();
    CreateMenus();
    SetTabOrder();
    CreateStatusBar();

    tmrBoidCount = new QTimer(this);
    tmrBoidCount->setObjectName(QStringLiteral("tmrBoidCount"));
    tmrBoidCount->setInterval(1000);
    connect(tmrBoidCount, &QTimer::timeout, this, &TfrmBoids::tmrBoidCountTimer);
    tmrBoidCount->start();

    // Enter anywhere in the window presses the default button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), this);
        enter->setContext(Qt::WindowShortcut);
        connect(enter, &QShortcut::activated, cmdAdjustBoidCount, &QPushButton::click);
    }

    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height() + StatusBarHeight);
    move(93, 87);
}

TfrmBoids::~TfrmBoids() {
    // Closing moves the focus out of the preset box, and the box then "activates" the entry
    // that its text names: that must not load a preset into a window being destroyed.
    cboBoidStyles->disconnect(this);
}

void TfrmBoids::CreateBottomPanel() {
    CreateLabel(Panel1, "Label1", QStringLiteral("Boids/s"), 16, 8, 49, 18);
    lblBoidsPerSecond =
        CreateLabel(Panel1, "lblBoidsPerSecond", QStringLiteral("0"), 104, 7, RateLabelWidth, 18);
    CreateLabel(Panel1, "Label2", QStringLiteral("Number of boids"), 16, 24, 84, 11);
    txtNumberOfBoids =
        Place(new QLineEdit(QStringLiteral("25"), Panel1), "txtNumberOfBoids", 104, 26, 98, 21);

    chkObstacle = Place(new QCheckBox(QStringLiteral("&Use obstacles"), Panel1), "chkObstacle", 232,
                        8, 89, 17);
    chkObstacle->setChecked(true);
    connect(chkObstacle, &QCheckBox::toggled, this, &TfrmBoids::chkObstacleClick);

    cmdAdjustBoidCount = Place(new QPushButton(QStringLiteral("Adjust boid count"), Panel1),
                               "cmdAdjustBoidCount", 336, 8, 97, 25);
    cmdAdjustBoidCount->setDefault(true);
    connect(cmdAdjustBoidCount, &QPushButton::clicked, this, &TfrmBoids::cmdAdjustBoidCountClick);

    chkBlanking =
        Place(new QCheckBox(QStringLiteral("&Blanking"), Panel1), "chkBlanking", 232, 24, 97, 17);
    chkBlanking->setChecked(true);
    connect(chkBlanking, &QCheckBox::toggled, this, &TfrmBoids::chkBlankingClick);

    // Beyond the classic layout: a limit on the steps per second, 0 for none.
    CreateLabel(Panel1, "lblStepLimit", QStringLiteral("Steps/s"), 456, 8, 44, 18);
    txtStepLimit = Place(new QSpinBox(Panel1), "txtStepLimit", 504, 6, 72, 21);
    txtStepLimit->setRange(0, 100000);
    txtStepLimit->setValue(StartStepLimit);
    txtStepLimit->setSpecialValueText(QStringLiteral("no limit"));
    txtStepLimit->setToolTip(
        QStringLiteral("Limits the simulation steps per second; 0 means no limit"));
    CreateSpeedControls();
}

void TfrmBoids::SetTabOrder() {
    // As on screen: the bottom panel from left to right, then the right-hand panel from top
    // to bottom (the bars were made in component order, which puts "Try to stay in center"
    // last).
    std::vector<QWidget*> order = {txtNumberOfBoids, chkObstacle, chkBlanking, cmdAdjustBoidCount,
                                   txtStepLimit,     sldSpeed,    txtStopAfter};
    const std::vector<QWidget*> bars = TrackBarsOnScreen();
    order.insert(order.end(), bars.begin(), bars.end());
    order.insert(order.end(), {cboBoidStyles, cmdSaveSettings, cmdEraseStyle});
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void TfrmBoids::CreateRightPanel() {
    CreateTrackBars();
    CreatePresetControls();
}

void TfrmBoids::CreateMenus() {
    const auto item = [this](QMenu* menu, const char* name, const QString& caption,
                             void (TfrmBoids::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    Startboids1 =
        item(file, "Startboids1", QStringLiteral("&Start boids"), &TfrmBoids::cmdStartClick);
    Startboids1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    Stopboids1 = item(file, "Stopboids1", QStringLiteral("S&top boids"), &TfrmBoids::cmdStopClick);
    Stopboids1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Period));
    item(file, "Causesometurmoil1", QStringLiteral("&Cause some turmoil"),
         &TfrmBoids::Causesometurmoil1Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    item(file, "Savepicture1", QStringLiteral("Save &picture..."), &TfrmBoids::Savepicture1Click)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    CreateRecordItem(file);
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    item(file, "Exit1", QStringLiteral("E&xit"), &TfrmBoids::Exit1Click);

    QMenu* obstacles = menuBar()->addMenu(QStringLiteral("&Obstacles"));
    obstacles->setObjectName(QStringLiteral("Obstacles1"));
    item(obstacles, "Clearallobstacles1", QStringLiteral("&Clear obstacles"),
         &TfrmBoids::Clearallobstacles1Click);
    QAction* hide = item(obstacles, "Hideobstacles1", QStringLiteral("&Hide obstacles"),
                         &TfrmBoids::Hideobstacles1Click);
    // The tick says whether the obstacles are hidden, however the box was changed.
    hide->setCheckable(true);
    hide->setChecked(!chkObstacle->isChecked());
    connect(chkObstacle, &QCheckBox::toggled, hide, [hide](bool used) { hide->setChecked(!used); });
    CreateObstacleEditing(obstacles);
    CreateFlockMenu();
    CreateRunMenus();

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    item(help, "About1", QStringLiteral("&About..."), &TfrmBoids::About1Click);
}

void TfrmBoids::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TfrmBoids::closeEvent(QCloseEvent* event) {
    event->ignore();
    ExitProcess(0);
}

void TfrmBoids::FormShow() {
    if (!CursorBoid) {
        CreateCursorBoid();
    }
    OpenPresetsFile();
    ReadPresetNames();
    if (cboBoidStyles->count() > 0) {
        cboBoidStyles->setCurrentIndex(0);
        m_itemIndex = 0;
    }
}

void TfrmBoids::RunBoids() {
    if (Running) {
        return;
    }
    if (m_inLoop) {
        // A stopped run is still finishing its step; start once it has destroyed its engine.
        m_startPending = true;
        return;
    }
    TCanvas& canvas = Image1->Canvas();
    const std::int32_t count = TextToInteger(txtNumberOfBoids->text().toStdString());
    CheckBoidCount(count);
    ForgetObstacleEdits();
    Engine.reset();  // left over from a start whose preset failed to load
    SeedTheRun();
    Engine = Flock.NewEngine(count, &canvas);
    Engine->Application = &m_messages;
    Engine->SetAutomaticThreadCount(StepThreads);  // fewer for a small flock
    Running = true;
    m_step = 0;
    m_stepsAtTick = 0;
    UpdateStatus();
    LoadPreset();
    BoidMoveCount = 0;

    {
        // However the loop ends, the run's engine goes and the next start may begin.
        struct TLoopEnd {
            TfrmBoids& Window;
            ~TLoopEnd() {
                Window.EndRunLoop();
                Window.Engine.reset();
                Window.ForgetObstacleEdits();
                Window.m_inLoop = false;
                Window.CreateCursorBoid();
                Window.UpdateStatus();
            }
        } loopEnd{*this};
        m_inLoop = true;
        BeginRunLoop();
        std::int64_t nextDueNs = Clock();
        while (Running) {
            BoidMoveCount += Engine->MovableList.Count();
            ++m_step;  // counted with the moves, so the status bar's rate is the label's
            Engine->RunStep();
            AfterStep();
            AfterDrawnStep();
            Image1->Changed();
            if (m_stopAfter > 0 && m_step >= m_stopAfter) {
                cmdStopClick();  // "Stop after": the run ends with this step
            }
            QCoreApplication::processEvents();
            if (Running && txtStepLimit->value() > 0) {
                WaitForNextStep(nextDueNs);
            }
            WaitWhilePaused();
        }
    }
    if (m_startPending) {
        m_startPending = false;
        QueueRun(false);
    }
}

void TfrmBoids::CreateCursorBoid() {
    CursorBoid = Flock.NewCursorBoid();
    CursorBoid->MouseX = &MouseX;
    CursorBoid->MouseY = &MouseY;
    ++m_cursorBoidsSinceSeed;
}

void TfrmBoids::WaitForNextStep(std::int64_t& nextDueNs) {
    const TStepPace pace = PaceNextStep(nextDueNs, Clock(), txtStepLimit->value());
    nextDueNs = pace.NextDueNs;
    if (pace.WaitNs == 0) {
        return;
    }
    // Wait in an event loop of our own, so that the window stays responsive meanwhile.
    QEventLoop wait;
    QTimer::singleShot(static_cast<int>(pace.WaitNs / 1'000'000), Qt::PreciseTimer, &wait,
                       &QEventLoop::quit);
    wait.exec();
}

void TfrmBoids::QueueRun(bool fromTimer) {
    // The run loop must not sit inside the slot that asked for it: Qt would not deliver the
    // timer's next tick while its own slot is still running.
    QTimer::singleShot(0, this, [this, fromTimer] {
        RunBoids();
        if (fromTimer) {
            AutoStarted = true;
        }
    });
}

void TfrmBoids::cmdStartClick() {
    QueueRun(false);
}

void TfrmBoids::cmdStopClick() {
    Running = false;
    WakeRunLoop();
    UpdateStatus();
}

void TfrmBoids::tmrBoidCountTimer() {
    if (!AutoStarted) {
        QueueRun(true);
    }
    // A paused run shows no rate, also when single steps moved it in this second.
    lblBoidsPerSecond->setText(QString::number(m_paused ? 0 : BoidMoveCount));
    // The label grows with its text, as far as the panel allows, so large rates show whole.
    lblBoidsPerSecond->resize(std::max(RateLabelWidth, lblBoidsPerSecond->sizeHint().width()),
                              lblBoidsPerSecond->height());
    BoidMoveCount = 0;
    CountRates();
}

void TfrmBoids::Image1MouseMove(int x, int y) {
    MouseX = x;
    MouseY = y;
}

void TfrmBoids::Image1Click() {
    if (CursorBoid) {
        CursorBoid->TurnLeft(1.0);
    }
    if (!Engine) {
        return;
    }
    Engine->ObstacleList.Add(NewObstacle(*Engine, MouseX, MouseY));
    ObstacleAdded();
}

void TfrmBoids::About1Click() {
    if (AboutWindow == nullptr) {
        return;
    }
    AboutWindow->show();
    AboutWindow->raise();
    AboutWindow->activateWindow();
}

void TfrmBoids::Exit1Click() {
    ExitProcess(0);
}

void TfrmBoids::Savepicture1Click() {
    const QString fileName = WithFilterExtension(AskPictureFileName(), PictureFilter);
    if (!fileName.isEmpty()) {
        SavePicture(fileName);
    }
}

void TfrmBoids::SavePicture(const QString& fileName) {
    // One atomic save: a failed one leaves the old picture, and a link stays a link.
    try {
        if (!SaveColourPicture(fileName)) {
            Image1->SavePng(fileName);
        }
    } catch (const EFileError&) {
        throw std::runtime_error(FormatMessage("Cannot create file %s", fileName.toStdString()));
    }
}

}  // namespace boids
