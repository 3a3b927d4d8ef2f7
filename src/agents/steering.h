#pragma once

#include <cmath>
#include <numbers>

#include "agents/movable.h"
#include "platform/portablemath.h"

namespace boids {

// The small real functions of the boid steering.

[[nodiscard]] constexpr double MaxReal(double A, double B) noexcept {
    return A > B ? A : B;
}
[[nodiscard]] constexpr double MinReal(double A, double B) noexcept {
    return A < B ? A : B;
}

/// One pass into [-pi, pi]: inputs within [-3 pi, 3 pi] come out in range, larger ones do
/// not; -pi and pi stay as they are.
[[nodiscard]] constexpr double NormalizeAngle(double Angle) noexcept {
    constexpr double Pi = std::numbers::pi;
    if (Angle < -Pi) {
        Angle = Angle + 2 * Pi;
    }
    if (Angle > Pi) {
        Angle = Angle - 2 * Pi;
    }
    return Angle;
}

/// Both bounds inclusive.
[[nodiscard]] constexpr bool InRange(double Value, double Low, double High) noexcept {
    if (Value < Low) {
        return false;
    }
    return Value <= High;
}

/// The direction of (DX, DY) in (-pi, pi]: atan2(DY, DX), except that a zero DX is taken
/// as 0.0001, so straight up or down gives just under pi/2 in size.
[[nodiscard]] inline double DirectionAngle(double DX, double DY) noexcept {
    if (DX == 0) {
        DX = 0.0001;
    }
    double t = PortableArcTan(DY / DX);
    t = DY < 0 ? -std::fabs(t) : std::fabs(t);
    if (DX < 0) {
        t = std::numbers::pi - t;
    }
    return NormalizeAngle(t);
}

/// What the steering of a boid at (X, Y) takes from the positions of its Count > 0
/// neighbours: the sums of their X and Y, in the list's order, and the closest one's place.
[[nodiscard]] inline TNeighbourPositions NeighbourPositions(double X, double Y, int Count,
                                                            double SumX, double SumY,
                                                            double ClosestX,
                                                            double ClosestY) noexcept {
    TNeighbourPositions p;
    p.CenterX = SumX / Count;
    p.CenterY = SumY / Count;
    p.AngleToClosest = DirectionAngle(ClosestX - X, ClosestY - Y);
    p.AngleToCenter = DirectionAngle(p.CenterX - X, p.CenterY - Y);
    p.CenterDistanceSquared = (p.CenterX - X) * (p.CenterX - X) + (p.CenterY - Y) * (p.CenterY - Y);
    return p;
}

}  // namespace boids
