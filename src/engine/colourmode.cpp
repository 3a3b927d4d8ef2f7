/*
 * Repaints an engine's frame into a separate bitmap, each boid's line coloured by its own Color,
 * heading, speed or group. Paint is the entry: it readies the bitmap, draws the obstacles, then
 * the boids. Heading and speed become a hue that HueColour turns into RGB; group mode first runs
 * ColourGroups, which labels the boids through GroupsOf and fills m_colours by list place.
 * m_lastColour carries palette indices to the next frame, so group colours hold only while the
 * same painter is kept.
 */
#include "engine/colourmode.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/movableengine.h"
#include "platform/canvas.h"
#include "platform/portablemath.h"
#include "platform/trunc.h"

namespace boids {

std::optional<TColourMode> ColourModeByName(std::string_view name) noexcept {
    if (name == "action") {
        return TColourMode::Action;
    }
    if (name == "heading") {
        return TColourMode::Heading;
    }
    if (name == "group") {
        return TColourMode::Group;
    }
    if (name == "speed") {
        return TColourMode::Speed;
    }
    return std::nullopt;
}

TColor HueColour(double degrees) noexcept {
    // fmod keeps the sign of its first argument: -90 stays -90 here and becomes 270 below.
    double hue = std::fmod(degrees, 360.0);
    if (hue < 0) {
        hue += 360.0;
    }
    const double sector = hue / 60.0;
    // A tiny negative hue plus 360 can round to 360 itself, which is sector 6. Held at 5 it gives
    // rising 255 and falling 0, the same red as hue 0.
    const int whole = std::min(5, static_cast<int>(sector));
    // In each 60 degree sector one channel moves while the other two stand at 0 and 255. Hue 90 is
    // sector 1.5, so whole is 1, rising 128 and falling 127: RGB(127, 255, 0).
    const auto rising = static_cast<std::uint8_t>(std::lround(255.0 * (sector - whole)));
    const auto falling = static_cast<std::uint8_t>(255 - rising);
    switch (whole) {
        case 0:
            return RGB(255, rising, 0);
        case 1:
            return RGB(falling, 255, 0);
        case 2:
            return RGB(0, 255, rising);
        case 3:
            return RGB(0, falling, 255);
        case 4:
            return RGB(rising, 0, 255);
        default:
            return RGB(255, 0, falling);
    }
}

TColor HeadingColour(double cosine, double sine) noexcept {
    constexpr double Pi = 3.141592653589793;
    double angle = 0.0;  // atan2(sine, cosine), from the core's own arctangent
    if (cosine > 0) {
        angle = PortableArcTan(sine / cosine);
    } else if (cosine < 0) {
        // The ratio is the same for opposite directions, so a left-pointing heading needs half a
        // turn added, on the side the sine gives. (-1, 0) comes out as pi, hue 180, cyan.
        angle = PortableArcTan(sine / cosine) + (sine >= 0 ? Pi : -Pi);
    } else {
        angle = sine > 0 ? Pi / 2 : sine < 0 ? -Pi / 2 : 0.0;
    }
    return HueColour(angle * 180.0 / Pi);
}

TColor SpeedColour(double speed) noexcept {
    const double share = std::clamp((speed - 0.5) / 0.5, 0.0, 1.0);
    // The scale stops at 240 rather than going full circle, which would make both ends red. Speed
    // 0.6 is share 0.2 and hue 192.
    return HueColour(240.0 * (1.0 - share));
}

std::vector<int> TColourPainter::GroupsOf(const TMovableEngine& Engine, double link) {
    const int n = Engine.MovableList.Count();
    const double width = Engine.Canvas->Bitmap().Width();
    const double height = Engine.Canvas->Bitmap().Height();
    std::vector<int> parent(static_cast<std::size_t>(n));
    std::iota(parent.begin(), parent.end(), 0);
    // Finds the boid that stands for i's group, the one that is its own parent. Each step points a
    // boid at its grandparent, which shortens later walks without changing any group.
    const auto root = [&parent](int i) {
        while (parent[static_cast<std::size_t>(i)] != i) {
            parent[static_cast<std::size_t>(i)] =
                parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
            i = parent[static_cast<std::size_t>(i)];
        }
        return i;
    };
    // The link test compares squares, so a negative link would act like a positive one; here every
    // boid stays a group of its own.
    if (link < 0) {
        return parent;
    }
    // Cells at least `link` wide on each axis, so that linked boids lie in neighbouring cells.
    const auto cellsOf = [link](double side) {
        // Rounding down keeps cells wide enough: 640 pixels at link 50 give 12 cells of 53.3. The
        // cap of 1024 only makes cells wider, so it costs time but loses no link.
        return link > 0 && side > 0 ? std::clamp(static_cast<int>(side / link), 1, 1024) : 1;
    };
    const int cellsX = cellsOf(width);
    const int cellsY = cellsOf(height);
    const auto wrapped = [](double value, double side) {
        if (side <= 0) {
            return 0.0;
        }
        const double inside = std::fmod(value, side);
        return inside < 0 ? inside + side : inside;
    };
    const auto cellOf = [](double value, double side, int cells) {
        // A coordinate just below 0 can wrap to exactly `side`, whose quotient would be one cell
        // past the end.
        return side > 0 ? std::min(cells - 1, static_cast<int>(value / side * cells)) : 0;
    };
    std::vector<std::vector<int>> cells(static_cast<std::size_t>(cellsX * cellsY));
    std::vector<double> xs(static_cast<std::size_t>(n));
    std::vector<double> ys(static_cast<std::size_t>(n));
    std::vector<int> cellOfBoid(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        xs[at] = wrapped(Engine.MovableList[i]->X, width);
        ys[at] = wrapped(Engine.MovableList[i]->Y, height);
        cellOfBoid[at] = cellOf(ys[at], height, cellsY) * cellsX + cellOf(xs[at], width, cellsX);
        cells[static_cast<std::size_t>(cellOfBoid[at])].push_back(i);
    }
    const auto shortest = [](double a, double b, double side) {
        const double d = std::fabs(a - b);
        return side > 0 ? std::min(d, side - d) : d;
    };
    std::vector<int> near;
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        const int cx = cellOfBoid[at] % cellsX;
        const int cy = cellOfBoid[at] / cellsX;
        near.clear();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Adding the cell count first keeps the left side of % from going negative, so
                // cell 0 finds the last cell as its neighbour across the edge.
                near.push_back(((cy + dy + cellsY) % cellsY) * cellsX +
                               (cx + dx + cellsX) % cellsX);
            }
        }
        std::sort(near.begin(), near.end());
        // On an axis of one or two cells, steps of -1 and 1 reach the same cell. Dropping the
        // repeats only saves work, as joining a pair twice changes nothing.
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const int cell : near) {
            for (const int j : cells[static_cast<std::size_t>(cell)]) {
                const auto other = static_cast<std::size_t>(j);
                if (j <= i) {
                    continue;
                }
                const double ddx = shortest(xs[at], xs[other], width);
                const double ddy = shortest(ys[at], ys[other], height);
                if (ddx * ddx + ddy * ddy <= link * link) {
                    // Roots are joined, not the boids themselves, so everything already linked to
                    // i comes along.
                    parent[static_cast<std::size_t>(root(i))] = root(j);
                }
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        // After this pass each entry is its group's root directly. The root is some member's
        // index, not necessarily the lowest, and may differ from frame to frame.
        parent[static_cast<std::size_t>(i)] = root(i);
    }
    return parent;
}

void TColourPainter::ColourGroups(const TMovableEngine& Engine) {
    const std::vector<int> group = GroupsOf(Engine, Engine.SensorRange);
    const std::size_t n = group.size();
    constexpr int Palette = static_cast<int>(std::size(GroupColours));
    // The groups, largest first (ties by their first boid), with the colours their boids had.
    std::unordered_map<int, std::vector<int>> members;
    for (std::size_t i = 0; i < n; ++i) {
        members[group[i]].push_back(static_cast<int>(i));
    }
    std::vector<const std::vector<int>*> order;
    for (const auto& [label, boids] : members) {
        order.push_back(&boids);
    }
    // The map's order is unspecified, but members were added in list order, so front() is the
    // lowest index and differs between groups: the sort leaves no ties.
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->size() != b->size() ? a->size() > b->size() : a->front() < b->front();
    });
    std::vector<bool> taken(Palette, false);
    std::vector<int> colourOfBoid(n, 0);
    std::vector<const std::vector<int>*> unnamed;
    for (const std::vector<int>* boids : order) {
        int votes[Palette] = {};
        for (const int i : *boids) {
            const auto last = m_lastColour.find(Engine.MovableList[i]);
            if (last != m_lastColour.end()) {
                ++votes[last->second];
            }
        }
        // The lowest index wins a tied vote. With no votes at all this is 0, which is why
        // votes[best] is checked before it counts as a remembered colour.
        const int best = static_cast<int>(std::max_element(votes, votes + Palette) - votes);
        int colour = -1;
        if (votes[best] > 0 && !taken[static_cast<std::size_t>(best)]) {
            colour = best;
        } else {
            // If a group of 30 splits into 20 and 10, the 20 keep the colour and the 10 come here
            // for the first free one; their second most frequent colour is not tried.
            const auto freeColour = std::find(taken.begin(), taken.end(), false);
            // More groups than colours: the rest share the palette in turn.
            colour = freeColour != taken.end() ? static_cast<int>(freeColour - taken.begin())
                                               : boids->front() % Palette;
        }
        taken[static_cast<std::size_t>(colour)] = true;
        for (const int i : *boids) {
            colourOfBoid[static_cast<std::size_t>(i)] = colour;
        }
    }
    // Rebuilt from this frame's list, so entries of boids that have left it do not pile up.
    m_lastColour.clear();
    for (std::size_t i = 0; i < n; ++i) {
        m_lastColour[Engine.MovableList[static_cast<int>(i)]] = colourOfBoid[i];
        m_colours[i] = GroupColours[colourOfBoid[i]];
    }
}

void TColourPainter::Paint(const TMovableEngine& Engine) {
    const TBitmap& drawn = Engine.Canvas->Bitmap();
    // A bitmap of the right size is kept with its picture, so without Blanking the new lines are
    // added to the old ones; a change of size starts afresh.
    if (m_frame.Width() != drawn.Width() || m_frame.Height() != drawn.Height()) {
        m_frame = TBitmap(drawn.Width(), drawn.Height());
    }
    TCanvas canvas(m_frame);
    if (Engine.Blanking) {
        BlankCanvas(canvas);
    }
    for (int i = 0; i < Engine.ObstacleList.Count(); ++i) {
        Engine.ObstacleList[i]->Draw(canvas);
    }
    const int n = Engine.MovableList.Count();
    // Must come before ColourGroups, which writes m_colours by index.
    m_colours.resize(static_cast<std::size_t>(n));
    if (m_mode == TColourMode::Group) {
        ColourGroups(Engine);
    }
    for (int i = 0; i < n; ++i) {
        const TMovable& boid = *Engine.MovableList[i];
        const TUnitHeading unit = boid.UnitHeading();
        TColor colour = boid.Color;
        switch (m_mode) {
            case TColourMode::Action:
                break;
            case TColourMode::Heading:
                colour = HeadingColour(unit.Cos, unit.Sin);
                break;
            case TColourMode::Speed:
                colour = SpeedColour(boid.Speed);
                break;
            case TColourMode::Group:
                colour = m_colours[static_cast<std::size_t>(i)];
                break;
        }
        // The line of TMovable::Draw, in another colour.
        canvas.Pen.Color = colour;
        canvas.Brush.Color = colour;
        // Half the line's extent on each axis, so that it is centred on the boid: length 20 at
        // heading 0 and X 100 runs from 90 to 110.
        const double hx = boid.LineLength * unit.Cos * 0.5;
        const double hy = boid.LineLength * unit.Sin * 0.5;
        canvas.MoveTo(Trunc(boid.X - hx), Trunc(boid.Y - hy));
        canvas.LineTo(Trunc(boid.X + hx), Trunc(boid.Y + hy));
    }
}

}  // namespace boids
