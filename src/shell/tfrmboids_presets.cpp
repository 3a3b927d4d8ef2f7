#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "agents/obstacle.h"
#include "platform/conversions.h"
#include "platform/trunc.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmboids_layout.h"

// The presets: the combo box with its two buttons and the presets file.

namespace boids {

using layout::Place;

namespace {

constexpr std::int32_t DefaultBoidCount = 25;

const char* const PresetsFileName = "boids.ini";
const char* const BoidCountKey = "boidcount";
const char* const ObstacleCountKey = "obstacle count";

// A value that no INI line can hold, to tell a missing key from an empty value.
const char* const MissingValue = "\n";

std::string ObstacleKey(int index) {
    return "obstacle " + std::to_string(index);
}

}  // namespace

void TfrmBoids::CreatePresetControls() {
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
