#pragma once

#include <unordered_map>
#include <vector>

#include "engine/boidengine.h"
#include "support/recordingmovable.h"

namespace boids::test {

/// A boid engine that, while Recording is on, writes down what every neighbour search
/// returned, in the order of the searches (in a step: the order of the sorted list). The
/// search itself is the engine's own, so a step's searches can be compared with a search
/// straight in the list, or with what a run wrote out.
class TRecordingBoidEngine : public TBoidEngine {
public:
    using TBoidEngine::TBoidEngine;

    /// One neighbour search: the movable searched for and what the search returned, in order.
    struct TSearch {
        const TMovable* Movable = nullptr;
        std::vector<TSeenNeighbour> Found;
    };

    /// Forgets what was recorded and records the searches from now on.
    void StartRecording() {
        Recording = true;
        Searches.clear();
        m_positions.clear();
    }

    void GetClosestMovables(const TMovable& Movable, TList<TMovable>& ClosestMovables) override {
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
        TSearch& search = Searches.emplace_back();
        search.Movable = &Movable;
        for (int k = before; k < ClosestMovables.Count(); ++k) {
            search.Found.push_back({ClosestMovables[k], ClosestMovables[k]->DistanceSquared});
        }
    }

    /// One row per search recorded, each the list positions (at the first search recorded) of
    /// the movables it returned, in that order.
    [[nodiscard]] std::vector<std::vector<int>> FoundPositions() const {
        std::vector<std::vector<int>> rows;
        rows.reserve(Searches.size());
        for (const TSearch& search : Searches) {
            std::vector<int>& row = rows.emplace_back();
            for (const TSeenNeighbour& found : search.Found) {
                row.push_back(m_positions.at(found.Movable));
            }
        }
        return rows;
    }

    bool Recording = false;
    std::vector<TSearch> Searches;

private:
    std::unordered_map<const TMovable*, int> m_positions;  // taken at the first search
};

}  // namespace boids::test
