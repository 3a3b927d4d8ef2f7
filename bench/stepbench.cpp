/*
 * Defines the step benchmarks and the names under which they are registered and later looked up.
 * RegisterStepBenchmarks hands MeasureStep to Google Benchmark with a flock size, a blanking flag,
 * a kind of step and a thread count. MeasureStep then builds a fresh engine, warms it up and times
 * RunStep alone. MeasureFullBlank times the clearing of the canvas without an engine.
 */
#include "stepbench.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "allocationcounter.h"
#include "bruteforceengine.h"
#include "engine/movableengine.h"
#include "flocks.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids::bench {

namespace {

enum class TStepKind {
    Engine,          // RunStep of the boid engine, as the program runs it
    BruteForce,      // the same step with a neighbour search over every movable
    SimulationOnly,  // sort, preparation and moves: no blanking, nothing drawn
};

// Google Benchmark may call this several times while it looks for a fitting iteration count. Each
// call starts from a new engine and a reseeded flock, and the setup stays outside the timed loop.
void MeasureStep(benchmark::State& state, int count, bool blanking, TStepKind kind, int threads) {
    TBitmap bitmap(AreaWidth, AreaHeight);
    TCanvas canvas(bitmap);
    TNoMessages messages;
    std::unique_ptr<TBoidEngine> engine;
    if (kind == TStepKind::BruteForce) {
        engine = std::make_unique<TBruteForceEngine>(0, &canvas);
    } else {
        engine = std::make_unique<TBoidEngine>(0, &canvas);
    }
    engine->Application = &messages;
    // The simulation alone never blanks, whatever the caller passes; its boids are also made
    // silent below.
    engine->Blanking = blanking && kind != TStepKind::SimulationOnly;
    AddFlock(*engine, count, kind == TStepKind::SimulationOnly);
    ApplyStartSettings(*engine);
    if (threads == 0) {
        engine->SetAutomaticThreadCount(static_cast<int>(std::thread::hardware_concurrency()));
    } else {
        engine->SetThreadCount(threads);
    }
    // The warm-up runs with the final thread count and before counting starts, so first-time
    // allocations stay out of the figure. It takes 400 steps for 25 boids, 40 for 2500 and 4 for
    // 100000.
    for (int i = WarmUpSteps(count); i > 0; --i) {
        engine->RunStep();
    }

    TAllocationCounter::Start();
    for (auto _ : state) {
        engine->RunStep();
    }
    const auto allocations = TAllocationCounter::Stop();
    // Makes the pixels count as used, so that the drawing can't be optimized away.
    benchmark::DoNotOptimize(bitmap.Pixels().data());

    const auto steps = static_cast<double>(state.iterations());
    // A rate counter is divided by the elapsed time, so totals are passed: 1000 steps of 250 boids
    // in 0.5 s show as 2000 steps/s and 500000 moves/s.
    state.counters["steps/s"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
    state.counters["moves/s"] = benchmark::Counter(steps * count, benchmark::Counter::kIsRate);
    // A plain average without a rate, so it may be a fraction: 30 allocations in 1000 steps give
    // 0.03.
    state.counters["allocs/step"] = benchmark::Counter(static_cast<double>(allocations) / steps);
}

// One full blank of the drawing area: the canvas is told that the bitmap changed, so it
// cannot repaint only what was drawn.
void MeasureFullBlank(benchmark::State& state) {
    TBitmap bitmap(AreaWidth, AreaHeight);
    TCanvas canvas(bitmap);
    for (auto _ : state) {
        // Needed in every iteration, as otherwise later blanks could do less work than the first.
        canvas.Invalidate();
        BlankCanvas(canvas);
        benchmark::ClobberMemory();
    }
    state.counters["fills/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

std::string StepName(int Count, bool blanking) {
    return "step/" + std::to_string(Count) + (blanking ? "/blanking" : "/no_blanking");
}
std::string BruteForceName(int Count) {
    return "brute_force_step/" + std::to_string(Count);
}
std::string SimulationOnlyName(int Count) {
    return "simulation_only/" + std::to_string(Count);
}
std::string FullBlankName() {
    return "full_blank";
}
// A thread count of 0 is spelled out, as in "threads/250/default".
std::string ThreadsName(int Count, int threads) {
    return "threads/" + std::to_string(Count) + "/" +
           (threads == 0 ? std::string("default") : std::to_string(threads));
}

// Registers four benchmarks for each of the 4 flock sizes, one for each of the 7 x 5 pairs of size
// and thread count, and the full blank: 52 in all. They use real time because the main thread's
// CPU time would leave out work done on other threads.
void RegisterStepBenchmarks() {
    for (const int count : FlockSizes) {
        for (const bool blanking : {true, false}) {
            benchmark::RegisterBenchmark(StepName(count, blanking).c_str(), MeasureStep, count,
                                         blanking, TStepKind::Engine, 1)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
        benchmark::RegisterBenchmark(SimulationOnlyName(count).c_str(), MeasureStep, count, false,
                                     TStepKind::SimulationOnly, 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(BruteForceName(count).c_str(), MeasureStep, count, true,
                                     TStepKind::BruteForce, 1)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    }
    // RunStep as the program runs it (blanking on), by thread count.
    for (const int count : ThreadFlockSizes) {
        for (const int threads : ThreadCounts) {
            benchmark::RegisterBenchmark(ThreadsName(count, threads).c_str(), MeasureStep, count,
                                         true, TStepKind::Engine, threads)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark(FullBlankName().c_str(), MeasureFullBlank)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
}

}  // namespace boids::bench
