#pragma once

#include "engine/boidengine.h"
#include "engine/programflock.h"
#include "platform/application.h"

namespace boids::bench {

/// The drawing area of the program's window, pixels.
inline constexpr int AreaWidth = FlockWidth;
inline constexpr int AreaHeight = FlockHeight;

using boids::ApplyStartSettings;

/// Fills an empty engine with `Count` boids made as the boid engine makes them, with the
/// engine's generator started again from the fixed seed. With `Silent` the boids draw
/// nothing: the step then does the simulation alone.
void AddFlock(TBoidEngine& Engine, int Count, bool silent);

/// Steps before measuring, so that the flock has formed groups as it does in the program.
[[nodiscard]] int WarmUpSteps(int Count);

}  // namespace boids::bench
