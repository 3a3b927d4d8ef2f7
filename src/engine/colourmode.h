#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/bitmap.h"
#include "platform/color.h"

namespace boids {

class TMovable;
class TMovableEngine;

/// How the boids are coloured when drawn. Only the picture changes: a boid's Color, which
/// the steering, the measures and every output read, stays what its step made it.
enum class TColourMode : std::uint8_t {
    Action,   // the boid's own Color: white, blue faster, red slower, green avoiding
    Heading,  // a colour wheel: right red, down (heading pi/2) yellow-green, left cyan, ...
    Group,    // each group of the measures (links within SensorRange) a colour of its own
    Speed,    // blue at half speed (the slowest a boid flies) through green to red at full
};

/// "action", "heading", "group", "speed"; none for another name.
[[nodiscard]] std::optional<TColourMode> ColourModeByName(std::string_view name) noexcept;

/// The hue of the heading's direction on the colour wheel at full saturation and value:
/// 0 degrees (heading 0, right) red, 120 green, 240 blue, the hue growing with the heading.
[[nodiscard]] TColor HeadingColour(double cosine, double sine) noexcept;
/// Speed 0.5 (and below) blue, 0.75 green, 1 (and above) red, along the colour wheel.
[[nodiscard]] TColor SpeedColour(double speed) noexcept;
/// A colour for a hue in degrees (taken modulo 360) at full saturation and value.
[[nodiscard]] TColor HueColour(double degrees) noexcept;

/// The colours of the group mode, in the order new groups take them.
inline constexpr TColor GroupColours[] = {
    RGB(255, 80, 80),  RGB(80, 160, 255),  RGB(255, 220, 40),  RGB(80, 220, 80),
    RGB(220, 90, 255), RGB(255, 150, 40),  RGB(40, 230, 230),  RGB(255, 120, 190),
    RGB(170, 230, 60), RGB(150, 150, 255), RGB(230, 230, 230), RGB(200, 140, 90),
};

/// Draws an engine's frame again in a colour mode, after its step, into a bitmap of its own
/// (the engine's drawing, in the designed colours, is left as it is): black first when the
/// engine blanks, then the obstacles as they draw themselves, then every boid's line where
/// TMovable::Draw puts it, in the mode's colour. The group mode keeps each group's colour
/// from frame to frame: groups, largest first, take the colour most of their boids had in
/// the last frame painted unless a larger group took it, else the first colour no group of
/// this frame has.
class TColourPainter {
public:
    explicit TColourPainter(TColourMode mode) : m_mode(mode) {}

    /// Paints the engine's frame; the engine must have a canvas.
    void Paint(const TMovableEngine& Engine);
    /// The picture painted last.
    [[nodiscard]] const TBitmap& Frame() const noexcept { return m_frame; }

    /// For tests: the group of each boid of the movable list, by the links within `link`
    /// pixels on the wrapping width x height area (the groups of TFlockMeter).
    [[nodiscard]] static std::vector<int> GroupsOf(const TMovableEngine& Engine, double link);

private:
    void ColourGroups(const TMovableEngine& Engine);

    TColourMode m_mode;
    TBitmap m_frame;
    std::vector<TColor> m_colours;  // each boid's colour of this frame, in list order
    std::unordered_map<const TMovable*, int> m_lastColour;  // index into GroupColours
};

}  // namespace boids
