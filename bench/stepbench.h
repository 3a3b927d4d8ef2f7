#pragma once

#include <string>

namespace boids::bench {

/// The flock sizes measured: 25 (the program's default) to 25,000.
inline constexpr int FlockSizes[] = {25, 250, 2500, 25000};

/// The flock sizes and thread counts of the table of threads; 0 stands for the default
/// count, chosen by the flock's size up to every hardware thread (SetAutomaticThreadCount).
inline constexpr int ThreadFlockSizes[] = {25, 100, 250, 1000, 2500, 25000, 100000};
inline constexpr int ThreadCounts[] = {1, 2, 4, 8, 0};

/// Names of the benchmarks, so that the ratio table can find them.
[[nodiscard]] std::string StepName(int Count, bool blanking);
[[nodiscard]] std::string BruteForceName(int Count);
[[nodiscard]] std::string SimulationOnlyName(int Count);
[[nodiscard]] std::string FullBlankName();
[[nodiscard]] std::string ThreadsName(int Count, int threads);

/// Registers every benchmark with Google Benchmark.
void RegisterStepBenchmarks();

}  // namespace boids::bench
