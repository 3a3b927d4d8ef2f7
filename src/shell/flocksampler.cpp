/*
 * Measures a flock as it steps and passes each sample through up to three buffers. AfterStep or
 * CatchUp calls Sample, which appends to m_pending; Collect moves that block to m_samples, and
 * once 6,000 are there MoveToHistory thins the oldest into m_history. BeginRun resets all of this
 * for a new run. Csv and PlotStart see only what Collect has moved, so call it before them.
 */
#include "shell/flocksampler.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/movableengine.h"

namespace boids {

TFlockSampler::TFlockSampler(TClock clock) {
    SetClock(std::move(clock));
    m_pending.reserve(PendingCapacity);
    // Collect leaves fewer than 6,000 samples here before it appends the next pending block, so
    // this capacity takes up to 256 more without reallocating.
    m_samples.reserve(2 * RecentSamples + PendingCapacity);
    m_history.reserve(HistorySamples);
    BeginRun();
}

void TFlockSampler::SetClock(TClock clock) {
    m_clock = std::move(clock);
    if (!m_clock) {
        m_clock = [] {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

std::int64_t TFlockSampler::Now() const {
    return m_clock();
}

void TFlockSampler::BeginRun() {
    m_pending.clear();
    m_samples.clear();
    m_history.clear();
    m_historyStride = 1;
    m_moved = 0;
    m_step = 0;
    m_runStartNs = Now();
    m_pausedNs = 0;
    m_pauseStartNs = 0;
    m_lastSampleNs = 0;
    m_sampled = false;
    m_paused = false;
    m_behind = false;
}

void TFlockSampler::SetPaused(bool paused) {
    if (paused == m_paused) {
        return;
    }
    const std::int64_t now = Now();
    if (paused) {
        m_pauseStartNs = now;
    } else {
        m_pausedNs += now - m_pauseStartNs;
    }
    m_paused = paused;
}

void TFlockSampler::AfterStep(const TMovableEngine& Engine) {
    ++m_step;
    const std::int64_t now = Now();
    // The gap is wall time, pauses included; a run's first step is sampled whatever the clock
    // says.
    if (m_sampled && now - m_lastSampleNs < IntervalNs) {
        m_behind = true;
        return;
    }
    Sample(Engine, now);
}

bool TFlockSampler::CatchUp(const TMovableEngine& Engine) {
    if (!m_behind) {
        return false;
    }
    const std::int64_t now = Now();
    // m_behind is set only after a sample exists, so m_lastSampleNs is valid here without testing
    // m_sampled.
    if (now - m_lastSampleNs < IntervalNs) {
        return false;
    }
    Sample(Engine, now);
    return true;
}

void TFlockSampler::Sample(const TMovableEngine& Engine, std::int64_t now) {
    if (m_pending.size() == m_pending.capacity()) {
        Collect();  // nobody collected for a long while; the log grows here, once
    }
    // During a pause the run time stands at the moment the pause began. Started at 0 s, paused at
    // 5 s and resumed at 8 s, a sample at 10 s gets 10 - 0 - 3 = 7 s; one taken at 6 s gets 5 s.
    const std::int64_t runNs = (m_paused ? m_pauseStartNs : now) - m_runStartNs - m_pausedNs;
    m_pending.push_back({m_step, static_cast<double>(runNs) * 1e-9, Meter.Measure(Engine)});
    m_lastSampleNs = now;
    m_sampled = true;
    m_behind = false;
}

std::size_t TFlockSampler::Collect() {
    const std::size_t moved = m_pending.size();
    m_samples.insert(m_samples.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    if (m_samples.size() >= 2 * RecentSamples) {
        MoveToHistory();
    }
    return moved;
}

void TFlockSampler::MoveToHistory() {
    const std::size_t leaving = m_samples.size() - RecentSamples;
    for (std::size_t i = 0; i < leaving; ++i, ++m_moved) {
        if (m_moved % m_historyStride != 0) {
            continue;
        }
        if (m_history.size() == HistorySamples) {
            // Every other one goes, so the stride doubles: m_history[i] stays sample
            // i x m_historyStride, and m_moved, a multiple of the old stride times the even
            // HistorySamples, is one of the new stride too.
            std::size_t kept = 0;
            for (std::size_t j = 0; j < m_history.size(); j += 2) {
                // At stride 1 with 8,192 entries, samples 0, 2, ... 8,190 move into the first
                // 4,096 slots; sample 8,192 then lands at index 4,096, which fits the new stride
                // of 2.
                m_history[kept++] = m_history[j];
            }
            m_history.resize(kept);
            m_historyStride *= 2;
        }
        m_history.push_back(m_samples[i]);
    }
    m_samples.erase(m_samples.begin(), m_samples.begin() + static_cast<std::ptrdiff_t>(leaving));
}

std::size_t TFlockSampler::LogBytes() const noexcept {
    return (m_pending.capacity() + m_samples.capacity() + m_history.capacity()) *
           sizeof(TFlockSample);
}

std::size_t TFlockSampler::PlotStart() const noexcept {
    if (m_samples.empty()) {
        return 0;
    }
    std::size_t first = m_samples.size() - std::min(m_samples.size(), PlotSamples);
    const double oldest = m_samples.back().RunSeconds - PlotSeconds;
    // Run time never falls from one sample to the next, so the old ones form a prefix.
    const auto inWindow = std::lower_bound(
        m_samples.begin() + static_cast<std::ptrdiff_t>(first), m_samples.end(), oldest,
        [](const TFlockSample& sample, double from) { return sample.RunSeconds < from; });
    // The newest sample lies within its own window, so for a log with samples this is a valid
    // index, not the end.
    return static_cast<std::size_t>(inWindow - m_samples.begin());
}

std::string TFlockSampler::Csv() const {
    std::string csv;
    AppendSeriesHeader(csv);
    // History holds the older samples, so with it first the steps rise through the whole table.
    for (const auto* part : {&m_history, &m_samples}) {
        for (const TFlockSample& sample : *part) {
            AppendSeriesRow(csv, sample.Step, sample.Measures);
        }
    }
    return csv;
}

}  // namespace boids
