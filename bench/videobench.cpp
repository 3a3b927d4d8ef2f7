// What --video costs the runner per frame: converting a 528 x 387 drawing area to yuv420p,
// encoding it as H.264 and writing its fragment to the file. The frames are a real flock's,
// stepped beforehand, so that the encoder sees frames that change as a run's do.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "headless/flockrun.h"
#include "headless/videorecorder.h"

namespace boids::bench {

namespace {

// Frames of the program's own flock of `boids`, one per step, made once for each size:
// Google Benchmark calls a benchmark several times, and stepping 2,500 boids 300 times
// would otherwise take more of the run (and of a profile) than the frames' recording.
const std::vector<TBitmap>& FlockFrames(int boids, int frames) {
    static std::map<std::pair<int, int>, std::vector<TBitmap>> made;
    std::vector<TBitmap>& out = made[{boids, frames}];
    if (!out.empty()) {
        return out;
    }
    TFlockSetup setup;
    setup.Count = boids;
    (void)RunFlock(setup, frames, [&out](std::int64_t step, const TMovableEngine& engine) {
        if (step > 0) {
            out.push_back(engine.Canvas->Bitmap());
        }
    });
    return out;
}

void RecordFrame(benchmark::State& state) {
    const std::vector<TBitmap>& frames = FlockFrames(static_cast<int>(state.range(0)), 300);
    char folder[] = "/tmp/boids_videobench.XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/bench.mp4";
    {
        const std::unique_ptr<TVideoRecorder> video =
            OpenVideo(path, frames[0].Width(), frames[0].Height(), 30);
        std::size_t next = 0;
        for (auto _ : state) {
            video->AddFrame(frames[next]);
            next = (next + 1) % frames.size();
        }
        video->Finish();
    }
    std::remove(path.c_str());
    ::rmdir(folder);
    state.SetItemsProcessed(state.iterations());
}

// The conversion to yuv420p alone, the first part of RecordFrame.
void ConvertFrame(benchmark::State& state) {
    const std::vector<TBitmap>& frames = FlockFrames(static_cast<int>(state.range(0)), 300);
    const int width = frames[0].Width() + (frames[0].Width() & 1);
    const int height = frames[0].Height() + (frames[0].Height() & 1);
    std::vector<std::uint8_t> y(static_cast<std::size_t>(width * height));
    std::vector<std::uint8_t> u(y.size() / 4);
    std::vector<std::uint8_t> v(y.size() / 4);
    std::uint8_t* const planes[3] = {y.data(), u.data(), v.data()};
    const int strides[3] = {width, width / 2, width / 2};
    std::size_t next = 0;
    for (auto _ : state) {
        ToYuv420p(frames[next], planes, strides);
        benchmark::DoNotOptimize(y.data());
        next = (next + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(RecordFrame)->Arg(25)->Arg(2500)->Unit(benchmark::kMillisecond);
BENCHMARK(ConvertFrame)->Arg(25)->Arg(2500)->Unit(benchmark::kMillisecond);

}  // namespace boids::bench
