#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSlider>

#include "shell/pointermark.h"
#include "shell/tfrmboids.h"
#include "shell/tfrmboids_layout.h"
#include "shell/timage.h"

// Beyond the designed window: the pointer as a boid. Run, Pointer chooses Off (the design's
// cursor boid, which nothing senses), Leader (the boids find it in their neighbour searches)
// or Predator (boids within its range flee). The range has a track-bar-like control of its
// own in the drawing area's top left corner, shown only while Predator is chosen, so the
// designed layout stays as it is otherwise. Neither the mode nor the range is a preset's.

namespace boids {

using layout::CreateLabel;
using layout::Place;

namespace {

// The range control: a caption over a bar as on the right-hand panel, on a panel of its own
// that covers the drawing area's corner.
constexpr int RangePanelLeft = 4;
constexpr int RangePanelTop = 4;
constexpr int RangePanelWidth = 137;
constexpr int RangePanelHeight = 41;
constexpr int RangeCaptionPixels = 9;  // as the track bars' captions
constexpr int RangeValuePixels = 8;    // as the values beside them

QString RangeText(int range) {
    return QString::number(range) + QStringLiteral(" px");
}

}  // namespace

void TfrmBoids::CreatePointerMenu(QMenu* run) {
    QMenu* pointer = run->addMenu(QStringLiteral("Poi&nter"));
    pointer->setObjectName(QStringLiteral("Pointer1"));
    auto* modes = new QActionGroup(pointer);
    modes->setExclusive(true);
    const auto item = [&](const char* name, const QString& caption, TPointerMode mode) {
        QAction* action = pointer->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        modes->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode] { SetPointerMode(mode); });
        return action;
    };
    item("Pointeroff1", QStringLiteral("&Off"), TPointerMode::pmOff)->setChecked(true);
    item("Pointerleader1", QStringLiteral("&Leader"), TPointerMode::pmLeader);
    item("Pointerpredator1", QStringLiteral("&Predator"), TPointerMode::pmPredator);

    pnlPredatorRange = Place(new QFrame(Image1), "pnlPredatorRange", RangePanelLeft, RangePanelTop,
                             RangePanelWidth, RangePanelHeight);
    pnlPredatorRange->setFrameShape(QFrame::Box);
    pnlPredatorRange->setAutoFillBackground(true);  // readable over the flock
    QFont captionFont = font();
    captionFont.setPixelSize(RangeCaptionPixels);
    CreateLabel(pnlPredatorRange, "lblPredatorRange", QStringLiteral("Predator range"), 8, 3, 121,
                16)
        ->setFont(captionFont);
    lblPredatorRangeValue =
        CreateLabel(pnlPredatorRange, "lblPredatorRangeValue",
                    RangeText(static_cast<int>(DefaultPredatorRange)), 8, 3, 121, 16);
    QFont valueFont = font();
    valueFont.setPixelSize(RangeValuePixels);
    lblPredatorRangeValue->setFont(valueFont);
    lblPredatorRangeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tbPredatorRange =
        Place(new QSlider(Qt::Horizontal, pnlPredatorRange), "tbPredatorRange", 7, 20, 121, 17);
    tbPredatorRange->setRange(static_cast<int>(MinPredatorRange),
                              static_cast<int>(MaxPredatorRange));
    tbPredatorRange->setValue(static_cast<int>(DefaultPredatorRange));
    tbPredatorRange->setSingleStep(1);
    tbPredatorRange->setPageStep(10);
    tbPredatorRange->setTickPosition(QSlider::TicksBelow);
    tbPredatorRange->setTickInterval(tbPredatorRange->maximum() - tbPredatorRange->minimum());
    tbPredatorRange->setToolTip(
        QStringLiteral("Boids nearer to the pointer than this flee from it, in pixels"));
    connect(tbPredatorRange, &QSlider::valueChanged, this, [this](int range) {
        lblPredatorRangeValue->setText(RangeText(range));
        m_pointerMark->SetRange(range);
        if (m_pointerMode == TPointerMode::pmPredator) {
            UsePointerInRun();
        }
    });
    pnlPredatorRange->hide();
    m_pointerMark = new TPointerMark(Image1);
}

void TfrmBoids::SetPointerMode(TPointerMode mode) {
    const bool wasOff = m_pointerMode == TPointerMode::pmOff;
    m_pointerMode = mode;
    pnlPredatorRange->setVisible(mode == TPointerMode::pmPredator);
    m_pointerMark->SetMode(mode);
    // Over a colour mode's picture, laid over the area as well, and under the range
    // control, which stays usable on top.
    m_pointerMark->raise();
    pnlPredatorRange->raise();
    if (!(wasOff && mode == TPointerMode::pmOff)) {
        UsePointerInRun();
    }
}

void TfrmBoids::UsePointerInRun() {
    if (!Engine) {
        return;  // the next run begins with it
    }
    const bool off = m_pointerMode == TPointerMode::pmOff;
    if (CursorBoid) {
        CursorBoid->HeadsAlongItsPath = !off;
    }
    Engine->UsePointer(off ? nullptr : CursorBoid.get(), m_pointerMode,
                       static_cast<double>(tbPredatorRange->value()));
}

void TfrmBoids::PointerRunBegins() {
    // Off, the run is the design's: the engine is given nothing and the cursor boid stays.
    if (m_pointerMode != TPointerMode::pmOff) {
        UsePointerInRun();
        MovePointer();
    }
}

void TfrmBoids::MovePointer() {
    if (m_pointerMode != TPointerMode::pmOff && CursorBoid) {
        CursorBoid->Move(Image1->Canvas());
    }
}

}  // namespace boids
