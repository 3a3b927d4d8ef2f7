#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/flockmeasures.h"

namespace boids {

class TMovableEngine;

/// One measurement of a run's flock, taken right after a step.
struct TFlockSample {
    std::int64_t Step = 0;    // steps the run had taken
    double RunSeconds = 0.0;  // run time at the sample, pauses left out
    TFlockMeasures Measures;
};

/// Samples the flock of a run for the statistics window, at most once per Interval of wall
/// time however fast the run steps, and keeps a log of the run's samples in bounded memory:
/// the newest at full resolution (Samples, at least RecentSamples of them, which the values
/// and the plots show) and the older ones thinned (History, every HistoryStride-th sample,
/// at most HistorySamples). The stride doubles whenever the history is full, so a run of any
/// length keeps samples from its whole course, evenly spaced, in the same memory (LogBytes).
///
/// AfterStep is called by the run loop after every step and allocates nothing once the
/// meter has buffers for the flock's size: a sample goes to a fixed buffer of pending
/// samples, and Collect, called outside the step loop, moves them to the run's log, whose
/// buffers are reserved once. Qt-free, so that the clock can be replaced.
class TFlockSampler {
public:
    using TClock = std::function<std::int64_t()>;  // nanoseconds of a steady clock

    static constexpr std::int64_t IntervalNs = 100'000'000;  // at most 10 samples a second
    static constexpr double PlotSeconds = 60.0;              // run time the plots span
    static constexpr std::size_t PlotSamples = 3000;         // most samples the plots show
    static constexpr std::size_t PendingCapacity = 256;
    /// Samples kept at full resolution: at least the plots' most, five minutes of a run.
    static constexpr std::size_t RecentSamples = PlotSamples;
    /// Older samples kept: 8,192 span a week of a run at one sample per 74 s or less.
    static constexpr std::size_t HistorySamples = 8192;

    /// A sampler on the steady clock, or on `clock` (tests).
    explicit TFlockSampler(TClock clock = {});

    /// Replaces the clock (tests); takes effect at the next BeginRun.
    void SetClock(TClock clock);

    /// A new run: no samples, step 0, run time 0, not paused.
    void BeginRun();
    /// Stops or restarts the run clock.
    void SetPaused(bool paused);
    [[nodiscard]] bool Paused() const noexcept { return m_paused; }

    /// Counts a step of Engine's run and samples it when a sample is due.
    void AfterStep(const TMovableEngine& Engine);
    /// True while the last step has no sample (it came too soon after the previous one).
    [[nodiscard]] bool Behind() const noexcept { return m_behind; }
    /// Samples Engine now when the last step has no sample and a sample is due; for a
    /// paused run, whose flock stays as the last step left it. True when it sampled.
    bool CatchUp(const TMovableEngine& Engine);

    /// Moves the pending samples to the log; gives how many were moved.
    std::size_t Collect();
    /// The newest of the run's samples collected so far, all of them, oldest first: the
    /// whole run while it has fewer than 2 x RecentSamples, then at least the last
    /// RecentSamples (the older ones go to History in blocks).
    [[nodiscard]] const std::vector<TFlockSample>& Samples() const noexcept { return m_samples; }
    /// The samples before Samples, thinned: the run's first sample and every
    /// HistoryStride-th after it, oldest first, at most HistorySamples.
    [[nodiscard]] const std::vector<TFlockSample>& History() const noexcept { return m_history; }
    /// 1, 2, 4, ...: the history keeps one sample of every HistoryStride.
    [[nodiscard]] std::size_t HistoryStride() const noexcept { return m_historyStride; }
    /// Samples collected in the run, those thinned away included.
    [[nodiscard]] std::size_t SampleCount() const noexcept { return m_moved + m_samples.size(); }
    /// Memory of the log (both parts and the pending buffer), bytes; the same for a run
    /// of any length.
    [[nodiscard]] std::size_t LogBytes() const noexcept;
    /// The first sample the plots show: the last PlotSamples samples, of those only the ones
    /// within PlotSeconds of run time before the newest.
    [[nodiscard]] std::size_t PlotStart() const noexcept;
    /// Steps the run has taken.
    [[nodiscard]] std::int64_t Step() const noexcept { return m_step; }

    /// The collected samples as CSV: the header and one row per sample kept, History then
    /// Samples, in the columns and number format of the runner's series.
    [[nodiscard]] std::string Csv() const;

    TFlockMeter Meter;

private:
    [[nodiscard]] std::int64_t Now() const;
    void Sample(const TMovableEngine& Engine, std::int64_t now);
    /// Moves all but the last RecentSamples of m_samples to the history.
    void MoveToHistory();

    TClock m_clock;
    std::vector<TFlockSample> m_pending;  // capacity PendingCapacity, reserved once
    std::vector<TFlockSample> m_samples;  // capacity 2 x RecentSamples + PendingCapacity
    // m_history[i] is sample i x m_historyStride of the run; capacity HistorySamples.
    std::vector<TFlockSample> m_history;
    std::size_t m_historyStride = 1;
    std::size_t m_moved = 0;  // samples that left m_samples for the history
    std::int64_t m_step = 0;
    std::int64_t m_runStartNs = 0;
    std::int64_t m_pausedNs = 0;      // paused time of the run before the current pause
    std::int64_t m_pauseStartNs = 0;  // when the current pause began
    std::int64_t m_lastSampleNs = 0;  // wall time of the last sample
    bool m_sampled = false;           // the run has a sample
    bool m_paused = false;
    bool m_behind = false;
};

}  // namespace boids
