// The benchmark program: Google Benchmark's usual output, then a table of ratios between the
// figures of this one run, so that they compare like with like on whatever machine it ran.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "stepbench.h"

namespace boids::bench {

namespace {

// Keeps one figure per benchmark name while the console report is printed, then sets the figures
// against each other. Google Benchmark calls ReportRuns as results come in and Finalize after the
// last of them, so the tables can look up names in whatever order they need. A benchmark that a
// filter left out has no entry, and the tables skip its row or show "-".
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the median stands for the benchmark; otherwise its
        // one run does.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            // With repetitions the single iterations fail both tests, so they can't overwrite the
            // median. Runs with an error or without iterations are dropped too, as the division
            // below needs a positive count.
            if ((!median && !single) || run.error_occurred || run.iterations <= 0) {
                continue;
            }
            std::string name = run.run_name.function_name;
            // The tables look up names exactly as StepName and its siblings build them, so the
            // time suffix must go: "step/250/blanking/real_time" is stored as "step/250/blanking".
            if (const auto at = name.rfind("/real_time"); at != std::string::npos) {
                name.erase(at);
            }
            TFigure& figure = m_figures[name];
            // The accumulated time covers all iterations and is in seconds, whatever unit the
            // benchmark displays: 0.5 s over 1000 iterations gives 0.0005.
            figure.Seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            // A benchmark without this counter, such as the full blank, keeps the default of 0.
            if (const auto it = run.counters.find("allocs/step"); it != run.counters.end()) {
                figure.Allocations = it->second.value;
            }
        }
        // The base class still gets every run, including those skipped above, so the usual console
        // output stays complete.
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\nRatios within this run (%u hardware threads; one is used but in the "
            "table of threads):\n",
            std::thread::hardware_concurrency());
        std::printf("%8s %12s %12s %12s %12s %14s %14s %12s\n", "boids", "steps/s", "moves/s",
                    "no blank", "sim only", "step/sim", "brute/step", "allocs/step");
        for (const int count : FlockSizes) {
            const TFigure* step = Find(StepName(count, true));
            const TFigure* noBlank = Find(StepName(count, false));
            const TFigure* simulation = Find(SimulationOnlyName(count));
            const TFigure* brute = Find(BruteForceName(count));
            // The blanked step is the base of the whole row, so without it the row is left out.
            // The other three may be null, since Rate and Ratio turn that into "-".
            if (step == nullptr) {
                continue;
            }
            // One iteration is one step that moves every boid once: 25 boids at 0.00001 s a step
            // give 100000 steps/s and 2500000 moves/s.
            std::printf("%8d %12.0f %12.0f %12s %12s %14s %14s %12.1f\n", count, 1 / step->Seconds,
                        count / step->Seconds, Rate(noBlank, count).c_str(),
                        Rate(simulation, count).c_str(), Ratio(step, simulation).c_str(),
                        Ratio(brute, step).c_str(), step->Allocations);
        }
        std::printf(
            "(steps/s and moves/s: the step with blanking; no blank and sim only: moves/s of "
            "those;\n"
            " step/sim: time of the step over the simulation alone; brute/step: time of the\n"
            " brute-force step over the engine's.)\n");
        std::printf(
            "\nSteps per second by thread count (RunStep with blanking), and the ratio "
            "to one thread:\n%8s",
            "boids");
        for (const int threads : ThreadCounts) {
            if (threads == 0) {
                std::printf(" %14s %7s", "default", "ratio");
            } else {
                std::printf(" %10d thr %7s", threads, "ratio");
            }
        }
        std::printf(" %12s\n", "allocs/step");
        for (const int count : ThreadFlockSizes) {
            // The one-thread figure is what the other columns are divided into, so a flock size
            // without it gets no row.
            const TFigure* one = Find(ThreadsName(count, 1));
            if (one == nullptr) {
                continue;
            }
            std::printf("%8d", count);
            double allocations = 0;
            for (const int threads : ThreadCounts) {
                const TFigure* figure = Find(ThreadsName(count, threads));
                if (figure == nullptr) {
                    std::printf(" %14s %7s", "-", "-");
                    continue;
                }
                // The row has a single allocation column, which shows the highest figure among its
                // thread counts.
                allocations = std::max(allocations, figure->Allocations);
                // The one-thread time is the numerator, so a value above 1 is a speedup: 2 ms on
                // one thread against 0.5 ms gives 4.00x.
                std::printf(" %14.1f %7s", 1 / figure->Seconds, Ratio(one, figure).c_str());
            }
            std::printf(" %12.1f\n", allocations);
        }
        const TFigure* blank = Find(FullBlankName());
        // The blank is compared with the smallest flock; all three figures must be there for the
        // sentence to be printed.
        const TFigure* smallStep = Find(StepName(FlockSizes[0], true));
        const TFigure* smallSimulation = Find(SimulationOnlyName(FlockSizes[0]));
        if (blank != nullptr && smallStep != nullptr && smallSimulation != nullptr) {
            std::printf(
                "One full blank takes %.2f us: %.2f of a whole %d-boid step, %.2f of its "
                "simulation alone.\n",
                blank->Seconds * 1e6, blank->Seconds / smallStep->Seconds, FlockSizes[0],
                blank->Seconds / smallSimulation->Seconds);
        }
    }

private:
    struct TFigure {
        double Seconds = 0;  // per iteration
        double Allocations = 0;
    };

    // The pointer refers into the map, whose nodes stay in place when others are added. Null means
    // that no usable run had this name.
    [[nodiscard]] const TFigure* Find(const std::string& name) const {
        const auto it = m_figures.find(name);
        return it == m_figures.end() ? nullptr : &it->second;
    }

    // Divides the time of a by the time of b, so the result says how many times longer a takes.
    static std::string Ratio(const TFigure* a, const TFigure* b) {
        if (a == nullptr || b == nullptr) {
            return "-";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.2fx", a->Seconds / b->Seconds);
        return text;
    }

    static std::string Rate(const TFigure* figure, int count) {
        if (figure == nullptr) {
            return "-";
        }
        char text[32];
        std::snprintf(text, sizeof text, "%.0f", count / figure->Seconds);
        return text;
    }

    std::map<std::string, TFigure> m_figures;
};

}  // namespace

}  // namespace boids::bench

int main(int argc, char** argv) {
    // Initialize takes the flags it knows out of argv, so whatever remains is reported as
    // unrecognized. The benchmarks must be registered before RunSpecifiedBenchmarks, which picks
    // from those known by then.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    boids::bench::RegisterStepBenchmarks();
    boids::bench::TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
