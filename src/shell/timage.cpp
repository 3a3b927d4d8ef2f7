#include "shell/timage.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <string>
#include <string_view>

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
    if (!buffer.open(QIODevice::WriteOnly) || !Picture().save(&buffer, "PNG")) {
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

void TImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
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
