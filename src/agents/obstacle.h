#pragma once

#include <cstdint>

#include "agents/movable.h"

namespace boids {

/// A round obstacle that stays where it was put. Boids keep their line of travel Radius
/// pixels from its centre; the disc drawn has half that radius.
class TObstacle : public TMovable {
public:
    /// Made as every movable is made (its draws from `random`), then put at (X, Y), standing.
    TObstacle(std::int32_t X, std::int32_t Y, std::int32_t Radius, TColor Color, TCanvas* Canvas,
              TRandom& random);

    void Draw(TCanvas& Canvas) override;
    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override;

    std::int32_t Radius = 0;         // pixels: the clearance boids keep from the centre
    double AvoidRangeSquared = 0.0;  // (3 x Radius)², pixels²: boids nearer than this react
};

}  // namespace boids
