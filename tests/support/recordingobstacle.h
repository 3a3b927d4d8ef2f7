/*
 * Each override writes its entry to the log first and only then hands over to TObstacle, so
 * entries stand in the order the calls began. The log is held by reference and is written to even
 * on destruction, so it must outlive the obstacle.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "agents/obstacle.h"
#include "support/calllog.h"
#include "support/fixturerandom.h"

namespace boids::test {

/// An obstacle that logs the engine's calls ("name.prepare", "name.move", "name.draw",
/// "name.free") and otherwise behaves as a TObstacle.
class TRecordingObstacle : public TObstacle {
public:
    TRecordingObstacle(TCallLog& log, std::string name, std::int32_t x, std::int32_t y,
                       std::int32_t radius = 20, TColor color = clYellow)
        : TObstacle(x, y, radius, color, nullptr, FixtureRandom()),
          Name(std::move(name)),
          m_log(log) {}
    // The body runs before the members are destroyed, so Name can still be read here.
    ~TRecordingObstacle() override { m_log.Add(Name + ".free"); }

    void Draw(TCanvas& Canvas) override {
        m_log.Add(Name + ".draw");
        // An empty std::function throws when called, hence the test. The hook runs before
        // TObstacle's own drawing.
        if (OnDraw) {
            OnDraw(Canvas);
        }
        TObstacle::Draw(Canvas);
    }
    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override {
        m_log.Add(Name + ".prepare");
        return TObstacle::PrepareToMove(ClosestMovables, ClosestObstacle, Canvas);
    }
    void Move(TCanvas& Canvas) override {
        m_log.Add(Name + ".move");
        TObstacle::Move(Canvas);
    }

    std::string Name;
    std::function<void(TCanvas&)> OnDraw;

private:
    TCallLog& m_log;
};

}  // namespace boids::test
