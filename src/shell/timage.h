#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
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
///
/// The mouse: a left press and release on the area is a click (Clicked). A slot of
/// LeftPressed may take the press for a drag (ClaimDrag): once the pointer has gone the
/// platform's drag distance from the press, its moves are Dragged and the release ends the
/// drag (DragEnded(true)) instead of clicking; a claimed press that never went that far
/// ends with DragEnded(false) and clicks as any other. The area takes the focus when
/// clicked, so that Delete reaches it.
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

    /// Called by a slot of LeftPressed: the press may become a drag (see above).
    void ClaimDrag() noexcept { m_claimed = true; }

signals:
    void MouseMoved(int x, int y);
    void Clicked();
    /// The left button went down at (x, y); a slot may ClaimDrag.
    void LeftPressed(int x, int y);
    /// A claimed press's pointer, once it has gone the drag distance, is at (x, y).
    void Dragged(int x, int y);
    /// The left button of a claimed press went up; `dragged` when it was dragged.
    void DragEnded(bool dragged);
    void RightPressed(int x, int y);
    /// The wheel turned by `notches` whole notches (positive: away from the user) with the
    /// pointer at (x, y); finer wheels add up to whole notches.
    void WheelTurned(int x, int y, int notches);
    /// Delete was pressed while the area had the focus and the pointer was over it, at (x, y).
    void DeletePressed(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowFrame();

    TBitmap m_bitmap;
    TCanvas m_canvas;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceShown;
    bool m_pending = false;
    bool m_leftDown = false;
    bool m_claimed = false;   // the left press was claimed for a drag
    bool m_dragging = false;  // ... and its pointer has gone the drag distance
    QPoint m_pressedAt;
    QPoint m_pointer;              // the pointer's last position over the area
    bool m_pointerInside = false;  // the pointer is over the area
    int m_wheelEighths = 0;        // eighths of a degree the wheel turned short of a notch
    bool m_highContrast = false;
};

}  // namespace boids
