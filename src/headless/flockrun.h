#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/flockmeasures.h"  // Polarisation
#include "engine/programflock.h"
#include "headless/scenario.h"
#include "platform/bitmap.h"
#include "platform/list.h"
#include "platform/random.h"

namespace boids {

class TMovable;
class TMovableEngine;

/// Called with the engine before the first step (Step 0) and after every step (its number).
using TStepObserver = std::function<void(std::int64_t step, const TMovableEngine& Engine)>;

/// How a run steps its engine on threads. The defaults step on the calling thread alone.
struct TThreading {
    int Threads = 1;           // threads in all, the stepping thread's included
    int MinimumMovables = -1;  // the smallest flock stepped on workers; -1: the engine's own
    bool LateWorkers = false;  // for tests: every worker acts as one the system held up
    bool ByFlockSize = false;  // each step takes at most Threads, fewer for a small flock
};

/// Gives the engine the thread count and the rest of `Threading`.
void ApplyThreading(TMovableEngine& Engine, const TThreading& threading);

/// The cores this process may run on, from its CPU affinity (at least 1): the runner's
/// default thread count.
[[nodiscard]] int AvailableCores() noexcept;

struct TFlockOutcome {
    std::int64_t Steps = 0;
    int Boids = 0;
    /// Length of the mean of the boids' unit heading vectors: 0 for disorder, 1 for a flock
    /// that flies one way (0 without boids).
    double Polarisation = 0.0;
    double MovesPerSecond = 0.0;  // boids times steps per second of the steps alone
    TBitmap Frame;                // the drawing area after the last step
};

/// The largest flock `--boids` accepts.
inline constexpr int MaxFlockBoids = 1000000;

/// Makes the flock as the program makes it (TProgramFlock::StartRun, from the generator's
/// fixed seed, with `Count` boids on a FlockWidth x FlockHeight bitmap) and runs it for
/// `Steps` steps. Blanking is on; message processing does nothing. The outcome is the same
/// for any `Threading`. Polarisation is the flock meter's.
[[nodiscard]] TFlockOutcome RunFlock(int Count, std::int64_t steps,
                                     const TThreading& threading = {});

/// What the runner's options change in the program's flock; the defaults make it as the
/// program makes it.
struct TFlockSetup {
    int Count = 0;
    std::uint64_t Seed = TRandom::DefaultSeed;  // where the generator starts
    int Width = FlockWidth;                     // pixels
    int Height = FlockHeight;                   // pixels
    TScenarioSettings Settings;                 // set after the track bars' start values
    /// Made after the settings, in this order, as a scenario makes its obstacles.
    std::vector<TScenarioObstacle> Obstacles;
    TThreading Threading;
    bool Drawing = true;  // draw every step into the outcome's Frame; the flock is the same
};

/// Appends the obstacles to the engine's list as a scenario makes them: each in yellow on
/// `Canvas` from the engine's generator, with its X, Y, Radius and Visible.
void AddObstacles(TBoidEngine& Engine, TCanvas& Canvas,
                  const std::vector<TScenarioObstacle>& obstacles);

/// RunFlock with the setup's seed, area, settings and obstacles, calling Observer (when given)
/// before the first step and after every step; the rate then includes the observer's time.
[[nodiscard]] TFlockOutcome RunFlock(const TFlockSetup& setup, std::int64_t steps,
                                     const TStepObserver& observer = {});

/// One line, "steps=K boids=N polarisation=P moves_per_second=R". Everything but the last
/// field depends only on the arguments; the rate is measured and comes last, so that runs
/// can be compared without it.
[[nodiscard]] std::string FormatFlockSummary(const TFlockOutcome& outcome);

}  // namespace boids
