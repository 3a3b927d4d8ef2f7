// libFuzzer target for the scenario reader: any bytes either parse into a scenario or give an
// EScenarioError, never a crash. A scenario that parses and is small is also run for a few
// steps, and its output must read back to the same numbers, with the neighbour lists that
// the last step's searches returned.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/boidengine.h"
#include "headless/pngwriter.h"
#include "headless/scenario.h"
#include "headless/scenariorun.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/random.h"
#include "support/recordingboidengine.h"

namespace {

constexpr long long MaxPixels = 256 * 256;  // larger drawing areas are only parsed
constexpr std::size_t MaxBoids = 40;
constexpr std::size_t MaxObstacles = 8;
constexpr std::int64_t Steps = 3;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boids::TScenario scenario;
    try {
        scenario =
            boids::ParseScenario(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const boids::EScenarioError&) {
        return 0;
    }
    Check(scenario.Width >= 0 && scenario.Width <= boids::TScenario::MaxSide);
    Check(scenario.Height >= 0 && scenario.Height <= boids::TScenario::MaxSide);
    if (static_cast<long long>(scenario.Width) * scenario.Height > MaxPixels ||
        scenario.Boids.size() > MaxBoids || scenario.Obstacles.size() > MaxObstacles) {
        return 0;
    }
    const boids::TScenarioOutcome outcome = boids::RunScenario(scenario, Steps);
    const auto json = nlohmann::json::parse(boids::FormatOutcome(outcome));
    Check(json.at("boids").size() == scenario.Boids.size());
    Check(json.at("neighbours").size() == scenario.Boids.size());
    for (std::size_t i = 0; i < outcome.Boids.size(); ++i) {
        Check(json["boids"][i].at("X").get<double>() == outcome.Boids[i].X);
        Check(json["boids"][i].at("Heading").get<double>() == outcome.Boids[i].Heading);
    }
    if (scenario.Pointer) {
        return 0;  // the recording engine below has no pointer, which changes the flock
    }
    // The neighbour lists, searched again for the output, are those the last step's
    // searches returned. The engine's generator starts from the fixed seed, as RunScenario's.
    boids::TBitmap bitmap(scenario.Width, scenario.Height);
    boids::TCanvas canvas(bitmap);
    boids::TNoMessages messages;
    boids::test::TRecordingBoidEngine recording(0, &canvas);
    recording.Application = &messages;
    boids::BuildScenario(scenario, recording, canvas);
    for (std::int64_t step = 0; step < Steps; ++step) {
        if (step == Steps - 1) {
            recording.StartRecording();
        }
        recording.RunStep();
    }
    Check(json.at("neighbours") == nlohmann::json(recording.FoundPositions()));
    if (scenario.Width > 0 && scenario.Height > 0) {
        Check(!boids::EncodePng(outcome.Frame).empty());
    }
    return 0;
}
