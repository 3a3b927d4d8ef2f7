#pragma once

#include <cstdint>
#include <limits>

#include "platform/canvas.h"
#include "platform/color.h"
#include "platform/list.h"
#include "platform/random.h"

namespace boids {

class TMovable;
class TObstacle;

/// What a boid's steering takes from the positions of its neighbours alone, which do not
/// change while the flock prepares its moves: the centre of the neighbours (the sums of their
/// X and Y in the list's order, divided by their count), its squared distance and the
/// directions to the closest neighbour and to the centre.
struct TNeighbourPositions {
    double CenterX = 0.0;
    double CenterY = 0.0;
    double CenterDistanceSquared = 0.0;
    double AngleToClosest = 0.0;
    double AngleToCenter = 0.0;
};

/// A movable's neighbours as a boid's steering sums them up, in the order of the neighbour
/// list: their count; with any, the closest one (the first of the smallest DistanceSquared)
/// and its squared distance, what follows from the positions, and the sums of their Speed and
/// Heading, read at the moment of the preparation.
struct TNeighbourhood {
    int Count = 0;
    const TMovable* Closest = nullptr;
    double ClosestDistanceSquared = 0.0;
    TNeighbourPositions Positions;
    double SpeedSum = 0.0;
    double HeadingSum = 0.0;
};

/// A unit vector along a heading: (cos, sin).
struct TUnitHeading {
    double Cos;
    double Sin;
};

/// The base of everything that lives on the drawing area: a position, a direction of
/// travel, a speed and a colour. It moves itself one step along its heading, wraps round
/// the edges of the canvas and draws itself as a short line centred on its position.
/// Coordinates are canvas pixels (X to the right, Y downward); Heading is in radians,
/// 0 = +X, growing clockwise on the screen.
class TMovable {
public:
    /// Random Speed (0.50 to 0.99) and Heading (-pi to 6.26 - pi, steps of 0.01) and, with
    /// a canvas, a random whole-pixel position on it, drawn from `random` in that order. The
    /// movable keeps no reference to the generator.
    TMovable(TCanvas* Canvas, TRandom& random);
    virtual ~TMovable() = default;

    TMovable(const TMovable&) = delete;
    TMovable& operator=(const TMovable&) = delete;

    virtual void Draw(TCanvas& Canvas);
    /// Decides the next move from the neighbours the engine found (their DistanceSquared
    /// holds their squared distance from this movable) and the nearest visible obstacle.
    /// The result is read by no caller.
    virtual bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                               TCanvas& Canvas);
    /// The shortcut of a step on several threads: decides the move PrepareToMove would decide
    /// from neighbours summed up as `Neighbourhood` (whose DistanceSquared the engine may
    /// write only later). False, with nothing changed, where the class has no such shortcut:
    /// then the engine calls PrepareToMove.
    virtual bool PrepareFromNeighbourhood(const TNeighbourhood& Neighbourhood,
                                          TObstacle* ClosestObstacle, TCanvas& Canvas);
    virtual void Move(TCanvas& Canvas);
    virtual void TurnLeft(double Amount);
    virtual void TurnRight(double Amount);
    virtual void IncreaseSpeed(double Amount);
    virtual void DecreaseSpeed(double Amount);

    /// PortableCos and PortableSin of Heading. The last Move keeps the pair it moved by, so
    /// while Heading stays the same nothing is computed again; the bits are the same either
    /// way. Only Move writes the pair, so any number of threads may ask at once.
    [[nodiscard]] TUnitHeading UnitHeading() const noexcept;

    double X = 0.0;       // pixels
    double Y = 0.0;       // pixels, downward
    double DeltaX = 0.0;  // displacement of the last Move, pixels
    double DeltaY = 0.0;
    double Speed = 0.0;     // factor of MaxSpeed
    double MaxSpeed = 0.0;  // pixels per step at Speed 1
    double Heading = 0.0;   // radians, never wrapped
    TColor Color = clBlack;
    double LineLength = 0.0;       // pixels
    double DistanceSquared = 0.0;  // pixels², written by the engine's neighbour search
    bool Visible = false;          // only obstacles use it
    /// The movable's place in the order in which its engine created it (0, 1, ...), which
    /// the engine's sort of its list leaves alone; -1 for a movable no engine made. It sits
    /// in the padding after Visible, so a movable is no larger for it.
    std::int32_t Id = -1;

private:
    // The heading the last Move went by and its unit vector; NaN: no move yet.
    double m_movedHeading = std::numeric_limits<double>::quiet_NaN();
    TUnitHeading m_movedUnit{1.0, 0.0};
};

/// A heading as a new movable draws it: -pi to 6.26 - pi in steps of 0.01, one draw from
/// `random`.
[[nodiscard]] double RandomHeading(TRandom& random);

/// Puts a coordinate that left [Low, High] back on the opposite edge (strict comparisons:
/// Low and High themselves stay).
inline void WrapCoordinate(double& Value, double Low, double High) noexcept {
    if (Value < Low) {
        Value = High;
    }
    if (Value > High) {
        Value = Low;
    }
}

}  // namespace boids
