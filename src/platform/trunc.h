#pragma once

#include <cstdint>
#include <limits>

namespace boids {

/// Cuts the fraction off toward zero (2.7 -> 2, -2.7 -> -2) and gives a 32-bit integer.
/// Values beyond the 32-bit range saturate and NaN gives 0, so no input is undefined.
[[nodiscard]] inline std::int32_t Trunc(double value) noexcept {
    constexpr double Lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double Hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (value >= Lo && value <= Hi) {
        return static_cast<std::int32_t>(value);
    }
    if (value > Hi) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < Lo) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return 0;  // NaN
}

}  // namespace boids
