#include "shell/tfrmboids.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "agents/obstacle.h"
#include "engine/trackbars.h"
#include "platform/conversions.h"
#include "platform/random.h"
#include "platform/trunc.h"
#include "shell/timage.h"

namespace boids {

namespace {

constexpr int ClientWidth = 664;
constexpr int ClientHeight = 430;
constexpr int ImageWidth = 528;
constexpr int ImageHeight = 387;
constexpr int ObstacleRadius = 20;
constexpr int RateLabelWidth = 41;
constexpr std::int32_t DefaultBoidCount = 25;

const char* const PresetsFileName = "boids.ini";
const char* const BoidCountKey = "boidcount";
const char* const ObstacleCountKey = "obstacle count";

// A value that no INI line can hold, to tell a missing key from an empty value.
const char* const MissingValue = "\n";

std::string ObstacleKey(int index) {
    return "obstacle " + std::to_string(index);
}

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* CreateLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                    int width, int height) {
    return Place(new QLabel(caption, parent), name, left, top, width, height);
}

}  // namespace

TfrmBoids::TfrmBoids(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmBoids"));
    setWindowTitle(QStringLiteral("Quorin's Boids 0.1 (boids@quorin.example)"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(10);
    setFont(font);
    ExitProcess = [](int code) {
        std::fflush(nullptr);
        std::_Exit(code);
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

    setFixedSize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    move(93, 87);
}

TfrmBoids::~TfrmBoids() = default;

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
    txtStepLimit->setValue(0);
    txtStepLimit->setSpecialValueText(QStringLiteral("no limit"));
    txtStepLimit->setToolTip(
        QStringLiteral("Limits the simulation steps per second; 0 means no limit"));
}

QString TfrmBoids::Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TfrmBoids::CreateTrackBars() {
    // Where each bar and its label stand on the right-hand panel, top to bottom; the rest
    // comes from the track-bar table, in whose order (the component order) the bars are
    // kept.
    struct TPlace {
        std::string_view Bar;
        const char* Label;
        int LabelLeft, LabelTop, BarLeft, BarTop;
        QSlider* TfrmBoids::*Member;
        void (TfrmBoids::*Change)();
    };
    static constexpr TPlace Places[] = {
        {"tbMaxSpeed", "Label3", 8, 8, 8, 24, &TfrmBoids::tbMaxSpeed, &TfrmBoids::tbMaxSpeedChange},
        {"tbSpeedChange", "Label4", 8, 40, 7, 56, &TfrmBoids::tbSpeedChange,
         &TfrmBoids::tbSpeedChangeChange},
        {"tbSensorRange", "Label5", 8, 72, 7, 88, &TfrmBoids::tbSensorRange,
         &TfrmBoids::tbSensorRangeChange},
        {"tbOptimalDistance", "Label6", 8, 104, 7, 120, &TfrmBoids::tbOptimalDistance,
         &TfrmBoids::tbOptimalDistanceChange},
        {"tbStayInCenter", "Label8", 8, 136, 7, 152, &TfrmBoids::tbStayInCenter,
         &TfrmBoids::tbStayInCenterChange},
        {"tbTooClose", "Label7", 8, 168, 7, 184, &TfrmBoids::tbTooClose,
         &TfrmBoids::tbTooCloseChange},
        {"tbTurnRate", "Label9", 8, 200, 7, 216, &TfrmBoids::tbTurnRate,
         &TfrmBoids::tbTurnRateChange},
        {"tbLineLength", "Label10", 8, 232, 7, 248, &TfrmBoids::tbLineLength,
         &TfrmBoids::tbLineLengthChange},
    };
    for (const TTrackBarInfo& info : TrackBars()) {
        const TPlace& place = *std::find_if(std::begin(Places), std::end(Places),
                                            [&](const TPlace& p) { return p.Bar == info.Name; });
        CreateLabel(Panel2, place.Label, Text(info.Caption), place.LabelLeft, place.LabelTop, 121,
                    16);
        auto* bar = new QSlider(Qt::Horizontal, Panel2);
        bar->setObjectName(Text(info.Name));
        bar->setGeometry(place.BarLeft, place.BarTop, 121, 17);
        bar->setRange(info.Min, info.Max);
        bar->setValue(info.Start);
        bar->setPageStep(2);
        bar->setSingleStep(1);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(std::max(1, info.Max - info.Min));  // marks at both ends only
        bar->setToolTip(Text(info.Hint));
        // Positions set by the program go through a signal blocker, so this fires for the
        // user's movements only.
        connect(bar, &QSlider::valueChanged, this, place.Change);
        this->*place.Member = bar;
        m_trackBars.push_back({bar, &info, place.Change});
    }
}

void TfrmBoids::CreateRightPanel() {
    CreateTrackBars();

    cboBoidStyles = Place(new QComboBox(Panel2), "cboBoidStyles", 8, 280, 113, 21);
    cboBoidStyles->setEditable(true);
    cboBoidStyles->setInsertPolicy(QComboBox::NoInsert);
    cboBoidStyles->setToolTip(QStringLiteral("Select preset values"));
    // Only the user's own picks and edits load a preset; filling and selecting by program
    // must not.
    connect(cboBoidStyles, &QComboBox::activated, this, [this](int index) {
        m_itemIndex = index;
        cboBoidStylesChange();
    });
    connect(cboBoidStyles->lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
        m_itemIndex = -1;
        cboBoidStylesChange();
    });

    cmdSaveSettings = Place(new QPushButton(QStringLiteral("Save settings"), Panel2),
                            "cmdSaveSettings", 24, 320, 75, 25);
    cmdSaveSettings->setToolTip(
        QStringLiteral("Save the settings under the name indicated in the combo box"));
    connect(cmdSaveSettings, &QPushButton::clicked, this, &TfrmBoids::cmdSaveSettingsClick);
    cmdEraseStyle = Place(new QPushButton(QStringLiteral("Erase settings"), Panel2),
                          "cmdEraseStyle", 24, 352, 75, 25);
    connect(cmdEraseStyle, &QPushButton::clicked, this, &TfrmBoids::cmdEraseStyleClick);

    for (auto* button : {cmdSaveSettings, cmdEraseStyle}) {
        button->setAutoDefault(false);
    }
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
    item(file, "Startboids1", QStringLiteral("&Start boids"), &TfrmBoids::cmdStartClick);
    item(file, "Stopboids1", QStringLiteral("S&top boids"), &TfrmBoids::cmdStopClick);
    item(file, "Causesometurmoil1", QStringLiteral("&Cause some turmoil"),
         &TfrmBoids::Causesometurmoil1Click);
    item(file, "Savepicture1", QStringLiteral("Save &picture..."), &TfrmBoids::Savepicture1Click);
    file->addSeparator()->setObjectName(QStringLiteral("N2"));
    item(file, "Exit1", QStringLiteral("E&xit"), &TfrmBoids::Exit1Click);

    QMenu* obstacles = menuBar()->addMenu(QStringLiteral("&Obstacles"));
    obstacles->setObjectName(QStringLiteral("Obstacles1"));
    item(obstacles, "Clearallobstacles1", QStringLiteral("&Clear obstacles"),
         &TfrmBoids::Clearallobstacles1Click);
    item(obstacles, "Hideobstacles1", QStringLiteral("&Hide obstacles"),
         &TfrmBoids::Hideobstacles1Click);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    item(help, "About1", QStringLiteral("&About..."), &TfrmBoids::About1Click);
}

// ---- Start-up, run loop, timer, mouse, commands ----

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

void TfrmBoids::OpenPresetsFile() {
    QString fileName = PresetsFile;
    if (fileName.isEmpty()) {
        fileName = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                   QLatin1String(PresetsFileName);
    }
    IniFile = std::make_unique<TIniFile>(fileName.toStdString());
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
    const std::int32_t count = StrToInt(txtNumberOfBoids->text().toStdString());
    Engine.reset();  // left over from a start whose preset failed to load
    Engine = std::make_unique<TBoidEngine>(count, &canvas);
    Engine->Application = &m_messages;
    Running = true;
    LoadPreset();
    BoidMoveCount = 0;

    {
        // However the loop ends, the run's engine goes and the next start may begin.
        struct TLoopEnd {
            TfrmBoids& Window;
            ~TLoopEnd() {
                Window.Engine.reset();
                Window.m_inLoop = false;
                Window.CreateCursorBoid();
            }
        } loopEnd{*this};
        m_inLoop = true;
        std::int64_t nextDueNs = NowNs();
        while (Running) {
            BoidMoveCount += Engine->MovableList.Count();
            Engine->RunStep();
            Image1->Changed();
            QCoreApplication::processEvents();
            if (Running && txtStepLimit->value() > 0) {
                WaitForNextStep(nextDueNs);
            }
        }
    }
    if (m_startPending) {
        m_startPending = false;
        QueueRun(false);
    }
}

void TfrmBoids::CreateCursorBoid() {
    CursorBoid = std::make_unique<TCursorBoid>(nullptr);
    CursorBoid->MouseX = &MouseX;
    CursorBoid->MouseY = &MouseY;
}

void TfrmBoids::WaitForNextStep(std::int64_t& nextDueNs) {
    const std::int64_t period = 1'000'000'000LL / txtStepLimit->value();
    const std::int64_t now = NowNs();
    nextDueNs += period;
    if (nextDueNs < now - period) {
        nextDueNs = now;  // fell far behind: no burst to catch up
    }
    if (nextDueNs <= now) {
        return;
    }
    // Wait in an event loop of our own, so that the window stays responsive meanwhile.
    QEventLoop wait;
    QTimer::singleShot(static_cast<int>((nextDueNs - now) / 1'000'000), Qt::PreciseTimer, &wait,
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
}

void TfrmBoids::tmrBoidCountTimer() {
    if (!AutoStarted) {
        QueueRun(true);
    }
    lblBoidsPerSecond->setText(QString::number(BoidMoveCount));
    // The label grows with its text, as far as the panel allows, so large rates show whole.
    lblBoidsPerSecond->resize(std::max(RateLabelWidth, lblBoidsPerSecond->sizeHint().width()),
                              lblBoidsPerSecond->height());
    BoidMoveCount = 0;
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
    Engine->ObstacleList.Add(
        std::make_unique<TObstacle>(MouseX, MouseY, ObstacleRadius, clYellow, &Image1->Canvas()));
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
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save picture"), QString(), QStringLiteral("PNG images (*.png)"));
    if (!fileName.isEmpty()) {
        SavePicture(fileName);
    }
}

void TfrmBoids::SavePicture(const QString& fileName) {
    if (!Image1->Picture().save(fileName, "PNG")) {
        throw std::runtime_error(FormatMessage("Cannot create file %s", fileName.toStdString()));
    }
}

// ---- Flock controls ----

void TfrmBoids::ChangeSetting(const QSlider* bar) {
    if (!Engine) {
        return;  // the bar keeps its position; the next start applies it
    }
    for (const TTrackBar& entry : m_trackBars) {
        if (entry.Bar == bar) {
            entry.Info->Apply(*Engine, bar->value());
        }
    }
    Engine->CopySettingsToAllBoids();
}

void TfrmBoids::tbMaxSpeedChange() {
    ChangeSetting(tbMaxSpeed);
}

void TfrmBoids::tbSpeedChangeChange() {
    ChangeSetting(tbSpeedChange);
}

void TfrmBoids::tbSensorRangeChange() {
    ChangeSetting(tbSensorRange);
}

void TfrmBoids::tbOptimalDistanceChange() {
    ChangeSetting(tbOptimalDistance);
}

void TfrmBoids::tbStayInCenterChange() {
    ChangeSetting(tbStayInCenter);
}

void TfrmBoids::tbTooCloseChange() {
    ChangeSetting(tbTooClose);
}

void TfrmBoids::tbTurnRateChange() {
    ChangeSetting(tbTurnRate);
}

void TfrmBoids::tbLineLengthChange() {
    ChangeSetting(tbLineLength);
}

void TfrmBoids::ApplyAllTrackBars() {
    for (const TTrackBar& bar : m_trackBars) {
        (this->*bar.Change)();
    }
}

void TfrmBoids::cmdAdjustBoidCountClick() {
    if (!Running) {
        return;
    }
    const std::int32_t count = StrToInt(txtNumberOfBoids->text().toStdString());
    Engine->AdjustMovableCount(count);
}

void TfrmBoids::chkObstacleClick() {
    if (!Engine) {
        return;
    }
    const bool visible = chkObstacle->isChecked();
    for (int i = 0; i < Engine->ObstacleList.Count(); ++i) {
        Engine->ObstacleList[i]->Visible = visible;
    }
}

void TfrmBoids::chkBlankingClick() {
    if (!Engine) {
        return;
    }
    Engine->Blanking = chkBlanking->isChecked();
}

void TfrmBoids::Clearallobstacles1Click() {
    if (!Engine) {
        return;
    }
    Engine->ObstacleList.Clear();
}

void TfrmBoids::Hideobstacles1Click() {
    chkObstacle->setChecked(!chkObstacle->isChecked());
}

void TfrmBoids::Causesometurmoil1Click() {
    if (!Running) {
        return;
    }
    for (int i = 0; i < Engine->MovableList.Count(); ++i) {
        Engine->MovableList[i]->Heading = Random(627) * 0.01 - std::numbers::pi;
    }
}

// ---- Presets ----

std::string TfrmBoids::PresetName() const {
    return cboBoidStyles->currentText().toStdString();
}

void TfrmBoids::ReadPresetNames() {
    std::vector<std::string> names;
    if (IniFile) {
        IniFile->ReadSections(names);
    }
    const QString text = cboBoidStyles->currentText();
    const QSignalBlocker quiet(cboBoidStyles);
    cboBoidStyles->clear();
    for (const auto& name : names) {
        cboBoidStyles->addItem(QString::fromStdString(name));
    }
    cboBoidStyles->setCurrentIndex(-1);
    cboBoidStyles->setEditText(text);
    m_itemIndex = -1;
}

void TfrmBoids::LoadPreset() {
    const std::string name = PresetName();
    const auto readInteger = [this, &name](const std::string& key, std::int32_t fallback) {
        return IniFile ? IniFile->ReadInteger(name, key, fallback) : fallback;
    };
    for (const TTrackBar& bar : m_trackBars) {
        const std::int32_t position =
            readInteger(bar.Bar->objectName().toStdString(), bar.Bar->value());
        const QSignalBlocker quiet(bar.Bar);
        bar.Bar->setValue(std::clamp(position, bar.Bar->minimum(), bar.Bar->maximum()));
    }
    ApplyAllTrackBars();

    const std::int32_t count = readInteger(BoidCountKey, DefaultBoidCount);
    if (Engine) {
        Engine->AdjustMovableCount(count);
    }
    txtNumberOfBoids->setText(QString::number(count));

    const std::int32_t n = readInteger(ObstacleCountKey, 0);
    if (!Running || n <= 0 || !Engine) {
        return;
    }
    auto& obstacles = Engine->ObstacleList;
    while (obstacles.Count() > 0) {
        obstacles.Delete(obstacles.Count() - 1);
    }
    for (std::int32_t i = 0; i < n; ++i) {
        const std::string line = IniFile->ReadString(name, ObstacleKey(i), MissingValue);
        if (line == MissingValue) {
            continue;  // promised by the count but not in the file: skip it
        }
        const std::string rest = TextAfter(',', line);
        const std::int32_t x = Trunc(StrToFloat(TextBefore(',', line)));
        const std::int32_t y = Trunc(StrToFloat(TextBefore(',', rest)));
        const std::int32_t radius = Trunc(StrToFloat(TextAfter(',', rest)));
        obstacles.Add(std::make_unique<TObstacle>(x, y, radius, clYellow, Engine->Canvas));
    }
}

void TfrmBoids::SavePreset() {
    const std::string name = PresetName();
    const bool unusable =
        name.empty() || name.find_first_of(std::string("[]\r\n\0", 5)) != std::string::npos;
    if (unusable) {
        throw std::runtime_error(
            FormatMessage("'%s' cannot be used as a preset name: it must not be empty or hold "
                          "\"[\", \"]\" or a line break",
                          name));
    }
    // Without an engine the flock size comes from the box; a bad number stops the save
    // before anything is written.
    const std::int32_t boidCount =
        Engine ? Engine->MovableList.Count() : StrToInt(txtNumberOfBoids->text().toStdString());
    if (!IniFile) {
        OpenPresetsFile();
    }
    for (const TTrackBar& bar : m_trackBars) {
        IniFile->WriteInteger(name, bar.Bar->objectName().toStdString(), bar.Bar->value());
    }
    IniFile->WriteInteger(name, BoidCountKey, boidCount);
    std::int32_t obstacleCount = 0;
    if (Running && Engine) {
        const auto& obstacles = Engine->ObstacleList;
        for (int i = 0; i < obstacles.Count(); ++i) {
            const TObstacle& o = *obstacles[i];
            IniFile->WriteString(
                name, ObstacleKey(i),
                FloatToStr(o.X) + "," + FloatToStr(o.Y) + "," + FloatToStr(o.Radius));
        }
        obstacleCount = obstacles.Count();
    }
    IniFile->WriteInteger(name, ObstacleCountKey, obstacleCount);
}

void TfrmBoids::cboBoidStylesChange() {
    LoadPreset();
}

void TfrmBoids::cmdSaveSettingsClick() {
    SavePreset();
    ReadPresetNames();
}

void TfrmBoids::cmdEraseStyleClick() {
    if (IniFile) {
        IniFile->EraseSection(PresetName());
    }
    if (m_itemIndex >= 0 && m_itemIndex < cboBoidStyles->count()) {
        const QString text = cboBoidStyles->currentText();
        const QSignalBlocker quiet(cboBoidStyles);
        cboBoidStyles->removeItem(m_itemIndex);
        cboBoidStyles->setCurrentIndex(-1);
        cboBoidStyles->setEditText(text);
        m_itemIndex = -1;
    }
}

}  // namespace boids
