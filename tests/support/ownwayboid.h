#pragma once

#include "agents/boid.h"
#include "platform/list.h"

namespace boids::test {

/// A boid that decides its move its own way: after the boid's steering it turns by the
/// neighbours' squared distances, so it must be handed the neighbour list with every
/// DistanceSquared written, never the boid's shortcut.
class TOwnWayBoid : public TBoid {
public:
    using TBoid::TBoid;
    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override {
        (void)TBoid::PrepareToMove(ClosestMovables, ClosestObstacle, Canvas);
        for (int i = 0; i < ClosestMovables.Count(); ++i) {
            Heading = Heading + ClosestMovables[i]->DistanceSquared * 1e-4;
        }
        return false;
    }
};

}  // namespace boids::test
