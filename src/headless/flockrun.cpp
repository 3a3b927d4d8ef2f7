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
#include "platform/portablemath.h"
#include "platform/random.h"

namespace boids {

double Polarisation(const TObjectList<TMovable>& Movables) {
    if (Movables.Count() == 0) {
        return 0.0;
    }
    double sumX = 0.0;
    double sumY = 0.0;
    for (int i = 0; i < Movables.Count(); ++i) {
        sumX += PortableCos(Movables[i]->Heading);
        sumY += PortableSin(Movables[i]->Heading);
    }
    const double meanX = sumX / Movables.Count();
    const double meanY = sumY / Movables.Count();
    return std::sqrt(meanX * meanX + meanY * meanY);
}

void ApplyThreading(TMovableEngine& Engine, const TThreading& Threading) {
    Engine.SetThreadCount(Threading.Threads);
    if (Threading.MinimumMovables >= 0) {
        Engine.MinimumParallelMovables = Threading.MinimumMovables;
    }
    if (Engine.WorkerPool() != nullptr) {
        Engine.WorkerPool()->SetHoldClaimedTasks(Threading.LateWorkers);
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

TFlockOutcome RunFlock(int Count, std::int64_t Steps, const TThreading& Threading) {
    TFlockSetup setup;
    setup.Count = Count;
    setup.Threading = Threading;
    return RunFlock(setup, Steps);
}

TFlockOutcome RunFlock(const TFlockSetup& Setup, std::int64_t Steps,
                       const TStepObserver& Observer) {
    const int Count = Setup.Count;
    ProgramRandom().Reset(Setup.Seed);
    TFlockOutcome outcome;
    outcome.Steps = Steps;
    outcome.Boids = Count;
    outcome.Frame = TBitmap(Setup.Width, Setup.Height);
    TCanvas canvas(outcome.Frame);
    {
        // The window makes its cursor boid when it is first shown, before the first run.
        const TCursorBoid cursorBoid(nullptr);
    }
    TNoMessages messages;
    TBoidEngine engine(Count, &canvas);
    engine.Application = &messages;
    ApplyThreading(engine, Setup.Threading);
    ApplyStartTrackBars(engine);
    ApplyScenarioSettings(Setup.Settings, engine);
    engine.CopySettingsToAllBoids();

    const auto start = std::chrono::steady_clock::now();
    if (Observer) {
        Observer(0, engine);
    }
    for (std::int64_t step = 0; step < Steps; ++step) {
        engine.RunStep();
        if (Observer) {
            Observer(step + 1, engine);
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

    outcome.Polarisation = Polarisation(engine.MovableList);
    const double moves = static_cast<double>(Count) * static_cast<double>(Steps);
    outcome.MovesPerSecond = elapsed.count() > 0 ? moves / elapsed.count() : 0.0;
    return outcome;
}

std::string FormatFlockSummary(const TFlockOutcome& Outcome) {
    char polarisation[32];
    const auto end = std::to_chars(polarisation, polarisation + sizeof polarisation,
                                   Outcome.Polarisation, std::chars_format::general, 17)
                         .ptr;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.0f", Outcome.MovesPerSecond);
    return "steps=" + std::to_string(Outcome.Steps) + " boids=" + std::to_string(Outcome.Boids) +
           " polarisation=" + std::string(polarisation, end) + " moves_per_second=" + rate;
}

}  // namespace boids
