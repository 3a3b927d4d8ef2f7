#pragma once

#include <cmath>

namespace boids {

/// The "Speed" slider's scale: logarithmic from 1 step per second at position 0 to
/// MaxSpeedSteps (the "Steps/s" box's highest limit) at SpeedNoLimitPosition - 1, then "no
/// limit" at the top position. A "Steps/s" value of 0 is "no limit".
inline constexpr int SpeedPositionsPerDecade = 100;
inline constexpr int SpeedDecades = 5;
inline constexpr int MaxSpeedSteps = 100000;  // 10 ^ SpeedDecades
inline constexpr int SpeedNoLimitPosition = SpeedDecades * SpeedPositionsPerDecade + 1;

/// The steps per second at a slider position: 10 ^ (position / 100) to the nearest whole
/// number, 0 (no limit) at the top.
[[nodiscard]] inline int StepsPerSecondAt(int position) {
    if (position >= SpeedNoLimitPosition) {
        return 0;
    }
    if (position <= 0) {
        return 1;
    }
    const double steps = std::pow(10.0, static_cast<double>(position) / SpeedPositionsPerDecade);
    return static_cast<int>(std::lround(steps));
}

/// The slider position nearest to a "Steps/s" value (the top for 0, no limit).
[[nodiscard]] inline int SpeedPositionOf(int stepsPerSecond) {
    if (stepsPerSecond <= 0) {
        return SpeedNoLimitPosition;
    }
    const double position =
        std::log10(static_cast<double>(stepsPerSecond)) * SpeedPositionsPerDecade;
    const long nearest = std::lround(position);
    return nearest > SpeedNoLimitPosition - 1 ? SpeedNoLimitPosition - 1
                                              : static_cast<int>(nearest);
}

}  // namespace boids
