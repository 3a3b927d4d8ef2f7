/*
 * Keeps a bitmap that the canvas draws on, brings it to the screen at a limited rate, and turns
 * mouse, wheel and key events into signals. Changed marks a frame as pending and either calls
 * ShowFrame or leaves that to m_frameTimer; paintEvent later reads the bitmap as it is by then, so
 * several drawings can share one repaint. A left press runs through mousePressEvent,
 * mouseMoveEvent and mouseReleaseEvent, which share m_leftDown, m_claimed and m_dragging. High
 * contrast recolours copies only.
 */
#include "shell/timage.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QEnterEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace boids {

// m_canvas is built on m_bitmap, so the bitmap must stay declared before it.
TImage::TImage(int width, int height, QWidget* parent)
    : QWidget(parent), m_bitmap(width, height, clBlack), m_canvas(m_bitmap) {
    setFixedSize(width, height);
    setMouseTracking(true);  // moves without a pressed button reach MouseMoved too
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the background, so paintEvent must cover all of the exposed area; the
    // fixed size, kept equal to the bitmap's, ensures that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &TImage::ShowFrame);
    m_sinceShown.start();
}

QImage TImage::Picture() const {
    // TColor keeps red in the low byte, so the pixels are bytes R, G, B, 0 in memory.
    return QImage(reinterpret_cast<const uchar*>(m_bitmap.Pixels().data()), m_bitmap.Width(),
                  m_bitmap.Height(), m_bitmap.Width() * 4, QImage::Format_RGBX8888);
}

void TImage::SavePng(const QString& fileName) const {
    const std::string path = QFile::encodeName(fileName).toStdString();
    QByteArray png;
    QBuffer buffer(&png);
    // The PNG is made in memory first, so a failed encoding throws before the file is touched.
    const QImage picture = m_highContrast ? ShownPicture(rect()) : Picture();
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) {
        throw EFileError(path, "the picture could not be made into a PNG");
    }
    WriteFileAtomically(path,
                        std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

void TImage::Changed() {
    m_pending = true;
    if (m_frameTimer.isActive()) {
        return;
    }
    // With 5 ms gone since the last repaint request, the timer runs for the other 11; further
    // calls meanwhile only find it active and return.
    const auto waited = m_sinceShown.elapsed();
    if (waited >= FrameMs) {
        ShowFrame();
    } else {
        m_frameTimer.start(static_cast<int>(FrameMs - waited));
    }
}

void TImage::ShowFrame() {
    if (!m_pending) {
        return;
    }
    m_pending = false;
    m_sinceShown.restart();
    update();
}

void TImage::Resize(int width, int height) {
    if (width == m_bitmap.Width() && height == m_bitmap.Height()) {
        return;
    }
    TBitmap resized(width, height, clBlack);
    const int keptWidth = std::min(width, m_bitmap.Width());
    for (int y = 0; y < std::min(height, m_bitmap.Height()); ++y) {
        std::copy_n(m_bitmap.Row(y), keptWidth, resized.Row(y));
    }
    // In place: the canvas, and the engine through it, keep drawing on this bitmap.
    m_bitmap = std::move(resized);
    m_canvas.BitmapResized();
    setFixedSize(width, height);
    Changed();
}

void TImage::SetHighContrast(bool on) {
    if (on != m_highContrast) {
        m_highContrast = on;
        update();
    }
}

QImage TImage::ShownPicture(const QRect& area) const {
    // copy() gives the part pixels of its own, so the recolouring below cannot reach the bitmap.
    QImage part = Picture().copy(area);
    if (!m_highContrast) {
        return part;
    }
    // Format_RGBX8888 holds a pixel as the bytes of a TColor.
    for (int y = 0; y < part.height(); ++y) {
        auto* row = reinterpret_cast<TColor*>(part.scanLine(y));
        std::replace(row, row + part.width(), clBlue, HighContrastBlue);
    }
    return part;
}

void TImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (m_highContrast) {
        const QRect area = event->rect();
        painter.drawImage(area.topLeft(), ShownPicture(area));
        return;
    }
    painter.drawImage(0, 0, Picture());
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_pointer = at;
    // While a button is held, Qt sends moves from outside the area too, so the position has to be
    // tested.
    m_pointerInside = rect().contains(at);
    emit MouseMoved(at.x(), at.y());
    if (!m_leftDown || !m_claimed) {
        return;
    }
    // Once set, m_dragging stays set until the release, even if the pointer returns to where it
    // was pressed.
    if (!m_dragging && (at - m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        m_dragging = true;
    }
    if (m_dragging) {
        emit Dragged(at.x(), at.y());
    }
}

void TImage::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
        // Cleared before the signal, because a directly connected slot calls ClaimDrag while
        // LeftPressed is being emitted.
        m_claimed = false;
        m_dragging = false;
        m_pressedAt = at;
        emit LeftPressed(at.x(), at.y());
    } else if (event->button() == Qt::RightButton) {
        emit RightPressed(at.x(), at.y());
    }
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_leftDown) {
        m_leftDown = false;
        if (m_claimed) {
            // The flags are cleared before DragEnded, so its slots find the press already
            // finished; the copy keeps the outcome.
            const bool dragged = m_dragging;
            m_claimed = false;
            m_dragging = false;
            emit DragEnded(dragged);
            if (dragged) {
                return;
            }
        }
        if (rect().contains(event->position().toPoint())) {
            emit Clicked();
        }
    }
}

void TImage::wheelEvent(QWheelEvent* event) {
    // A notch is 120 eighths of a degree; finer wheels send parts of one.
    constexpr int EighthsPerNotch = 120;
    // Three turns of 50 add up to 150: one notch is sent and 30 stay for the next event. Division
    // truncates towards zero, so turns of -50 mirror this.
    m_wheelEighths += event->angleDelta().y();
    const int notches = m_wheelEighths / EighthsPerNotch;
    m_wheelEighths -= notches * EighthsPerNotch;
    if (notches != 0) {
        const QPoint at = event->position().toPoint();
        emit WheelTurned(at.x(), at.y(), notches);
    }
}

void TImage::keyPressEvent(QKeyEvent* event) {
    // The Delete key of the numeric keypad carries KeypadModifier, which must not count as a
    // modifier here.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_Delete && plain && m_pointerInside) {
        emit DeletePressed(m_pointer.x(), m_pointer.y());
        return;
    }
    QWidget::keyPressEvent(event);
}

void TImage::enterEvent(QEnterEvent* event) {
    // Sets the position on entry, so that Delete works before the first move.
    m_pointer = event->position().toPoint();
    m_pointerInside = true;
    QWidget::enterEvent(event);
}

void TImage::leaveEvent(QEvent* event) {
    m_pointerInside = false;
    QWidget::leaveEvent(event);
}

}  // namespace boids
