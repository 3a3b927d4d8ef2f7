#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <iterator>
#include <string_view>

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
