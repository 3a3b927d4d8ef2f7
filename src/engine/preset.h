#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/programflock.h"
#include "engine/trackbars.h"
#include "platform/conversions.h"
#include "platform/inifile.h"

namespace boids {

/// The largest side of the drawing area that a preset gives, pixels: 8192 x 8192 takes
/// 256 MB of pixels.
inline constexpr std::int32_t MaxAreaSide = 8192;

/// Flock size when a preset holds none.
inline constexpr std::int32_t DefaultBoidCount = 25;

/// Most boids the window flies. One step of 25,000 boids takes about 0.2 s on one core of
/// the development machine (boids-headless --boids 25000 --steps 20), so the window still
/// answers; 100,000 would take 1.4 s a step.
inline constexpr std::int32_t MaxBoidCount = 25000;

/// A flock size above MaxBoidCount.
class EBoidCountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Throws EBoidCountError when `count` is above MaxBoidCount. Counts of 0 or less are
/// allowed: they give an empty flock.
void CheckBoidCount(std::int32_t count);

/// An obstacle as a preset line holds it: "X,Y,Radius".
struct TPresetObstacle {
    double X = 0.0;  // pixels, whole numbers
    double Y = 0.0;
    std::int32_t Radius = 0;
};

/// One preset of the window, a section of boids.ini named after it:
///
///   tbMaxSpeed=12 ... tbStayInCenter=0   the eight bar positions, in component order
///   boidcount=25                         the flock size
///   obstacle 0=245,130,20 ...            one line per obstacle, "obstacle " and its index
///   obstacle count=2                     the number of obstacle lines that count
///   areawidth=800, areaheight=600        the drawing area's size, only when it is not
///                                        the designed FlockWidth x FlockHeight
///
/// A save never empties the section, so lines of obstacles at or above the count may stay
/// from an earlier save; reading ignores them.
struct TPreset {
    TTrackBarPositions Positions = StartTrackBarPositions();
    std::int32_t BoidCount = DefaultBoidCount;
    /// The EBoidCountError message when "boidcount" was above MaxBoidCount (BoidCount then
    /// holds DefaultBoidCount); empty otherwise.
    std::string BoidCountError;
    /// "obstacle count" as read. Write stores the size of Obstacles instead.
    std::int32_t ObstacleCount = 0;
    std::vector<TPresetObstacle> Obstacles;
    /// The conversion error of the first obstacle line that did not read; Obstacles then
    /// holds the lines before it.
    std::exception_ptr ObstacleError;
    /// The drawing area's size (View, Fit area to window).
    std::int32_t AreaWidth = FlockWidth;
    std::int32_t AreaHeight = FlockHeight;
    /// The section holds "areawidth" or "areaheight"; an older preset, without them, leaves
    /// the drawing area as it is.
    bool HasArea = false;

    /// Reads preset `name`, one key at a time in this order:
    /// - each bar position, `current` as its default (missing or not an integer), clamped
    ///   to the bar's range;
    /// - "boidcount", default 25; above MaxBoidCount it reads as 25, with the message in
    ///   BoidCountError, and the rest is read as usual;
    /// - "obstacle count", default 0;
    /// - with `withObstacles` and a count above 0, the lines "obstacle 0" up to the count,
    ///   in increasing index: the section's key names are read first and only the lines
    ///   they hold are looked up, so any count costs no more than the section's own lines;
    ///   a missing line is skipped; X, Y and Radius are converted as reals and cut toward
    ///   zero. A field that does not convert (missing, empty, not a number, or an extra
    ///   field after the radius) ends the reading and leaves its error in ObstacleError;
    /// - "areawidth" and "areaheight", read whatever the obstacles gave: each defaults to
    ///   the designed side (missing or not an integer) and is clamped to it and
    ///   MaxAreaSide, since the window's panels need the designed area at least.
    /// A missing file or section gives the defaults.
    [[nodiscard]] static TPreset Read(const TIniFile& file, std::string_view name,
                                      const TTrackBarPositions& current, bool withObstacles);

    /// Writes every key of the preset into section `name` in one replacement of the file:
    /// the positions, "boidcount", a line per obstacle, "obstacle count", and the area's
    /// size when it is not the designed one or the section already holds it (so that an
    /// earlier size does not come back). Keys already in
    /// the section are replaced in place, others added at its end; the rest of the file
    /// stays byte for byte. Throws EIniFileError; the file is then untouched.
    void Write(TIniFile& file, std::string_view name) const;
};

}  // namespace boids
