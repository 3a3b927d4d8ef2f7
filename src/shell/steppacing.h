#pragma once

#include <cstdint>

namespace boids {

/// When the next step of a run limited to a number of steps per second is due, and how
/// long to wait for it. Times are nanoseconds on a steady clock.
struct TStepPace {
    std::int64_t NextDueNs;  // when the next step is due
    std::int64_t WaitNs;     // from now until then; 0 when it is due already
};

/// Paces the step after the one that was due at `dueNs`, at `nowNs`, for a limit of
/// `stepsPerSecond` (above 0): it is due one period (1 s / limit, cut to whole
/// nanoseconds) later. A run that is late by less than a period steps at once and catches
/// up; one that has fallen further behind starts afresh from now, so no burst of steps
/// follows a stall.
[[nodiscard]] constexpr TStepPace PaceNextStep(std::int64_t dueNs, std::int64_t nowNs,
                                               int stepsPerSecond) noexcept {
    const std::int64_t period = 1'000'000'000LL / stepsPerSecond;
    std::int64_t next = dueNs + period;
    if (next < nowNs - period) {
        next = nowNs;
    }
    return {next, next > nowNs ? next - nowNs : 0};
}

}  // namespace boids
