/*
 * Makes one flock, steps it without a window and reports the result as a line of text. The short
 * RunFlock fills a setup and passes it to the full one, which has the engine draw into the
 * outcome's bitmap, adds obstacles and threading, and only then starts the clock. Polarisation is
 * measured once, after the clock has stopped.
 */
#include "headless/flockrun.h"

#include <sched.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/flockmeasures.h"
#include "engine/programflock.h"
#include "platform/application.h"
#include "platform/canvas.h"

namespace boids {

void ApplyThreading(TMovableEngine& Engine, const TThreading& threading) {
    // Any negative minimum leaves the engine's own value in place; 0 is passed on.
    if (threading.MinimumMovables >= 0) {
        Engine.MinimumParallelMovables = threading.MinimumMovables;
    }
    Engine.HoldClaimedSearches(threading.LateWorkers);
    if (threading.ByFlockSize) {
        Engine.SetAutomaticThreadCount(threading.Threads);
    } else {
        Engine.SetThreadCount(threading.Threads);
    }
}

int AvailableCores() noexcept {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // The call fails when the kernel's CPU mask does not fit in cpu_set_t. The fallback may itself
    // return 0 for "unknown", hence the 1.
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 0 ? static_cast<int>(hardware) : 1;
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
}

void AddObstacles(TBoidEngine& Engine, TCanvas& Canvas,
                  const std::vector<TScenarioObstacle>& obstacles) {
    for (const TScenarioObstacle& given : obstacles) {
        Engine.ObstacleList.Add(std::make_unique<TObstacle>(given.X, given.Y, given.Radius,
                                                            clYellow, &Canvas, Engine.Random()));
        // The list owns the obstacle by now, so it is reached through Last().
        Engine.ObstacleList.Last()->Visible = given.Visible;
    }
}

TFlockOutcome RunFlock(int Count, std::int64_t steps, const TThreading& threading) {
    TFlockSetup setup;
    setup.Count = Count;
    setup.Threading = threading;
    return RunFlock(setup, steps);
}

TFlockOutcome RunFlock(const TFlockSetup& setup, std::int64_t steps,
                       const TStepObserver& observer) {
    const int count = setup.Count;
    TFlockOutcome outcome;
    outcome.Steps = steps;
    outcome.Boids = count;
    outcome.Frame = TBitmap(setup.Width, setup.Height);
    TCanvas canvas(outcome.Frame);
    TProgramFlock flock(setup.Seed);
    TNoMessages messages;
    // Declared after the canvas and the message object, whose addresses it is given, so that it is
    // destroyed before them.
    const std::unique_ptr<TBoidEngine> started = flock.StartRun(count, &canvas, setup.Settings);
    TBoidEngine& engine = *started;
    AddObstacles(engine, canvas, setup.Obstacles);
    engine.Application = &messages;
    engine.Drawing = setup.Drawing;
    ApplyThreading(engine, setup.Threading);

    const auto start = std::chrono::steady_clock::now();
    if (observer) {
        observer(0, engine);
    }
    // With steps = 3 the observer sees 0, 1, 2 and 3, so four calls; with 0 steps it sees only the
    // start.
    for (std::int64_t step = 0; step < steps; ++step) {
        engine.RunStep();
        if (observer) {
            observer(step + 1, engine);
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    TFlockMeter meter;
    outcome.Polarisation = meter.Measure(engine).Polarisation.value_or(0.0);
    // Multiplied as doubles because large counts could overflow 64-bit integers. For example, 500
    // boids for 200 steps in 0.5 s give 200000 moves per second.
    const double moves = static_cast<double>(count) * static_cast<double>(steps);
    outcome.MovesPerSecond = elapsed.count() > 0 ? moves / elapsed.count() : 0.0;
    return outcome;
}

std::string FormatFlockSummary(const TFlockOutcome& outcome) {
    char polarisation[32];
    // Seventeen significant digits let the exact double be read back, and to_chars ignores the
    // locale. It writes no terminating null, so the string is built from the two pointers.
    const auto end = std::to_chars(polarisation, polarisation + sizeof polarisation,
                                   outcome.Polarisation, std::chars_format::general, 17)
                         .ptr;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", outcome.MovesPerSecond);
    return "steps=" + std::to_string(outcome.Steps) + " boids=" + std::to_string(outcome.Boids) +
           " polarisation=" + std::string(polarisation, end) + " moves_per_second=" + rate;
}

}  // namespace boids
