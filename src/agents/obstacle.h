#pragma once

#include <cstdint>

#include "agents/movable.h"
#include "platform/list.h"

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

    /// Gives the obstacle a new Radius and the reach that goes with it, as made with it.
    void SetRadius(std::int32_t radius) noexcept;
    /// Whether the pixel (x, y) lies within Radius (its size, for a negative one) of the
    /// centre as drawn (X and Y cut toward zero), the edge included. The disc is drawn clipped at
    /// the area's edges, not wrapped round them, so neither is this test.
    [[nodiscard]] bool Hits(std::int32_t x, std::int32_t y) const noexcept;

    std::int32_t Radius = 0;         // pixels: the clearance boids keep from the centre
    double AvoidRangeSquared = 0.0;  // (3 x Radius)², pixels²: boids nearer than this react
};

/// The place in `obstacles` of the topmost obstacle that the pixel (x, y) hits: of the
/// visible ones it hits, the last in the list, which is drawn last; -1 for none.
[[nodiscard]] int ObstacleAt(const TObjectList<TObstacle>& obstacles, std::int32_t x,
                             std::int32_t y) noexcept;

}  // namespace boids
