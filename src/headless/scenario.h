#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "agents/cursorboid.h"
#include "engine/flocksettings.h"
#include "engine/programflock.h"

namespace boids {

/// A scenario that cannot be read: the message is one line that names the file (when there
/// is one), the key and what is wrong with it.
class EScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The flock settings a scenario gives; a setting left out keeps the boid engine's default.
using TScenarioSettings = TGivenSettings;

/// A boid of a scenario; a value left out keeps what the boid's creation gave it.
struct TScenarioBoid {
    std::optional<double> X;        // pixels
    std::optional<double> Y;        // pixels, downward
    std::optional<double> Speed;    // factor of MaxSpeed
    std::optional<double> Heading;  // radians
};

struct TScenarioObstacle {
    std::int32_t X = 0;        // pixels
    std::int32_t Y = 0;        // pixels
    std::int32_t Radius = 20;  // pixels, as a click on the drawing area places it
    bool Visible = true;
};

/// A place on the pointer's path: where it stands for the step after Step steps (0: the
/// first step), pixels.
struct TPathPoint {
    std::int64_t Step = 0;
    double X = 0.0;
    double Y = 0.0;
};

/// The pointer of a scenario's "predator" key: a predator or a leader (TPointerMode) that
/// goes along a path of places by step, held before the first and after the last; between
/// two, on the straight line at the share of the steps gone (Linear) or at the earlier
/// place (Hold).
struct TScenarioPointer {
    static constexpr std::size_t MaxPathPoints = 1000000;

    TPointerMode Mode = TPointerMode::pmPredator;
    double Range = DefaultPredatorRange;  // pixels; a predator's only
    bool Linear = true;
    std::vector<TPathPoint> Path;  // at least one place, steps strictly increasing

    /// Where the pointer stands for the step after `done` steps.
    [[nodiscard]] TPathPoint At(std::int64_t done) const noexcept;
};

/// What `boids-headless --scenario` reads:
///
///     {"width": 528, "height": 387, "blanking": true,
///      "settings": {"MaxSpeed": 6.0, ...},
///      "boids": [{"X": 10.5, "Y": 20.0, "Speed": 0.7, "Heading": 1.2}],
///      "obstacles": [{"X": 100, "Y": 80, "Radius": 20, "Visible": true}],
///      "predator": {"mode": "predator", "range": 80, "between": "linear",
///                   "path": [{"step": 0, "x": 50, "y": 200}, {"step": 100, "x": 480, "y": 200}]}}
///
/// Every key is optional. Sizes and obstacle values are JSON integers, the other values JSON
/// numbers (reals) or booleans; an unknown key is an error, so that a misspelt one is not
/// silently ignored.
struct TScenario {
    static constexpr int MaxSide = 16384;  // largest width or height, pixels (a 1 GiB bitmap)
    /// Largest magnitude of a real: large enough for any drawing area, small enough that no
    /// product or square in a step overflows to infinity.
    static constexpr double MaxMagnitude = 1e12;
    static constexpr std::size_t MaxFileSize = 64u << 20;  // bytes
    static constexpr std::size_t MaxBoids = 1000000;       // as many as --boids accepts

    int Width = FlockWidth;    // pixels
    int Height = FlockHeight;  // pixels
    bool Blanking = true;
    TScenarioSettings Settings;
    std::vector<TScenarioBoid> Boids;
    std::vector<TScenarioObstacle> Obstacles;
    std::optional<TScenarioPointer> Pointer;  // none: the pointer takes no part
};

/// Reads a list of obstacles as a scenario's "obstacles" holds them; `where` is the list's
/// name in a message ("obstacles", "obstacles[2]"). Throws EScenarioError.
[[nodiscard]] std::vector<TScenarioObstacle> ReadObstacleList(const nlohmann::json& list,
                                                              const std::string& where);

/// Reads a scenario from JSON text. Throws EScenarioError.
[[nodiscard]] TScenario ParseScenario(std::string_view json);

/// Reads the file and parses it; the error messages begin with the file's name. Throws
/// EScenarioError.
[[nodiscard]] TScenario ReadScenarioFile(const std::string& path);

}  // namespace boids
