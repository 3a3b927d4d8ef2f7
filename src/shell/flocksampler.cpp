#include "shell/flocksampler.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/movableengine.h"

namespace boids {

TFlockSampler::TFlockSampler(TClock clock) {
    SetClock(std::move(clock));
    m_pending.reserve(PendingCapacity);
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
    return moved;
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
    return static_cast<std::size_t>(inWindow - m_samples.begin());
}

std::string TFlockSampler::Csv() const {
    std::string csv;
    AppendSeriesHeader(csv);
    for (const TFlockSample& sample : m_samples) {
        AppendSeriesRow(csv, sample.Step, sample.Measures);
    }
    return csv;
}

}  // namespace boids
