#pragma once

#include <cstdint>

#include "agents/boid.h"
#include "engine/movableengine.h"

namespace boids {

/// The engine the program runs: holds the whole set of flock settings, creates the flock,
/// hands the settings to every boid and grows or shrinks the flock on request. Boids steer
/// by their own copies of the settings; a changed setting reaches them through
/// CopySettingsToAllBoids.
class TBoidEngine : public TMovableEngine {
public:
    /// Creates Count boids (none for 0 or less) at random places on Canvas, each with the
    /// settings below.
    TBoidEngine(std::int32_t Count, TCanvas* Canvas);

    void CopySettingsToBoid(TBoid& Boid) const noexcept;
    void CopySettingsToAllBoids() noexcept;
    /// Appends new boids or frees boids from the end of the list until it holds NewCount
    /// (0 for a negative count).
    void AdjustMovableCount(std::int32_t NewCount);

    double LineLength = 3.0;        // pixels
    double OptimalDistance = 20.0;  // pixels
    double StayInCenter = 0.0;      // pixels
    double TooClose = 19.0;         // pixels
    double TooCloseInner = 12.0;    // pixels; the flock controls keep it at TooClose - 2
    double TurnRate = 0.05;         // radians per turn

private:
    void AddBoid();
};

}  // namespace boids
