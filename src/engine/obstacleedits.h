#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "agents/obstacle.h"
#include "platform/list.h"

namespace boids {

/// The radii the mouse wheel gives an obstacle, pixels, and the change of one notch.
inline constexpr std::int32_t MinWheelRadius = 5;
inline constexpr std::int32_t MaxWheelRadius = 200;
inline constexpr std::int32_t WheelRadiusStep = 5;

/// The radius `notches` of the wheel turn `radius` into (positive: larger): WheelRadiusStep
/// a notch, within MinWheelRadius to MaxWheelRadius. A radius outside that range (a
/// preset's) comes into it at the first notch toward it; a notch never turns a radius the
/// other way.
[[nodiscard]] std::int32_t WheelRadius(std::int32_t radius, int notches) noexcept;

/// The changes made by hand to the obstacles of a run, for Undo: an obstacle added (a click),
/// moved (a drag), removed or resized (the wheel). Undo takes the last one back, then the
/// one before, and so on, down to the list as it was, its order included.
///
/// The record names obstacles by their places in the list. Every other change of the list
/// (Clear obstacles, a preset's obstacles, the end of the run) must Forget the record; a
/// change that finds the list other than its record left it forgets the record and changes
/// nothing.
class TObstacleEdits {
public:
    /// The most changes kept; beyond it the oldest is dropped.
    static constexpr std::size_t MostChanges = 1000;

    /// The last obstacle of `obstacles` has just been added.
    void Added(const TObjectList<TObstacle>& obstacles);
    /// Obstacle `index` has just been moved from (fromX, fromY) to where it stands.
    void Moved(const TObjectList<TObstacle>& obstacles, int index, double fromX, double fromY);
    /// Takes obstacle `index` out of the list, kept so that Undo can put it back.
    void Remove(TObjectList<TObstacle>& obstacles, int index);
    /// Gives obstacle `index` the radius `notches` of the wheel turn it into (WheelRadius);
    /// false when that is the radius it has. Notches that follow on the same obstacle, with
    /// no other change between, are one change.
    bool Resize(TObjectList<TObstacle>& obstacles, int index, int notches);
    /// Takes back the last change; false when there is none (or the record no longer fits the
    /// list, which is then forgotten).
    bool Undo(TObjectList<TObstacle>& obstacles);
    /// Forgets every change, and frees the obstacles kept for Undo.
    void Forget() noexcept;
    [[nodiscard]] bool CanUndo() const noexcept { return !m_changes.empty(); }

private:
    enum class TKind : std::uint8_t { Add, Move, Remove, Resize };
    struct TChange {
        TKind Kind = TKind::Add;
        int Index = 0;                        // the obstacle's place in the list
        int CountAfter = 0;                   // the list's length after the change
        const TObstacle* Obstacle = nullptr;  // added, moved or resized; none for a removal
        double X = 0.0;                       // a move: where the obstacle stood before
        double Y = 0.0;
        std::int32_t Radius = 0;             // a resize: the radius before
        std::unique_ptr<TObstacle> Removed;  // a removal: the obstacle taken out
    };

    void Push(TChange change);
    [[nodiscard]] static bool Fits(const TChange& change,
                                   const TObjectList<TObstacle>& obstacles) noexcept;

    std::deque<TChange> m_changes;  // oldest first
    bool m_resizing = false;        // the last change is a resize that further notches join
};

}  // namespace boids
