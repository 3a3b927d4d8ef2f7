#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "agents/boid.h"
#include "engine/boidengine.h"

namespace boids {

/// One of the flock settings: the reals that the boid engine holds and copies into every
/// boid. Its name is the name of the engine's member and of the boid's copy, and the key a
/// scenario file, `--set` and a sweep give it.
struct TFlockSetting {
    const char* Name;
    double TBoidEngine::*Engine;  // the engine's value, which the flock controls write
    double TBoid::*Boid;          // the boid's copy, which CopySettingsToBoid writes
    double Default;               // the engine's value after construction
    std::string_view Meaning;     // what it governs in the boid
    std::string_view Unit;
};

/// The flock settings, in the order of the scenario file's documentation, which is also the
/// order in which a sweep numbers its runs. A new setting is a row here, a member of the
/// same name in TBoidEngine and in TBoid, and the boid's use of it.
inline constexpr TFlockSetting FlockSettings[] = {
    {"MaxSpeed", &TBoidEngine::MaxSpeed, &TBoid::MaxSpeed, 5.0,
     "distance covered in one step at Speed 1", "pixels per step"},
    {"SpeedChange", &TBoidEngine::SpeedChange, &TBoid::SpeedChange, 0.09,
     "largest change of Speed in one speed operation", "a factor of MaxSpeed"},
    {"SensorRange", &TBoidEngine::SensorRange, &TBoid::SensorRange, 60.0,
     "side of the neighbour-search square (the engine searches with its own copy)", "pixels"},
    {"LineLength", &TBoidEngine::LineLength, &TBoid::LineLength, 3.0,
     "length of the line drawn for a boid", "pixels"},
    {"OptimalDistance", &TBoidEngine::OptimalDistance, &TBoid::OptimalDistance, 20.0,
     "less StayInCenter, the radius of the zone round the neighbours' centre", "pixels"},
    {"StayInCenter", &TBoidEngine::StayInCenter, &TBoid::StayInCenter, 0.0,
     "subtracted from OptimalDistance", "pixels"},
    {"TooClose", &TBoidEngine::TooClose, &TBoid::TooClose, 19.0,
     "closest-neighbour distance below which a boid turns away", "pixels"},
    {"TooCloseInner", &TBoidEngine::TooCloseInner, &TBoid::TooCloseInner, 12.0,
     "inner zone of the turning away (the track bars keep it at TooClose - 2)", "pixels"},
    {"TurnRate", &TBoidEngine::TurnRate, &TBoid::TurnRate, 0.05,
     "largest change of Heading in one turn", "radians"},
};

inline constexpr std::size_t FlockSettingCount = std::size(FlockSettings);

/// The setting of that name (exact spelling), or none.
[[nodiscard]] const TFlockSetting* FindFlockSetting(std::string_view name) noexcept;

/// Every setting's name in table order, separated by ", ", for messages.
[[nodiscard]] std::string FlockSettingNames();

/// Some of the flock settings, each given or not, as a scenario, `--set` or a sweep's run
/// names them.
class TGivenSettings {
public:
    /// The value of `Setting`, an entry of FlockSettings.
    [[nodiscard]] std::optional<double>& operator[](const TFlockSetting& setting) noexcept {
        return m_values[Index(setting)];
    }
    [[nodiscard]] const std::optional<double>& operator[](
        const TFlockSetting& setting) const noexcept {
        return m_values[Index(setting)];
    }
    /// The value of the setting `name`; throws std::out_of_range for a name of none.
    [[nodiscard]] std::optional<double>& At(std::string_view name);
    [[nodiscard]] const std::optional<double>& At(std::string_view name) const;

    /// Writes each given value into the engine's setting; the others stay. Copies nothing
    /// into the boids.
    void ApplyTo(TBoidEngine& engine) const noexcept;

    bool operator==(const TGivenSettings&) const = default;

private:
    static std::size_t Index(const TFlockSetting& setting) noexcept {
        return static_cast<std::size_t>(&setting - FlockSettings);
    }
    std::array<std::optional<double>, FlockSettingCount> m_values{};
};

}  // namespace boids
