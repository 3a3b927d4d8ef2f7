#include "headless/neighbourrecordingengine.h"

namespace boids {

void TNeighbourRecordingEngine::StartRecording() {
    Recording = true;
    Neighbours.clear();
    m_positions.clear();
}

void TNeighbourRecordingEngine::GetClosestMovables(const TMovable& Movable,
                                                   TList<TMovable>& ClosestMovables) {
    const int before = ClosestMovables.Count();
    TBoidEngine::GetClosestMovables(Movable, ClosestMovables);
    if (!Recording) {
        return;
    }
    if (m_positions.empty()) {
        // The searches of a step run after its sort, so the list keeps this order all along.
        for (int i = 0; i < MovableList.Count(); ++i) {
            m_positions.emplace(MovableList[i], i);
        }
    }
    std::vector<int>& row = Neighbours.emplace_back();
    for (int k = before; k < ClosestMovables.Count(); ++k) {
        row.push_back(m_positions.at(ClosestMovables[k]));
    }
}

}  // namespace boids
