#include "agents/boid.h"

#include <cmath>
#include <numbers>
#include <typeinfo>

#include "agents/obstacle.h"
#include "agents/steering.h"

namespace boids {

namespace {

constexpr double Pi = std::numbers::pi;

// The steering's tuning values. Speeds are factors of MaxSpeed, as Speed is; angles radians.

// Speed operations.
constexpr double FastestSpeed = 1.0;         // IncreaseSpeed never raises Speed above it
constexpr double SlowestSpeed = 0.5;         // DecreaseSpeed never lowers Speed below it
constexpr double SpeedNoiseArgument = 0.05;  // what both speed operations pass to SpeedNoise

// SteeringWeight: the factor on the turns of AvoidBoid and StayCentered.
constexpr double FullSteering = 1.0;      // no obstacle to avoid
constexpr double ObstacleSteering = 0.1;  // while avoiding an obstacle
constexpr double NoSteering = 0.0;        // while an obstacle is more urgent than StopSteering

// AvoidObstacle. Urgency lies in (0, 1]: the larger of how near the obstacle is and how
// centrally the line of travel meets it.
constexpr double UrgentClearance = 0.5;  // factor of Radius: a line so far off adds no urgency
constexpr double SlowDownUrgency = 0.4;  // above it the boid also slows down
constexpr double UrgencySlowDown = 0.1;  // speed lost per unit of urgency
constexpr double StopSteering = 0.6;     // above it the other rules do not turn the boid

// AvoidPredator: an obstacle's rule, with the clearance a third of the range as an
// obstacle's Radius is a third of its avoid range.
constexpr double PredatorClearance = 1.0 / 3.0;  // factor of PredatorRange
constexpr double UrgencySpeedUp = 0.1;           // speed gained per unit of urgency

// AvoidBoid, for the closest neighbour inside TooClose.
constexpr double SameHeading = 0.02;        // a smaller |HeadingDifference| is the same heading
constexpr double SameHeadingTurn = 0.1;     // turn away from a neighbour on the same heading
constexpr double IgnoredHeading = 0.09;     // less is ignored between TooCloseInner and TooClose
constexpr double NeighbourSlowDown = 0.09;  // speed lost on top of the speed difference
constexpr double InnerSteering = 0.01;      // factor on SteeringWeight inside TooCloseInner

// StayCentered, outside the zone round the neighbours' centre.
constexpr double CenteringSpeedGap = 0.02;  // speed change on top of the gap to the mean speed

// The extra term added to Speed by both speed operations; it stays 0 in this program.
constexpr double SpeedNoise(double) noexcept {
    return 0.0;
}

}  // namespace

void TBoid::TurnLeft(double Amount) {
    Heading = Heading - MinReal(TurnRate, std::fabs(Amount));
}

void TBoid::TurnRight(double Amount) {
    Heading = Heading + MinReal(TurnRate, std::fabs(Amount));
}

void TBoid::IncreaseSpeed(double Amount) {
    Speed = Speed + MinReal(SpeedChange, Amount) + SpeedNoise(SpeedNoiseArgument);
    if (Speed > FastestSpeed) {
        Speed = FastestSpeed;
    }
    if (Color != clGreen) {
        Color = clBlue;
    }
}

void TBoid::DecreaseSpeed(double Amount) {
    Speed = Speed - MinReal(SpeedChange, Amount) + SpeedNoise(SpeedNoiseArgument);
    if (Speed < SlowestSpeed) {
        Speed = SlowestSpeed;
    }
    if (Color != clGreen) {
        Color = clRed;
    }
}

bool TBoid::PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                          TCanvas& Canvas) {
    TNeighbourhood neighbourhood;
    neighbourhood.Count = ClosestMovables.Count();
    if (neighbourhood.Count > 0) {
        double sumX = 0;
        double sumY = 0;
        const TMovable* closest = ClosestMovables[0];
        for (int i = 0; i < neighbourhood.Count; ++i) {
            const TMovable& n = *ClosestMovables[i];
            sumX = sumX + n.X;
            sumY = sumY + n.Y;
            neighbourhood.SpeedSum = neighbourhood.SpeedSum + n.Speed;
            neighbourhood.HeadingSum = neighbourhood.HeadingSum + n.Heading;
            if (n.DistanceSquared < closest->DistanceSquared) {
                closest = &n;
            }
        }
        neighbourhood.Closest = closest;
        neighbourhood.ClosestDistanceSquared = closest->DistanceSquared;
        neighbourhood.Positions =
            NeighbourPositions(X, Y, neighbourhood.Count, sumX, sumY, closest->X, closest->Y);
    }
    Steer(neighbourhood, ClosestObstacle, Canvas);
    return false;
}

bool TBoid::PrepareFromNeighbourhood(const TNeighbourhood& Neighbourhood,
                                     TObstacle* ClosestObstacle, TCanvas& Canvas) {
    // A class derived from the boid may decide its move its own way, in its PrepareToMove:
    // only a boid itself takes the shortcut.
    if (typeid(*this) != typeid(TBoid)) {
        return false;
    }
    Steer(Neighbourhood, ClosestObstacle, Canvas);
    return true;
}

void TBoid::Steer(const TNeighbourhood& Neighbourhood, TObstacle* ClosestObstacle,
                  TCanvas& Canvas) {
    Color = clWhite;
    CenterX = 0;
    CenterY = 0;
    AverageSpeed = 0;
    AverageHeading = 0;
    const int count = Neighbourhood.Count;
    if (count > 0) {
        const TNeighbourPositions& p = Neighbourhood.Positions;
        CenterX = p.CenterX;
        CenterY = p.CenterY;
        AverageSpeed = Neighbourhood.SpeedSum / count;
        AverageHeading = Neighbourhood.HeadingSum / count;
        AngleToClosest = p.AngleToClosest;
        AngleToCenter = p.AngleToCenter;
        HeadingDifference = NormalizeAngle(std::fabs(Neighbourhood.Closest->Heading - Heading));
        CenterDistanceSquared = p.CenterDistanceSquared;
    }
    SteeringWeight = FullSteering;
    AvoidObstacle(Canvas, ClosestObstacle);
    if (Predator != nullptr) {
        AvoidPredator(*Predator);
    }
    if (count > 0) {
        AvoidBoid(*Neighbourhood.Closest, Neighbourhood.ClosestDistanceSquared);
        StayCentered();
    }
}

void TBoid::AvoidObstacle(TCanvas&, TObstacle* ClosestObstacle) {
    if (ClosestObstacle == nullptr) {
        return;
    }
    const TObstacle& o = *ClosestObstacle;
    const double d2 = (X - o.X) * (X - o.X) + (Y - o.Y) * (Y - o.Y);
    if (d2 >= o.AvoidRangeSquared) {
        return;
    }
    const double rel = NormalizeAngle(Heading - DirectionAngle(o.X - X, o.Y - Y));
    const double lateral = std::fabs(std::sqrt(d2) * PortableSin(rel));
    if (std::fabs(rel) >= Pi / 2) {
        return;
    }
    if (lateral >= o.Radius) {
        return;
    }
    const double urgency =
        MaxReal(1 - d2 / o.AvoidRangeSquared, 1 - lateral / (o.Radius * UrgentClearance));
    const double turn = urgency * (Pi - std::fabs(rel));
    if (rel > 0) {
        TurnRight(turn);
    } else {
        TurnLeft(turn);
    }
    Color = clGreen;
    SteeringWeight = ObstacleSteering;
    if (urgency > SlowDownUrgency) {
        DecreaseSpeed(urgency * UrgencySlowDown);
    }
    if (urgency > StopSteering) {
        SteeringWeight = NoSteering;
    }
}

void TBoid::AvoidPredator(const TMovable& P) {
    const double d2 = (X - P.X) * (X - P.X) + (Y - P.Y) * (Y - P.Y);
    const double rangeSquared = PredatorRange * PredatorRange;
    if (!(d2 < rangeSquared)) {
        return;
    }
    const double rel = NormalizeAngle(Heading - DirectionAngle(P.X - X, P.Y - Y));
    double urgency = 1 - d2 / rangeSquared;
    const double clearance = PredatorRange * PredatorClearance;
    if (std::fabs(rel) < Pi / 2) {
        // Ahead, and the line of travel runs close by it: as urgent as an obstacle there.
        const double lateral = std::fabs(std::sqrt(d2) * PortableSin(rel));
        if (lateral < clearance) {
            urgency = MaxReal(urgency, 1 - lateral / (clearance * UrgentClearance));
        }
    }
    const double turn = urgency * (Pi - std::fabs(rel));
    if (rel > 0) {
        TurnRight(turn);
    } else {
        TurnLeft(turn);
    }
    IncreaseSpeed(urgency * UrgencySpeedUp);
    SteeringWeight = MinReal(SteeringWeight, ObstacleSteering);
    if (urgency > StopSteering) {
        SteeringWeight = NoSteering;
    }
}

bool TBoid::AvoidBoid(const TMovable& Closest) {
    return AvoidBoid(Closest, Closest.DistanceSquared);
}

bool TBoid::AvoidBoid(const TMovable& Closest, double d2) {
    if (d2 >= TooClose * TooClose) {
        return false;
    }
    if (std::fabs(HeadingDifference) < SameHeading) {
        HeadingDifference = SameHeadingTurn;
    }
    if (HeadingDifference < IgnoredHeading && d2 > TooCloseInner * TooCloseInner) {
        HeadingDifference = 0;
    }
    if (HeadingDifference == 0) {
        return false;
    }
    if (AngleToClosest < 0) {
        TurnRight(HeadingDifference * SteeringWeight);
    } else {
        TurnLeft(HeadingDifference * SteeringWeight);
    }
    if (InRange(AngleToClosest, -Pi / 2, 0) && InRange(HeadingDifference, 0, Pi)) {
        DecreaseSpeed(std::fabs(Closest.Speed - Speed) + NeighbourSlowDown);
    }
    if (InRange(AngleToClosest, 0, Pi / 2) && InRange(HeadingDifference, -Pi, 0)) {
        DecreaseSpeed(std::fabs(Closest.Speed - Speed) + NeighbourSlowDown);
    }
    if (d2 < TooCloseInner * TooCloseInner) {
        SteeringWeight = SteeringWeight * InnerSteering;
    }
    return true;
}

void TBoid::StayCentered() {
    double target = 0;
    const double zone = OptimalDistance - StayInCenter;
    if (CenterDistanceSquared > zone * zone) {
        target = DirectionAngle(CenterX - X, CenterY - Y);
        const double gap = std::fabs(AverageSpeed - Speed) + CenteringSpeedGap;
        if (std::fabs(NormalizeAngle(Heading - AngleToCenter)) < Pi / 2) {
            IncreaseSpeed(gap);
        } else {
            DecreaseSpeed(gap);
        }
    } else {
        target = AverageHeading;
    }
    if (Heading < target) {
        TurnRight(std::fabs(Heading - target) * SteeringWeight);
    } else {
        TurnLeft(std::fabs(Heading - target) * SteeringWeight);
    }
}

}  // namespace boids
