#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <string>
#include <vector>

#include "engine/preset.h"
#include "engine/programflock.h"
#include "platform/conversions.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmboids_layout.h"

// The flock controls: the eight track bars, the flock size, the two check boxes, the
// Obstacles menu and the turmoil.

namespace boids {

using layout::CreateLabel;
using layout::Text;

namespace {

// The value labels end at the panel's right edge, 7 pixels further than the captions (121
// wide). A caption and its value share a row of 128 pixels; at the window's own 10 pixels
// "Maximum speed" and "15.0 px/step" need 143, so the captions are drawn 9 pixels high and
// the values 8 ("Maximum speed 15.0 px/step" then takes 127 in DejaVu Sans).
constexpr int ValueLabelWidth = 128;
constexpr int CaptionPixels = 9;
constexpr int ValuePixels = 8;

}  // namespace

void TfrmBoids::CreateTrackBars() {
    // Everything about a bar comes from the track-bar table, in whose order (the component
    // order) the bars are kept.
    for (const TTrackBarInfo& info : TrackBars()) {
        const TTrackBarPlace& place = info.Place;
        CreateLabel(Panel2, std::string(place.Label).c_str(), Text(info.Caption), place.LabelLeft,
                    place.LabelTop, 121, 16);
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
        const std::size_t index = m_trackBars.size();
        connect(bar, &QSlider::valueChanged, this, [this, index] { TrackBarChange(index); });
        m_trackBars.push_back({bar, &info});
    }
    // Beyond the designed panel: each bar's setting, with its unit, at the right end of
    // its caption's row.
    QFont captionFont = font();
    captionFont.setPixelSize(CaptionPixels);
    QFont valueFont = font();
    valueFont.setPixelSize(ValuePixels);
    for (const TTrackBar& entry : m_trackBars) {
        const TTrackBarPlace& place = entry.Info->Place;
        Panel2->findChild<QLabel*>(Text(place.Label))->setFont(captionFont);
        const std::string name = "lbl" + std::string(entry.Info->Name.substr(2)) + "Value";
        QLabel* value = CreateLabel(Panel2, name.c_str(), QString(), place.LabelLeft,
                                    place.LabelTop, ValueLabelWidth, 16);
        value->setFont(valueFont);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_valueLabels.push_back(value);
        ShowTrackBarValue(m_valueLabels.size() - 1);
    }
}

std::vector<QWidget*> TfrmBoids::TrackBarsOnScreen() const {
    std::vector<QWidget*> bars;
    for (const TTrackBar& entry : m_trackBars) {
        bars.push_back(entry.Bar);
    }
    // Each bar stands in a row of its own, so the order is strict.
    std::sort(bars.begin(), bars.end(),
              [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    return bars;
}

void TfrmBoids::TrackBarChange(std::size_t index) {
    ShowTrackBarValue(index);
    if (!Engine) {
        return;  // the bar keeps its position; the next start applies it
    }
    const TTrackBar& entry = m_trackBars[index];
    entry.Info->Apply(*Engine, entry.Bar->value());
    Engine->CopySettingsToAllBoids();
}

void TfrmBoids::ApplyAllTrackBars() {
    for (std::size_t i = 0; i < m_trackBars.size(); ++i) {
        TrackBarChange(i);
    }
}

void TfrmBoids::cmdAdjustBoidCountClick() {
    if (!Running) {
        return;
    }
    const std::int32_t count = TextToInteger(txtNumberOfBoids->text().toStdString());
    CheckBoidCount(count);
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
    ForgetObstacleEdits();
    Engine->ObstacleList.Clear();
}

void TfrmBoids::Hideobstacles1Click() {
    chkObstacle->setChecked(!chkObstacle->isChecked());
}

void TfrmBoids::Causesometurmoil1Click() {
    if (!Running) {
        return;
    }
    Scatter(*Engine);
}

}  // namespace boids
