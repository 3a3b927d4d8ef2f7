// The cost of writing a trajectory at every step, against the step itself, timed in turn
// within one run so that both see the same machine.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "engine/programflock.h"
#include "flocks.h"
#include "headless/trajectory.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace boids::bench {

namespace {

// The runner's flock (boids-headless --boids N), written with --trajectory every step:
// range(0) boids, range(1) 1 for a .gz name. The file goes to TMPDIR (or /tmp) and is
// never committed, so that its temporary file is removed at the end.
void TrajectoryEveryStep(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const bool compressed = state.range(1) != 0;
    TBitmap bitmap(AreaWidth, AreaHeight);
    TCanvas canvas(bitmap);
    TNoMessages messages;
    TProgramFlock flock;
    const std::unique_ptr<TBoidEngine> engine = flock.StartRun(count, &canvas);
    engine->Application = &messages;
    for (int i = WarmUpSteps(count); i > 0; --i) {
        engine->RunStep();
    }
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr ? folder : "/tmp") +
                             "/boids_bench_trajectory." + std::to_string(::getpid()) +
                             (compressed ? ".csv.gz" : ".csv");
    TTrajectoryWriter writer(path, 1, std::numeric_limits<std::int64_t>::max());
    writer(0, *engine);  // the buffers reach their size

    using TClock = std::chrono::steady_clock;
    TClock::duration stepping{};
    TClock::duration writing{};
    std::int64_t step = 0;
    for (auto _ : state) {
        const auto start = TClock::now();
        engine->RunStep();
        const auto stepped = TClock::now();
        writer(++step, *engine);
        writing += TClock::now() - stepped;
        stepping += stepped - start;
    }
    const auto steps = static_cast<double>(state.iterations());
    const std::chrono::duration<double> stepTime = stepping;
    const std::chrono::duration<double> writeTime = writing;
    state.counters["step_us"] = stepTime.count() / steps * 1e6;
    state.counters["write_us"] = writeTime.count() / steps * 1e6;
    state.counters["write/step"] = writeTime.count() / stepTime.count();
}

BENCHMARK(TrajectoryEveryStep)
    ->Name("trajectory_every_step")
    ->Args({2500, 0})
    ->Args({2500, 1})
    ->ArgNames({"boids", "gz"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

}  // namespace boids::bench
