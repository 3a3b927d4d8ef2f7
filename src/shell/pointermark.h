#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "agents/cursorboid.h"

namespace boids {

/// The mark of Run, Pointer over the drawing area: with Predator a ring of the predator's
/// range round the pointer, with Leader a small mark at the pointer, nothing with Off. It is
/// a widget over the area, not a drawing in the area's bitmap, so no picture, recording or
/// output holds it. It follows the pointer over the area (it watches the area's own mouse
/// events, which it lets through) and hides when the pointer leaves the area.
class TPointerMark final : public QWidget {
public:
    /// The predator's ring and the leader's mark: colours no boid or obstacle is drawn in.
    static constexpr QRgb RingColour = 0xffff6020;
    static constexpr QRgb LeaderColour = 0xff20e0ff;
    static constexpr int LeaderMarkRadius = 5;  // pixels

    /// Lies over `area`, whose size it follows.
    explicit TPointerMark(QWidget* area);

    void SetMode(TPointerMode mode);
    void SetRange(int range);
    /// The part of the area the mark covers; empty while nothing is shown.
    [[nodiscard]] QRect MarkRect() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Shows or hides the mark as mode and pointer say, and repaints where it was and is.
    void Follow();
    /// The mark's reach round the pointer, pixels.
    [[nodiscard]] int Reach() const noexcept;

    TPointerMode m_mode = TPointerMode::pmOff;
    int m_range = static_cast<int>(DefaultPredatorRange);
    QPoint m_pointer;
    bool m_pointerInside = false;
    QRect m_shownRect;  // what the mark covered when last shown
};

}  // namespace boids
