// What --video costs the runner per frame: converting a 528 x 387 drawing area to yuv420p,
// encoding it as H.264 and writing its fragment to the file. The frames are a real flock's,
// stepped beforehand, so that the encoder sees frames that change as a run's do.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "headless/flockrun.h"
#include "headless/videorecorder.h"

namespace boids::bench {

namespace {

// Frames of the program's own flock of `boids`, one per step.
std::vector<TBitmap> FlockFrames(int boids, int frames) {
    std::vector<TBitmap> out;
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
    const std::vector<TBitmap> frames = FlockFrames(static_cast<int>(state.range(0)), 300);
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

}  // namespace

BENCHMARK(RecordFrame)->Arg(25)->Arg(2500)->Unit(benchmark::kMillisecond);

}  // namespace boids::bench
