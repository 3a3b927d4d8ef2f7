#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/boidengine.h"

namespace boids {

/// A boid engine that, while Recording is on, writes down what every neighbour search of a
/// step returned, as positions in the movable list. The search itself is the engine's own.
class TNeighbourRecordingEngine : public TBoidEngine {
public:
    using TBoidEngine::TBoidEngine;

    /// Forgets what was recorded; the next step's searches are recorded afresh.
    void StartRecording();

    void GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) override;

    bool Recording = false;
    /// One row per neighbour search, in the order of the searches (in a step: the order of
    /// the sorted list), each the list positions of the movables it returned, in that order.
    std::vector<std::vector<int>> Neighbours;

private:
    std::unordered_map<const TMovable*, int> m_positions;  // built at the first search
};

}  // namespace boids
