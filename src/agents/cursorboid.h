#pragma once

#include <cstdint>

#include "agents/boid.h"

namespace boids {

/// How the pointer takes part in the simulation (the window's Run, Pointer; a scenario's
/// "predator").
enum class TPointerMode : std::uint8_t {
    pmOff,       // the cursor boid stands apart: nothing senses it
    pmLeader,    // every neighbour search finds it inside its square, as any neighbour
    pmPredator,  // boids nearer than the predator range flee from it
};

/// The predator range: boids nearer to the predator than this flee, pixels. The default is
/// a little more than a sensor range (60), so a flock feels the predator before its
/// members see each other scatter; the bounds are those of the window's control.
inline constexpr double DefaultPredatorRange = 80.0;
inline constexpr double MinPredatorRange = 5.0;
inline constexpr double MaxPredatorRange = 500.0;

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

    /// Puts the cursor boid at (x, y), as Move does with the mouse position. With
    /// HeadsAlongItsPath, DeltaX and DeltaY become the displacement and, when it moved,
    /// Heading turns the shorter way round to the direction it moved (so it stays as
    /// continuous as a boid's).
    void MoveTo(double x, double y) noexcept;

    /// Where Move puts the cursor boid: the last mouse position over the drawing area,
    /// held by the main window.
    const std::int32_t* MouseX = nullptr;
    const std::int32_t* MouseY = nullptr;
    /// Off (the design): a move changes only X and Y. On while the pointer leads or hunts
    /// the flock, so that a leader's heading is the way it goes.
    bool HeadsAlongItsPath = false;
};

}  // namespace boids
