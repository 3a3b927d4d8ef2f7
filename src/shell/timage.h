#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include "platform/atomicfile.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids {

/// The sped-up boids' blue in the high-contrast colours: clBlue is hard to see on black.
inline constexpr TColor HighContrastBlue = RGB(80, 160, 255);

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

    /// Gives the drawing area a new size, width x height pixels. The bitmap takes it, with
    /// the part of the last frame that still fits (the rest black), and the canvas's clip
    /// rectangle follows, so the movables on it wrap at the new edges from their next move.
    void Resize(int width, int height);

    /// With the high-contrast colours the sped-up boids (clBlue) show and save in
    /// HighContrastBlue. Only what is shown changes: the bitmap keeps the colours drawn.
    void SetHighContrast(bool on);
    [[nodiscard]] bool HighContrast() const noexcept { return m_highContrast; }
    /// The part `area` of the picture as it is shown (a copy, in the high-contrast colours
    /// when they are on).
    [[nodiscard]] QImage ShownPicture(const QRect& area) const;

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
    bool m_highContrast = false;
};

}  // namespace boids
