#include "headless/flockrun.h"

#include <sched.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "agents/cursorboid.h"
#include "engine/boidengine.h"
#include "engine/trackbars.h"
#include "headless/scenariorun.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/random.h"

namespace boids {

double Polarisation(const TObjectList<TMovable>& movables) {
    if (movables.Count() == 0) {
        return 0.0;
    }
    double sumX = 0.0;
    double sumY = 0.0;
    for (int i = 0; i < movables.Count(); ++i) {
        const TUnitHeading unit = movables[i]->UnitHeading();
        sumX += unit.Cos;
        sumY += unit.Sin;
    }
    const double meanX = sumX / movables.Count();
    const double meanY = sumY / movables.Count();
    return std::sqrt(meanX * meanX + meanY * meanY);
}

void ApplyThreading(TMovableEngine& Engine, const TThreading& threading) {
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
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        return hardware > 0 ? static_cast<int>(hardware) : 1;
    }
    const int count = CPU_COUNT(&cores);
    return count > 0 ? count : 1;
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
    ProgramRandom().Reset(setup.Seed);
    TFlockOutcome outcome;
    outcome.Steps = steps;
    outcome.Boids = count;
    outcome.Frame = TBitmap(setup.Width, setup.Height);
    TCanvas canvas(outcome.Frame);
    {
        // The window makes its cursor boid when it is first shown, before the first run.
        const TCursorBoid cursorBoid(nullptr);
    }
    TNoMessages messages;
    TBoidEngine engine(count, &canvas);
    engine.Application = &messages;
    engine.Drawing = setup.Drawing;
    ApplyThreading(engine, setup.Threading);
    ApplyStartTrackBars(engine);
    ApplyScenarioSettings(setup.Settings, engine);
    engine.CopySettingsToAllBoids();

    const auto start = std::chrono::steady_clock::now();
    if (observer) {
        observer(0, engine);
    }
    for (std::int64_t step = 0; step < steps; ++step) {
        engine.RunStep();
        if (observer) {
            observer(step + 1, engine);
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    outcome.Polarisation = Polarisation(engine.MovableList);
    const double moves = static_cast<double>(count) * static_cast<double>(steps);
    outcome.MovesPerSecond = elapsed.count() > 0 ? moves / elapsed.count() : 0.0;
    return outcome;
}

std::string FormatFlockSummary(const TFlockOutcome& outcome) {
    char polarisation[32];
    const auto end = std::to_chars(polarisation, polarisation + sizeof polarisation,
                                   outcome.Polarisation, std::chars_format::general, 17)
                         .ptr;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", outcome.MovesPerSecond);
    return "steps=" + std::to_string(outcome.Steps) + " boids=" + std::to_string(outcome.Boids) +
           " polarisation=" + std::string(polarisation, end) + " moves_per_second=" + rate;
}

}  // namespace boids
