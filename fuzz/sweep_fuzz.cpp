// libFuzzer target for the sweep reader and the table reader of --resume: any bytes either
// parse into a sweep or give an EMeasureInput, never a crash. The bytes up to the first NUL
// are the sweep file, those after it a table to resume. A sweep that parses must describe
// its first and last runs within their bounds; a table is read or refused, and what is kept
// of it is a part of it; a small sweep's own first block, read back as a table, is done.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "headless/series.h"
#include "headless/sweep.h"

namespace {

constexpr std::int64_t MaxRunsForTables = 100000;  // ReadTable keeps a mark per run
constexpr int MaxBoidsRun = 20;                    // larger runs are only described
constexpr std::int64_t MaxStepsRun = 5;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void CheckRun(const boids::TSweep& sweep, std::int64_t index) {
    const boids::TSweepRun run = boids::DescribeRun(sweep, index);
    Check(run.Run == index);
    Check(run.Boids >= 0 && run.Boids <= boids::MaxFlockBoids);
    Check(run.Seed == sweep.Seed + static_cast<std::uint64_t>(index % sweep.Repetitions));
    Check(run.Width >= 0 && run.Width <= boids::TScenario::MaxSide);
    Check(run.Height >= 0 && run.Height <= boids::TScenario::MaxSide);
    Check(run.ObstacleSet.has_value() == !sweep.ObstacleSets.empty());
    Check(!run.ObstacleSet || *run.ObstacleSet < sweep.ObstacleSets.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = bytes.find('\0');
    const std::string_view sweepText = bytes.substr(0, nul);
    const std::string_view tableText =
        nul == std::string_view::npos ? std::string_view() : bytes.substr(nul + 1);
    boids::TSweep sweep;
    try {
        sweep = boids::ParseSweep(sweepText);
    } catch (const boids::EMeasureInput& error) {
        Check(std::string_view(error.what()).size() < 400);  // one short line
        return 0;
    }
    Check(!sweep.Boids.empty());
    Check(sweep.Every >= 1 && sweep.Repetitions >= 1);
    const std::int64_t runs = boids::CountRuns(sweep);
    Check(runs >= 1 && runs <= boids::TSweep::MaxRuns);
    CheckRun(sweep, 0);
    CheckRun(sweep, runs - 1);
    std::string header;
    boids::AppendSweepHeader(header, sweep);
    Check(header.size() > 2 && header.substr(header.size() - 2) == "\r\n");
    if (runs > MaxRunsForTables) {
        return 0;
    }
    try {
        const boids::TTableContents contents = boids::ReadTable(sweep, tableText, "table");
        Check(contents.Done.size() == static_cast<std::size_t>(runs));
        Check(contents.KeepLength <= tableText.size());
    } catch (const boids::EMeasureInput&) {
    }
    const boids::TSweepRun first = boids::DescribeRun(sweep, 0);
    if (first.Boids <= MaxBoidsRun && sweep.Steps <= MaxStepsRun) {
        const std::string table = header + boids::RunBlock(sweep, 0);
        const boids::TTableContents contents = boids::ReadTable(sweep, table, "table");
        Check(contents.Done[0] && contents.KeepLength == table.size());
    }
    return 0;
}
