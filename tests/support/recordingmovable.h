#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "agents/movable.h"
#include "support/calllog.h"
#include "support/fixturerandom.h"

namespace boids::test {

/// One entry of a neighbour list as PrepareToMove received it.
struct TSeenNeighbour {
    const TMovable* Movable = nullptr;
    double DistanceSquared = 0.0;
    friend bool operator==(const TSeenNeighbour&, const TSeenNeighbour&) = default;
};

/// A plain movable that logs every virtual operation the engine calls on it ("name.prepare",
/// "name.move", "name.draw", "name.free") and keeps what its last PrepareToMove received.
/// Move and Draw do what TMovable's do, so positions wrap and lines are painted as usual;
/// with Moves false, Move only logs, so that a layout stays exactly as it was set up.
class TRecordingMovable : public TMovable {
public:
    TRecordingMovable(TCallLog& log, std::string name, double x, double y)
        : TMovable(nullptr, FixtureRandom()), Name(std::move(name)), m_log(log) {
        X = x;
        Y = y;
    }
    ~TRecordingMovable() override { m_log.Add(Name + ".free"); }

    void Draw(TCanvas& Canvas) override {
        m_log.Add(Name + ".draw");
        if (OnDraw) {
            OnDraw(Canvas);
        }
        TMovable::Draw(Canvas);
    }
    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override {
        m_log.Add(Name + ".prepare");
        ++Prepared;
        Neighbours.clear();
        for (const TMovable* m : ClosestMovables) {
            Neighbours.push_back({m, m->DistanceSquared});
        }
        Obstacle = ClosestObstacle;
        if (OnPrepare) {
            OnPrepare();
        }
        return TMovable::PrepareToMove(ClosestMovables, ClosestObstacle, Canvas);
    }
    void Move(TCanvas& Canvas) override {
        m_log.Add(Name + ".move");
        if (OnMove) {
            OnMove(Canvas);
        }
        if (Moves) {
            TMovable::Move(Canvas);
        }
    }

    std::string Name;
    bool Moves = true;
    int Prepared = 0;
    std::vector<TSeenNeighbour> Neighbours;  // from the last PrepareToMove
    TObstacle* Obstacle = nullptr;           // from the last PrepareToMove
    std::function<void()> OnPrepare;
    std::function<void(TCanvas&)> OnMove;
    std::function<void(TCanvas&)> OnDraw;

private:
    TCallLog& m_log;
};

}  // namespace boids::test
