/*
 * Gives agents random starting values, a straight-line step across a wrapping canvas, and turns
 * and speed changes without limits. Move takes Heading and Speed as those operations left them,
 * and stores the heading's cosine and sine. Draw reuses that pair until Heading changes.
 */
#include "agents/movable.h"

#include <cmath>
#include <numbers>

#include "platform/portablemath.h"
#include "platform/trunc.h"

namespace boids {

double RandomHeading(TRandom& random) {
    return random.Next(627) * 0.01 - std::numbers::pi;
}

TMovable::TMovable(TCanvas* Canvas, TRandom& random) {
    // Speed, heading, X, Y: reordering these draws would give a different start for the same seed.
    Speed = random.Next(50) * 0.01 + 0.5;
    Heading = RandomHeading(random);
    if (Canvas != nullptr) {
        X = random.Next(Canvas->ClipRect().Right);
        Y = random.Next(Canvas->ClipRect().Bottom);
    }
}

void TMovable::Draw(TCanvas& Canvas) {
    Canvas.Pen.Color = Color;
    Canvas.Brush.Color = Color;
    const TUnitHeading unit = UnitHeading();
    const double hx = LineLength * unit.Cos * 0.5;
    const double hy = LineLength * unit.Sin * 0.5;
    Canvas.MoveTo(Trunc(X - hx), Trunc(Y - hy));
    Canvas.LineTo(Trunc(X + hx), Trunc(Y + hy));
}

bool TMovable::PrepareFromNeighbourhood(const TNeighbourhood&, TObstacle*, TCanvas&) {
    return false;
}

bool TMovable::PrepareToMove(const TList<TMovable>&, TObstacle*, TCanvas&) {
    return false;
}

void TMovable::Move(TCanvas& Canvas) {
    m_movedUnit = {PortableCos(Heading), PortableSin(Heading)};
    m_movedHeading = Heading;
    // Speed is a factor of MaxSpeed: 0.5 with a MaxSpeed of 4 moves 2 pixels. Wrapping leaves both
    // deltas as the unwrapped step.
    DeltaX = m_movedUnit.Cos * Speed * MaxSpeed;
    DeltaY = m_movedUnit.Sin * Speed * MaxSpeed;
    X = X + DeltaX;
    Y = Y + DeltaY;
    WrapCoordinate(X, 0, Canvas.ClipRect().Right);
    WrapCoordinate(Y, 0, Canvas.ClipRect().Bottom);
}

TUnitHeading TMovable::UnitHeading() const noexcept {
    // Compared bit for bit: a NaN heading never matches and is computed again.
    if (Heading == m_movedHeading) {
        return m_movedUnit;
    }
    return {PortableCos(Heading), PortableSin(Heading)};
}

void TMovable::TurnLeft(double Amount) {
    // The sign is dropped, so -0.2 also lowers Heading by 0.2.
    Heading = Heading - std::fabs(Amount);
}

void TMovable::TurnRight(double Amount) {
    Heading = Heading + std::fabs(Amount);
}

void TMovable::IncreaseSpeed(double Amount) {
    Speed = Speed + Amount;
    // Green, the mark of obstacle avoidance, outlasts later speed changes.
    if (Color != clGreen) {
        Color = clBlue;
    }
}

void TMovable::DecreaseSpeed(double Amount) {
    Speed = Speed - Amount;
    if (Color != clGreen) {
        Color = clRed;
    }
}

}  // namespace boids
