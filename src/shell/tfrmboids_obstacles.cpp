#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>

#include "shell/tfrmboids.h"
#include "shell/timage.h"

// Obstacles by hand: a drag with the left button moves one, the right button or Delete
// removes the one under the pointer, the wheel resizes it, and Obstacles, Undo takes the
// changes back one by one.
//
// Every change is made in a handler, on this thread, inside the run loop's message
// processing or the engine's in the middle of a step: where the designed click adds its
// obstacle, and where the step reads the obstacle list afresh for the moves and the drawing.
// The workers never read the list then (they draw the obstacles only inside the drawing,
// which this thread waits for), so no change meets a worker.
//
// While the run is paused, each change shows at once (ShowPausedEdits): the drawing area
// shows the paused flock with the obstacles as they now stand, until the next step draws.

namespace boids {

void TfrmBoids::CreateObstacleEditing(QMenu* obstacles) {
    obstacles->addSeparator();
    Undo1 = obstacles->addAction(QStringLiteral("&Undo"));
    Undo1->setObjectName(QStringLiteral("Undo1"));
    Undo1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(Undo1, &QAction::triggered, this, &TfrmBoids::Undo1Click);
    ShowObstacleUndo();

    connect(Image1, &TImage::LeftPressed, this, &TfrmBoids::Image1LeftPressed);
    connect(Image1, &TImage::Dragged, this, &TfrmBoids::Image1Dragged);
    connect(Image1, &TImage::DragEnded, this, [this] { EndObstacleDrag(); });
    connect(Image1, &TImage::RightPressed, this, &TfrmBoids::RemoveObstacleAt);
    connect(Image1, &TImage::DeletePressed, this, &TfrmBoids::RemoveObstacleAt);
    connect(Image1, &TImage::WheelTurned, this, &TfrmBoids::Image1WheelTurned);
}

void TfrmBoids::Image1LeftPressed(int x, int y) {
    if (!Engine) {
        return;
    }
    EndObstacleDrag();
    const int index = ObstacleAt(Engine->ObstacleList, x, y);
    if (index < 0) {
        return;  // the press may become the designed click
    }
    const TObstacle* obstacle = Engine->ObstacleList[index];
    m_obstacleDrag = TObstacleDrag{index, obstacle, obstacle->X, obstacle->Y, x, y};
    Image1->ClaimDrag();
}

void TfrmBoids::Image1Dragged(int x, int y) {
    TObstacle* obstacle = DraggedObstacle();
    if (obstacle == nullptr) {
        return;
    }
    // The centre follows the pointer, and stays on the area (where a click can place one).
    const double right = std::max(0, Image1->Bitmap().Width() - 1);
    const double bottom = std::max(0, Image1->Bitmap().Height() - 1);
    obstacle->X = std::clamp(m_obstacleDrag->FromX + (x - m_obstacleDrag->PressedX), 0.0, right);
    obstacle->Y = std::clamp(m_obstacleDrag->FromY + (y - m_obstacleDrag->PressedY), 0.0, bottom);
    ShowPausedEdits();
}

TObstacle* TfrmBoids::DraggedObstacle() {
    if (!m_obstacleDrag || !Engine) {
        return nullptr;
    }
    const auto& list = Engine->ObstacleList;
    const int index = m_obstacleDrag->Index;
    if (index >= list.Count() || list[index] != m_obstacleDrag->Obstacle) {
        m_obstacleDrag.reset();  // the list changed under the drag
        return nullptr;
    }
    return list[index];
}

void TfrmBoids::EndObstacleDrag() {
    const TObstacle* obstacle = DraggedObstacle();
    if (obstacle != nullptr &&
        (obstacle->X != m_obstacleDrag->FromX || obstacle->Y != m_obstacleDrag->FromY)) {
        m_obstacleEdits.Moved(Engine->ObstacleList, m_obstacleDrag->Index, m_obstacleDrag->FromX,
                              m_obstacleDrag->FromY);
    }
    m_obstacleDrag.reset();
    ShowObstacleUndo();
}

void TfrmBoids::RemoveObstacleAt(int x, int y) {
    if (!Engine) {
        return;
    }
    EndObstacleDrag();
    const int index = ObstacleAt(Engine->ObstacleList, x, y);
    if (index >= 0) {
        m_obstacleEdits.Remove(Engine->ObstacleList, index);
        ShowObstacleUndo();
        ShowPausedEdits();
    }
}

void TfrmBoids::Image1WheelTurned(int x, int y, int notches) {
    if (!Engine) {
        return;
    }
    EndObstacleDrag();
    const int index = ObstacleAt(Engine->ObstacleList, x, y);
    if (index >= 0 && m_obstacleEdits.Resize(Engine->ObstacleList, index, notches)) {
        ShowObstacleUndo();
        ShowPausedEdits();
    }
}

void TfrmBoids::Undo1Click() {
    if (!Engine) {
        return;
    }
    EndObstacleDrag();
    m_obstacleEdits.Undo(Engine->ObstacleList);
    ShowObstacleUndo();
    ShowPausedEdits();
}

void TfrmBoids::ObstacleAdded() {
    m_obstacleEdits.Added(Engine->ObstacleList);
    ShowObstacleUndo();
    ShowPausedEdits();
}

void TfrmBoids::ForgetObstacleEdits() {
    m_obstacleDrag.reset();
    m_obstacleEdits.Forget();
    ShowObstacleUndo();
    ShowPausedEdits();  // cleared, or a preset's
}

void TfrmBoids::ShowObstacleUndo() {
    Undo1->setEnabled(Engine && m_obstacleEdits.CanUndo());
}

}  // namespace boids
