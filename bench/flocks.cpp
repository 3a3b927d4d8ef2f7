#include "flocks.h"

#include <algorithm>
#include <memory>

#include "agents/boid.h"
#include "platform/random.h"

namespace boids::bench {

namespace {

class TSilentBoid final : public TBoid {
public:
    using TBoid::TBoid;
    void Draw(TCanvas&) override {}
};

}  // namespace

void AddFlock(TBoidEngine& Engine, int Count, bool silent) {
    Engine.Random().Reset();
    if (!silent) {
        Engine.AdjustMovableCount(Count);
        return;
    }
    // The same draws, in the same order, as the engine's own creation of a boid.
    for (int i = 0; i < Count; ++i) {
        auto boid = std::make_unique<TSilentBoid>(Engine.Canvas, Engine.Random());
        Engine.CopySettingsToBoid(*boid);
        Engine.MovableList.Add(std::move(boid));
    }
}

int WarmUpSteps(int Count) {
    return std::clamp(100000 / std::max(Count, 1), 4, 400);
}

}  // namespace boids::bench
