// The cost of measuring the flock after every step, against the step itself, timed in turn
// within one run so that both see the same machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "allocationcounter.h"
#include "engine/flockmeasures.h"
#include "flocks.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids::bench {

namespace {

void MeasureAfterEveryStep(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    TBitmap bitmap(AreaWidth, AreaHeight);
    TCanvas canvas(bitmap);
    TNoMessages messages;
    TBoidEngine engine(0, &canvas);
    engine.Application = &messages;
    AddFlock(engine, count, false);
    ApplyStartSettings(engine);
    for (int i = WarmUpSteps(count); i > 0; --i) {
        engine.RunStep();
    }
    TFlockMeter meter;
    benchmark::DoNotOptimize(meter.Measure(engine));  // the buffers reach their size

    using TClock = std::chrono::steady_clock;
    TClock::duration stepping{};
    TClock::duration measuring{};
    TClock::duration warm{};
    std::int64_t allocations = 0;
    int groups = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        engine.RunStep();
        const auto stepped = TClock::now();
        TAllocationCounter::Start();
        const TFlockMeasures measures = meter.Measure(engine);
        allocations += TAllocationCounter::Stop();
        const auto measured = TClock::now();
        // The same measure again at once, with warm caches and branch predictors: how much
        // of the first one the step's leftovers cost.
        benchmark::DoNotOptimize(meter.Measure(engine));
        warm += TClock::now() - measured;
        stepping += stepped - start;
        measuring += measured - stepped;
        groups = measures.Groups.value_or(0);
        benchmark::DoNotOptimize(measures);
    }
    const auto steps = static_cast<double>(state.iterations());
    const std::chrono::duration<double> step = stepping;
    const std::chrono::duration<double> measure = measuring;
    state.counters["step_us"] = step.count() / steps * 1e6;
    state.counters["measure_us"] = measure.count() / steps * 1e6;
    state.counters["measure/step"] = measure.count() / step.count();
    state.counters["allocs/measure"] = static_cast<double>(allocations) / steps;
    state.counters["groups"] = groups;
    state.counters["warm_us"] = std::chrono::duration<double>(warm).count() / steps * 1e6;
}

BENCHMARK(MeasureAfterEveryStep)
    ->Name("measure_after_step")
    ->Arg(250)
    ->Arg(2500)
    ->Arg(25000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace boids::bench
