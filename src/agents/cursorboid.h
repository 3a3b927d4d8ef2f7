#pragma once

#include <cstdint>

#include "agents/boid.h"

namespace boids {

/// A boid that stands for the mouse pointer: it does not steer, and its Move puts it where
/// the pointer was last seen over the drawing area.
class TCursorBoid : public TBoid {
public:
    using TBoid::TBoid;

    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override;
    void Move(TCanvas& Canvas) override;
    /// Unlike a boid's turns, the sign counts and no TurnRate limit applies.
    void TurnLeft(double Amount) override;
    void TurnRight(double Amount) override;

    /// Where Move puts the cursor boid: the last mouse position over the drawing area,
    /// held by the main window.
    const std::int32_t* MouseX = nullptr;
    const std::int32_t* MouseY = nullptr;
};

}  // namespace boids
