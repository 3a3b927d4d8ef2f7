#include "headless/flockrun.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "agents/cursorboid.h"
#include "engine/boidengine.h"
#include "headless/scenariorun.h"
#include "platform/application.h"
#include "platform/canvas.h"
#include "platform/portablemath.h"
#include "platform/random.h"

namespace boids {

namespace {

class TNoMessages final : public TApplication {
public:
    void ProcessMessages() override {}
};

// A track bar's position times its factor, formed in the widest precision there is and
// then stored as a setting, as the window's flock controls do.
double Scaled(int position, long double factor) {
    return static_cast<double>(static_cast<long double>(position) * factor);
}

// The positions of the track bars when the window opens, applied in the window's order of
// its track bars.
void ApplyStartTrackBars(TBoidEngine& engine) {
    engine.MaxSpeed = Scaled(12, 0.5L);
    engine.SpeedChange = Scaled(9, 0.01L);
    engine.SensorRange = 60;
    engine.OptimalDistance = 20;
    engine.TooClose = 19;
    engine.TooCloseInner = engine.TooClose - 2;
    engine.TurnRate = Scaled(5, 0.01L);
    engine.LineLength = 4;
    engine.StayInCenter = Scaled(0, 0.1L);
    engine.CopySettingsToAllBoids();
}

}  // namespace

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

TFlockOutcome RunFlock(int Count, std::int64_t Steps) {
    TFlockSetup setup;
    setup.Count = Count;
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
