/*
 * Keeps hand-made obstacle changes as a stack and takes them back newest first. Added and Moved
 * record a change the caller has already made, while Remove and Resize also make it. New records
 * go in through Push, and Undo checks the newest with Fits before it reverses it.
 */
#include "engine/obstacleedits.h"

#include <algorithm>
#include <utility>

namespace boids {

std::int32_t WheelRadius(std::int32_t radius, int notches) noexcept {
    if (notches == 0) {
        return radius;
    }
    // The sum is taken in 64 bits, so a large notch count cannot overflow before the clamp. From
    // 198, one notch up gives 203, clamped to 200.
    const std::int64_t turned =
        std::clamp<std::int64_t>(std::int64_t{radius} + std::int64_t{notches} * WheelRadiusStep,
                                 MinWheelRadius, MaxWheelRadius);
    // From 300, a notch up clamps to 200, which is smaller, so 300 stays; a notch down also gives
    // 200 and is taken.
    const bool towardTheTurn = notches > 0 ? turned > radius : turned < radius;
    return towardTheTurn ? static_cast<std::int32_t>(turned) : radius;
}

void TObstacleEdits::Added(const TObjectList<TObstacle>& obstacles) {
    TChange change;
    change.Kind = TKind::Add;
    change.Index = obstacles.Count() - 1;
    change.CountAfter = obstacles.Count();
    change.Obstacle = obstacles.Last();
    Push(std::move(change));
}

void TObstacleEdits::Moved(const TObjectList<TObstacle>& obstacles, int index, double fromX,
                           double fromY) {
    TChange change;
    change.Kind = TKind::Move;
    change.Index = index;
    change.CountAfter = obstacles.Count();
    change.Obstacle = obstacles[index];
    change.X = fromX;
    change.Y = fromY;
    Push(std::move(change));
}

void TObstacleEdits::Remove(TObjectList<TObstacle>& obstacles, int index) {
    TChange change;
    change.Kind = TKind::Remove;
    change.Index = index;
    // Extracted before CountAfter is read, so the record holds the shortened length that Undo
    // compares.
    change.Removed = obstacles.Extract(index);
    change.CountAfter = obstacles.Count();
    Push(std::move(change));
}

bool TObstacleEdits::Resize(TObjectList<TObstacle>& obstacles, int index, int notches) {
    TObstacle& obstacle = *obstacles[index];
    const std::int32_t radius = WheelRadius(obstacle.Radius, notches);
    if (radius == obstacle.Radius) {
        return false;
    }
    // Push, Undo and Forget clear m_resizing, so while it is set back() has an element. A joined
    // notch adds no record: 20 to 25 to 30 is undone to 20 at once.
    const bool joinsTheLast =
        m_resizing && m_changes.back().Index == index && Fits(m_changes.back(), obstacles);
    if (!joinsTheLast) {
        TChange change;
        change.Kind = TKind::Resize;
        change.Index = index;
        change.CountAfter = obstacles.Count();
        change.Obstacle = &obstacle;
        change.Radius = obstacle.Radius;
        Push(std::move(change));
        // Set after Push, which clears it.
        m_resizing = true;
    }
    obstacle.SetRadius(radius);
    return true;
}

bool TObstacleEdits::Undo(TObjectList<TObstacle>& obstacles) {
    m_resizing = false;
    if (m_changes.empty()) {
        return false;
    }
    if (!Fits(m_changes.back(), obstacles)) {
        Forget();
        return false;
    }
    TChange change = std::move(m_changes.back());
    m_changes.pop_back();
    switch (change.Kind) {
        case TKind::Add:
            obstacles.Delete(change.Index);
            break;
        case TKind::Move:
            obstacles[change.Index]->X = change.X;
            obstacles[change.Index]->Y = change.Y;
            break;
        case TKind::Remove:
            // The same object returns to its old place, so the indices and pointers of older
            // records fit again.
            obstacles.Items().insert(obstacles.Items().begin() + change.Index,
                                     std::move(change.Removed));
            break;
        case TKind::Resize:
            obstacles[change.Index]->SetRadius(change.Radius);
            break;
    }
    return true;
}

void TObstacleEdits::Forget() noexcept {
    m_changes.clear();
    m_resizing = false;
}

void TObstacleEdits::Push(TChange change) {
    m_resizing = false;
    if (m_changes.size() == MostChanges) {
        m_changes.pop_front();
    }
    m_changes.push_back(std::move(change));
}

bool TObstacleEdits::Fits(const TChange& change, const TObjectList<TObstacle>& obstacles) noexcept {
    if (obstacles.Count() != change.CountAfter) {
        return false;
    }
    // An index equal to the count is valid here: removing the last of 3 leaves 2, and inserting at
    // 2 restores it.
    if (change.Kind == TKind::Remove) {
        return change.Index >= 0 && change.Index <= obstacles.Count();
    }
    return change.Index >= 0 && change.Index < obstacles.Count() &&
           obstacles[change.Index] == change.Obstacle;
}

}  // namespace boids
