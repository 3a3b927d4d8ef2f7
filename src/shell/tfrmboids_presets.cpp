#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "agents/obstacle.h"
#include "engine/preset.h"
#include "platform/conversions.h"
#include "shell/errordisplay.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmboids_layout.h"
#include "shell/timage.h"

// The presets: the combo box with its two buttons and the presets file.

namespace boids {

using layout::Place;

namespace {

const char* const PresetsFileName = "boids.ini";

}  // namespace

void TfrmBoids::CreatePresetControls() {
    cboBoidStyles = Place(new QComboBox(Panel2), "cboBoidStyles", 8, 280, 113, 21);
    cboBoidStyles->setEditable(true);
    cboBoidStyles->setInsertPolicy(QComboBox::NoInsert);
    cboBoidStyles->setToolTip(QStringLiteral("Select preset values"));
    // Only the user's own picks and edits load a preset; filling and selecting by program
    // must not.
    connect(cboBoidStyles, &QComboBox::activated, this, [this](int index) {
        if (m_presetEditLeaving) {
            return;
        }
        m_itemIndex = index;
        cboBoidStylesChange();
    });
    // Qt's combo box also "activates" the entry that matches the typed text when its edit
    // field loses the focus, as it does when the drop-down list opens: that is no pick.
    cboBoidStyles->installEventFilter(this);  // its edit field gets the focus through it
    // Typing a name loads nothing (a new name must not throw the settings away, letter by
    // letter); Enter loads the preset the box names (the event filter).
    cboBoidStyles->lineEdit()->installEventFilter(this);
    connect(cboBoidStyles->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString&) { m_itemIndex = -1; });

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

namespace {

bool IsEnter(const QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
        return false;
    }
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

bool TfrmBoids::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::Paint) {
        ++m_framesShown;  // for the status bar's frames per second
    }
    if (IsRunMenuKeyInNumberBox(watched, event)) {
        // Not the box's: the menu's shortcut takes the key.
        event->ignore();
        return true;
    }
    if (watched == cboBoidStyles->lineEdit() && IsEnter(event)) {
        // Enter in the box is the box's, not the default button's.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            PresetBoxEnter();
        }
        return true;
    }
    if (watched == cboBoidStyles && event->type() == QEvent::FocusOut) {
        // Whatever the combo box activates while the focus leaves is ignored; the user's
        // pick from the list comes later, by the event loop.
        m_presetEditLeaving = true;
        QTimer::singleShot(0, this, [this] { m_presetEditLeaving = false; });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmBoids::OpenPresetsFile() {
    QString fileName = PresetsFile;
    if (fileName.isEmpty()) {
        fileName = QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                   QLatin1String(PresetsFileName);
    }
    IniFile = std::make_unique<TIniFile>(fileName.toStdString());
}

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

TTrackBarPositions TfrmBoids::TrackBarPositions() const {
    TTrackBarPositions positions{};
    for (std::size_t i = 0; i < m_trackBars.size(); ++i) {
        positions[i] = m_trackBars[i].Bar->value();
    }
    return positions;
}

void TfrmBoids::LoadPreset() {
    const std::string name = PresetName();
    const bool withObstacles = Running && Engine;
    TPreset preset;
    preset.Positions = TrackBarPositions();
    if (IniFile) {
        preset = TPreset::Read(*IniFile, name, preset.Positions, withObstacles);
    }
    for (std::size_t i = 0; i < m_trackBars.size(); ++i) {
        const QSignalBlocker quiet(m_trackBars[i].Bar);
        m_trackBars[i].Bar->setValue(preset.Positions[i]);
    }
    ApplyAllTrackBars();

    if (Engine) {
        Engine->AdjustMovableCount(preset.BoidCount);
    }
    txtNumberOfBoids->setText(QString::number(preset.BoidCount));
    if (!preset.BoidCountError.empty()) {
        // Shown, not thrown: the rest of the preset applies and a run starts with 25 boids.
        ShowError(QString::fromStdString(preset.BoidCountError));
    }
    ApplyPresetArea(preset);

    if (!withObstacles || preset.ObstacleCount <= 0) {
        return;
    }
    ForgetObstacleEdits();
    auto& obstacles = Engine->ObstacleList;
    while (obstacles.Count() > 0) {
        obstacles.Delete(obstacles.Count() - 1);
    }
    for (const TPresetObstacle& o : preset.Obstacles) {
        obstacles.Add(NewObstacle(*Engine, static_cast<std::int32_t>(o.X),
                                  static_cast<std::int32_t>(o.Y), o.Radius));
    }
    if (preset.ObstacleError) {
        std::rethrow_exception(preset.ObstacleError);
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
                          QuotedValue(name)));
    }
    TPreset preset;
    preset.Positions = TrackBarPositions();
    preset.AreaWidth = Image1->Bitmap().Width();
    preset.AreaHeight = Image1->Bitmap().Height();
    // Without an engine the flock size comes from the box; a bad number stops the save
    // before anything is written.
    if (Engine) {
        preset.BoidCount = Engine->MovableList.Count();
    } else {
        preset.BoidCount = TextToInteger(txtNumberOfBoids->text().toStdString());
        CheckBoidCount(preset.BoidCount);
    }
    if (Running && Engine) {
        const auto& obstacles = Engine->ObstacleList;
        for (int i = 0; i < obstacles.Count(); ++i) {
            preset.Obstacles.push_back({obstacles[i]->X, obstacles[i]->Y, obstacles[i]->Radius});
        }
    }
    if (!IniFile) {
        OpenPresetsFile();
    }
    preset.Write(*IniFile, name);
}

void TfrmBoids::cboBoidStylesChange() {
    LoadPreset();
}

void TfrmBoids::PresetBoxEnter() {
    // A name that no saved preset has (in any letter case) loads nothing: the box may be
    // naming the preset about to be saved.
    const int index = cboBoidStyles->findText(cboBoidStyles->currentText(), Qt::MatchFixedString);
    if (index < 0) {
        return;
    }
    m_itemIndex = index;
    cboBoidStylesChange();
}

bool TfrmBoids::IsSavedPreset(const std::string& name) const {
    std::vector<std::string> names;
    if (IniFile) {
        IniFile->ReadSections(names);
    }
    // Matched as every lookup of the file matches a section.
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::string& listed) { return ini::SameKey(listed, name); });
}

void TfrmBoids::cmdSaveSettingsClick() {
    const std::string name = PresetName();
    if (IsSavedPreset(name) &&
        !AskQuestion(QStringLiteral("Replace the saved preset '%1' with the settings on screen?")
                         .arg(QString::fromStdString(name)))) {
        return;
    }
    SavePreset();
    ReadPresetNames();
}

void TfrmBoids::cmdEraseStyleClick() {
    const std::string name = PresetName();
    if (!IsSavedPreset(name)) {
        ShowError(QStringLiteral("There is no saved preset '%1' to erase")
                      .arg(QString::fromStdString(name)));
        return;
    }
    if (!AskQuestion(
            QStringLiteral("Erase the saved preset '%1'?").arg(QString::fromStdString(name)))) {
        return;
    }
    if (IniFile) {
        IniFile->EraseSection(name);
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
