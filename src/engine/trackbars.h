#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/boidengine.h"

namespace boids {

/// Where a track bar and the label above it stand on the window's right-hand panel: left
/// and top within the panel, in pixels (the bar is 121 x 17, the label 121 x 16).
struct TTrackBarPlace {
    std::string_view Label;  // component name of the label
    std::int32_t LabelLeft;
    std::int32_t LabelTop;
    std::int32_t BarLeft;
    std::int32_t BarTop;
};

/// One of the window's eight track bars: what it is called, the positions it takes, where
/// it starts, where it stands and which flock setting a position gives. The window builds
/// its bars, their labels, their change handling and their place in the tab order from
/// this alone.
struct TTrackBarInfo {
    std::string_view Name;     // component name, also the key of a preset line
    std::string_view Caption;  // the label above the bar
    std::string_view Hint;     // shown while the pointer rests on the bar
    std::int32_t Min;
    std::int32_t Max;
    std::int32_t Start;  // position when the window opens
    TTrackBarPlace Place;
    /// How the setting reads beside the caption: a position gives Step x position, shown
    /// with Decimals digits after the point and then Unit ("6.0 px/step").
    double Step;
    std::int32_t Decimals;
    std::string_view Unit;
    /// Writes the setting that `position` gives into the engine (for "tbTooClose" also
    /// TooCloseInner); copies nothing into the boids.
    void (*Apply)(TBoidEngine& engine, std::int32_t position);

    /// `position` moved into [Min, Max].
    [[nodiscard]] std::int32_t Clamp(std::int32_t position) const noexcept {
        return position < Min ? Min : (position > Max ? Max : position);
    }
    /// The setting that `position` gives, as it reads beside the caption: "6.0 px/step".
    [[nodiscard]] std::string ValueText(std::int32_t position) const;
};

inline constexpr std::size_t TrackBarCount = 8;

/// The track bars in the window's component order, which applying all bars and the
/// presets file follow (tbStayInCenter last, although it stands fifth on screen).
[[nodiscard]] const std::array<TTrackBarInfo, TrackBarCount>& TrackBars() noexcept;

/// Positions of the eight bars, in the order of TrackBars().
using TTrackBarPositions = std::array<std::int32_t, TrackBarCount>;

/// Every bar's start position.
[[nodiscard]] TTrackBarPositions StartTrackBarPositions() noexcept;

/// Sets all eight settings from `positions` and copies them into every boid, as the window
/// does when it applies all its bars.
void ApplyTrackBars(TBoidEngine& engine, const TTrackBarPositions& positions);

/// ApplyTrackBars with the start positions: MaxSpeed 6, SpeedChange 0.09, SensorRange 60,
/// OptimalDistance 20, TooClose 19, TooCloseInner 17, TurnRate 0.05, LineLength 4,
/// StayInCenter 0.
void ApplyStartTrackBars(TBoidEngine& engine);

}  // namespace boids
