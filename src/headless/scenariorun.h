#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

/// A movable's place at the last step's neighbour searches.
struct TSearchedPosition {
    double X = 0.0;
    double Y = 0.0;
};

struct TScenarioOutcome {
    std::int64_t Steps = 0;
    std::vector<TBoidState> Boids;          // in movable-list order at the end
    std::vector<TObstacleState> Obstacles;  // in obstacle-list order
    /// Where each boid stood when the last step searched for neighbours, in that step's
    /// sorted order (which is also the order of Boids); empty without steps. With
    /// SensorRange, enough to search again (ForEachNeighbourRow), so that the neighbour
    /// lists, which may hold every pair of boids, are never kept.
    std::vector<TSearchedPosition> LastSearch;
    double SensorRange = 0.0;  // pixels, the side of the search square
    TBitmap Frame;             // the bitmap after the last step
};

/// The most steps one run may take.
inline constexpr std::int64_t MaxSteps = 2147483647;

class TBoidEngine;
class TCanvas;
class TCursorBoid;

/// Builds the scenario in `Engine` on `Canvas`: first the settings, then each boid created as
/// the boid engine creates one (random speed, heading and position, the engine's settings),
/// appended to the movable list in the given order and given the X, Y, Speed and Heading the
/// scenario holds; then each obstacle created with its X, Y and Radius in yellow on the same
/// canvas and appended, then its Visible set. Draws from the engine's generator as it stands.
void BuildScenario(const TScenario& scenario, TBoidEngine& Engine, TCanvas& Canvas);

/// The pointer of a scenario's "predator" key during a run: a cursor boid made from
/// `random` (a generator of its own, so that the flock draws what it draws without one),
/// heading along its path, at the path's first place until the first step. Without a key
/// it does nothing.
class TScenarioPointerRun {
public:
    TScenarioPointerRun(const std::optional<TScenarioPointer>& pointer, TRandom& random);
    ~TScenarioPointerRun();
    TScenarioPointerRun(const TScenarioPointerRun&) = delete;
    TScenarioPointerRun& operator=(const TScenarioPointerRun&) = delete;

    /// Gives the engine the pointer in the scenario's mode; the engine must not outlive this.
    void Join(TBoidEngine& Engine) const noexcept;
    /// Puts the pointer where the path has it for the step after `done` steps.
    void BeforeStep(std::int64_t done) const noexcept;
    /// The pointer; none without a key.
    [[nodiscard]] const TCursorBoid* Pointer() const noexcept { return m_pointer.get(); }

private:
    const TScenarioPointer* m_path = nullptr;
    std::unique_ptr<TCursorBoid> m_pointer;
};

/// Builds a boid engine as the scenario describes, on a bitmap of its size, and runs `Steps`
/// steps (message processing does nothing). The engine's generator starts from the fixed
/// seed, so a scenario always gives the same outcome, for any `Threading`.
///
/// `Seed` replaces the generator's fixed seed; Observer, when given, is called before the
/// first step and after every step.
[[nodiscard]] TScenarioOutcome RunScenario(const TScenario& scenario, std::int64_t steps,
                                           const TThreading& threading = {},
                                           std::uint64_t seed = TRandom::DefaultSeed,
                                           const TStepObserver& observer = {});

/// Calls `Row` once for each boid, in the order of Outcome.Boids, with the list positions of
/// the movables its neighbour search in the last step returned, in the order returned. The
/// searches are done again from Outcome.LastSearch, one at a time, by an engine of its own.
void ForEachNeighbourRow(const TScenarioOutcome& outcome,
                         const std::function<void(const std::vector<int>& row)>& onRow);

/// Every row of ForEachNeighbourRow at once; for small outcomes.
[[nodiscard]] std::vector<std::vector<int>> NeighbourRows(const TScenarioOutcome& outcome);

/// Writes the outcome as JSON, {"steps", "boids", "obstacles", "neighbours"}, to `Write` in
/// pieces of a few kilobytes, so that no more than one neighbour row is held at a time.
/// Reals have 17 significant digits, so they read back to the same double; Color is the
/// 32-bit integer. Throws std::runtime_error for a value that is not finite, which JSON
/// cannot hold.
void WriteOutcome(const TScenarioOutcome& outcome,
                  const std::function<void(std::string_view piece)>& write);

/// The whole of WriteOutcome as one string.
[[nodiscard]] std::string FormatOutcome(const TScenarioOutcome& outcome);

}  // namespace boids
