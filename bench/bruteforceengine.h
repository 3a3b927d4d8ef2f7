#pragma once

#include "engine/boidengine.h"

namespace boids::bench {

/// The boid engine with a neighbour search that tests every other movable against the same
/// square as the engine's own search. A yardstick for the benchmarks only: it finds every
/// movable inside the square, in list order, where the engine's sweep may miss some.
class TBruteForceEngine final : public TBoidEngine {
public:
    using TBoidEngine::TBoidEngine;

    void GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) override;
};

}  // namespace boids::bench
