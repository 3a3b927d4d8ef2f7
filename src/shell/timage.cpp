#include "shell/timage.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace boids {

TImage::TImage(int width, int height, QWidget* parent)
    : QWidget(parent), m_bitmap(width, height, clBlack), m_canvas(m_bitmap) {
    setFixedSize(width, height);
    setMouseTracking(true);  // moves without a pressed button reach MouseMoved too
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
    emit MouseMoved(at.x(), at.y());
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
    }
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_leftDown) {
        m_leftDown = false;
        if (rect().contains(event->position().toPoint())) {
            emit Clicked();
        }
    }
}

}  // namespace boids
