#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "headless/flockrun.h"
#include "headless/scenario.h"
#include "platform/bitmap.h"
#include "platform/color.h"

namespace boids {

/// A boid after the run, as the engine's movable list holds it.
struct TBoidState {
    double X = 0.0;
    double Y = 0.0;
    double DeltaX = 0.0;
    double DeltaY = 0.0;
    double Speed = 0.0;
    double Heading = 0.0;
    TColor Color = clBlack;
    double DistanceSquared = 0.0;
};

struct TObstacleState {
    double X = 0.0;
    double Y = 0.0;
    std::int32_t Radius = 0;
    bool Visible = false;
};

struct TScenarioOutcome {
    std::int64_t Steps = 0;
    std::vector<TBoidState> Boids;          // in movable-list order at the end
    std::vector<TObstacleState> Obstacles;  // in obstacle-list order
    /// For the last step, per boid in that step's sorted order: the list positions of the
    /// movables its neighbour search returned, in the order returned. Empty without steps.
    std::vector<std::vector<int>> Neighbours;
    TBitmap Frame;  // the bitmap after the last step
};

/// The most steps one run may take.
inline constexpr std::int64_t MaxSteps = 2147483647;

/// Builds a boid engine as the scenario describes, on a bitmap of its size, and runs `Steps`
/// steps (message processing does nothing). The program's generator is reset to its fixed
/// seed first, so a scenario always gives the same outcome.
///
/// The settings are set before any boid exists. Each boid is then created as the boid engine
/// creates one (random speed, heading and position, the engine's settings), appended to the
/// movable list in the given order, and given the X, Y, Speed and Heading the scenario
/// holds. After the boids, each obstacle is created with its X, Y and Radius in yellow on the
/// same canvas and appended, then its Visible is set.
///
/// `Seed` replaces the generator's fixed seed; Observer, when given, is called before the
/// first step and after every step.
[[nodiscard]] TScenarioOutcome RunScenario(const TScenario& Scenario, std::int64_t Steps,
                                           std::uint64_t Seed = TRandom::DefaultSeed,
                                           const TStepObserver& Observer = {});

class TBoidEngine;
/// Sets the engine's settings that the scenario gives; the others stay. Copies nothing into
/// the boids.
void ApplyScenarioSettings(const TScenarioSettings& Settings, TBoidEngine& Engine);

/// The outcome as JSON: {"steps", "boids", "obstacles", "neighbours"}. Reals have 17
/// significant digits, so they read back to the same double; Color is the 32-bit integer.
/// Throws std::runtime_error for a value that is not finite, which JSON cannot hold.
[[nodiscard]] std::string FormatOutcome(const TScenarioOutcome& Outcome);

}  // namespace boids
