#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "platform/atomicfile.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids {

/// The drawing area: shows a bitmap of its own size, unscaled at its top left corner, and
/// gives its canvas to the engine. After the canvas has been drawn on (Changed), it repaints
/// at most once per display frame, and always shows the last frame.
class TImage : public QWidget {
    Q_OBJECT

public:
    static constexpr int FrameMs = 16;  // longest time a drawn frame waits to be shown

    TImage(int width, int height, QWidget* parent);

    [[nodiscard]] TCanvas& Canvas() noexcept { return m_canvas; }
    [[nodiscard]] TBitmap& Bitmap() noexcept { return m_bitmap; }
    /// The bitmap as an image; shares the pixels, valid while the bitmap lives.
    [[nodiscard]] QImage Picture() const;
    /// Saves the picture as a PNG file at `fileName` in one atomic save (WriteFileAtomically:
    /// through a symbolic link, and the old file or the new one, never a part of it). Throws
    /// EFileError naming the file and the cause.
    void SavePng(const QString& fileName) const;
    /// Something was drawn on the canvas: schedule a repaint.
    void Changed();

signals:
    void MouseMoved(int x, int y);
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ShowFrame();

    TBitmap m_bitmap;
    TCanvas m_canvas;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceShown;
    bool m_pending = false;
    bool m_leftDown = false;
};

}  // namespace boids
