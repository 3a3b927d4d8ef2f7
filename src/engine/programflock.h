#pragma once

#include <cstdint>
#include <memory>

#include "agents/cursorboid.h"
#include "agents/obstacle.h"
#include "engine/boidengine.h"
#include "engine/flocksettings.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {

/// The drawing area of the program's window, where its flock flies, pixels.
inline constexpr int FlockWidth = 528;
inline constexpr int FlockHeight = 387;
/// The radius of an obstacle that a click on the drawing area places, pixels.
inline constexpr std::int32_t ClickObstacleRadius = 20;

/// The program's flock, put together as the window puts it together, for the window, the
/// runner, the benchmarks, the tests and bindings. It holds the one generator that the
/// window's cursor boid, each run's engine (its boids and search keys), the obstacles and
/// the turmoil draw from, in the order in which the window draws; two of these in one
/// process run independently, each with the same bits as alone.
class TProgramFlock {
public:
    /// The generator starts from `seed`; nothing is drawn yet.
    explicit TProgramFlock(std::uint64_t seed = TRandom::DefaultSeed) noexcept : m_random(seed) {}

    TProgramFlock(const TProgramFlock&) = delete;
    TProgramFlock& operator=(const TProgramFlock&) = delete;

    [[nodiscard]] TRandom& Random() noexcept { return m_random; }

    /// The window's cursor boid: made with no canvas, so it draws a speed and a heading and
    /// stands at (0, 0) with no flock settings. The window makes one when it is first shown
    /// and a new one whenever a run has ended.
    [[nodiscard]] std::unique_ptr<TCursorBoid> NewCursorBoid();

    /// A run's engine with `count` boids on `canvas` (none for 0 or less) and the engine's
    /// default settings, drawing from this flock's generator; it must not outlive the flock.
    /// The window then applies its track bars (LoadPreset).
    [[nodiscard]] std::unique_ptr<TBoidEngine> NewEngine(std::int32_t count, TCanvas* canvas);

    /// The flock of a run of `boids-headless --boids`: the window's cursor boid is made and
    /// dropped (the window makes it before its first run), then NewEngine, then
    /// ApplyStartSettings with `settings`.
    [[nodiscard]] std::unique_ptr<TBoidEngine> StartRun(std::int32_t count, TCanvas* canvas,
                                                        const TGivenSettings& settings = {});

private:
    TRandom m_random;
};

/// The track bars' start values (MaxSpeed 6, SpeedChange 0.09, SensorRange 60,
/// OptimalDistance 20, StayInCenter 0, TooClose 19, TooCloseInner 17, TurnRate 0.05,
/// LineLength 4), then `settings` over them, copied into every boid.
void ApplyStartSettings(TBoidEngine& engine, const TGivenSettings& settings = {});

/// An obstacle as a click on the drawing area places it: at (x, y), ClickObstacleRadius,
/// yellow, made on the engine's canvas from the engine's generator. Appended to nothing.
[[nodiscard]] std::unique_ptr<TObstacle> NewObstacle(TBoidEngine& engine, std::int32_t x,
                                                     std::int32_t y,
                                                     std::int32_t radius = ClickObstacleRadius);

/// Cause some turmoil: every movable of the engine, in list order, a new heading drawn as a
/// new movable draws one, from the engine's generator.
void Scatter(TBoidEngine& engine);

}  // namespace boids
