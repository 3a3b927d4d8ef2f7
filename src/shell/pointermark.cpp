/*
 * Draws the pointer's mark on a child widget laid over the drawing area and transparent to the
 * mouse. An event filter on the area turns its mouse, leave and resize events into pointer state
 * and geometry. Those events, like a new mode or range, end in Follow, which shows, hides and
 * repaints the mark from what MarkRect computes.
 */
#include "shell/pointermark.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>

namespace boids {

TPointerMark::TPointerMark(QWidget* area) : QWidget(area) {
    setObjectName(QStringLiteral("PointerMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area->rect());
    area->installEventFilter(this);
    hide();
}

void TPointerMark::SetMode(TPointerMode mode) {
    m_mode = mode;
    Follow();
}

void TPointerMark::SetRange(int range) {
    m_range = range;
    Follow();
}

int TPointerMark::Reach() const noexcept {
    return m_mode == TPointerMode::pmPredator ? m_range : LeaderMarkRadius;
}

QRect TPointerMark::MarkRect() const {
    if (m_mode == TPointerMode::pmOff || !m_pointerInside) {
        return {};
    }
    // A range of 50 gives a reach of 51 and a square of 103 pixels, cut to the widget.
    const int reach = Reach() + 1;  // the pen's width
    return QRect(m_pointer.x() - reach, m_pointer.y() - reach, 2 * reach + 1, 2 * reach + 1) &
           rect();
}

void TPointerMark::Follow() {
    const QRect now = MarkRect();
    if (now.isEmpty()) {
        hide();
    } else {
        // Only what the mark covered and covers is painted again.
        update(m_shownRect.united(now));
        show();
    }
    // Stored even when empty, so that the next showing does not repaint a place left long ago.
    m_shownRect = now;
}

bool TPointerMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        switch (event->type()) {
            case QEvent::MouseMove: {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                m_pointer = at;
                // While a button is held the area keeps getting moves from outside its bounds, so
                // the position decides, not the event.
                m_pointerInside = parentWidget()->rect().contains(at);
                Follow();
                break;
            }
            case QEvent::Leave:
                m_pointerInside = false;
                Follow();
                break;
            case QEvent::Resize:
                // Resized first, because MarkRect cuts the mark to this widget's bounds.
                setGeometry(parentWidget()->rect());
                Follow();
                break;
            default:
                break;
        }
    }
    // The base class returns false, so the area still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void TPointerMark::paintEvent(QPaintEvent*) {
    if (MarkRect().isEmpty()) {
        return;
    }
    QPainter painter(this);
    const QPoint at = m_pointer;
    if (m_mode == TPointerMode::pmPredator) {
        painter.setPen(QPen(QColor::fromRgb(RingColour), 1));
        painter.drawEllipse(at, m_range, m_range);
        painter.drawPoint(at);
        return;
    }
    painter.setPen(QPen(QColor::fromRgb(LeaderColour), 1));
    painter.drawEllipse(at, LeaderMarkRadius, LeaderMarkRadius);
    painter.drawLine(at.x() - 2, at.y(), at.x() + 2, at.y());
    painter.drawLine(at.x(), at.y() - 2, at.x(), at.y() + 2);
}

}  // namespace boids
