#pragma once

#include "engine/boidengine.h"
#include "platform/application.h"

namespace boids::bench {

/// The drawing area of the program's window, pixels.
inline constexpr int AreaWidth = 528;
inline constexpr int AreaHeight = 387;

/// The flock settings the window's track bars give at start (ApplyStartTrackBars), copied
/// into every boid.
void ApplyStartSettings(TBoidEngine& Engine);

/// Fills an empty engine with `Count` boids made as the boid engine makes them, from the
/// generator's fixed seed. With `Silent` the boids draw nothing: the step then does the
/// simulation alone.
void AddFlock(TBoidEngine& Engine, int Count, bool silent);

/// Steps before measuring, so that the flock has formed groups as it does in the program.
[[nodiscard]] int WarmUpSteps(int Count);

}  // namespace boids::bench
