#include "agents/boid.h"

#include <cmath>
#include <numbers>

#include "agents/obstacle.h"
#include "agents/steering.h"

namespace boids {

namespace {

constexpr double pi = std::numbers::pi;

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
    Speed = Speed + MinReal(SpeedChange, Amount) + SpeedNoise(0.05);
    if (Speed > 1.0) {
        Speed = 1.0;
    }
    if (Color != clGreen) {
        Color = clBlue;
    }
}

void TBoid::DecreaseSpeed(double Amount) {
    Speed = Speed - MinReal(SpeedChange, Amount) + SpeedNoise(0.05);
    if (Speed < 0.5) {
        Speed = 0.5;
    }
    if (Color != clGreen) {
        Color = clRed;
    }
}

bool TBoid::PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                          TCanvas& Canvas) {
    Color = clWhite;
    CenterX = 0;
    CenterY = 0;
    AverageSpeed = 0;
    AverageHeading = 0;
    const TMovable* closest = nullptr;
    const int count = ClosestMovables.Count();
    if (count > 0) {
        closest = ClosestMovables[0];
        for (int i = 0; i < count; ++i) {
            const TMovable& n = *ClosestMovables[i];
            CenterX = CenterX + n.X;
            CenterY = CenterY + n.Y;
            AverageSpeed = AverageSpeed + n.Speed;
            AverageHeading = AverageHeading + n.Heading;
            if (n.DistanceSquared < closest->DistanceSquared) {
                closest = &n;
            }
        }
        CenterX = CenterX / count;
        CenterY = CenterY / count;
        AverageSpeed = AverageSpeed / count;
        AverageHeading = AverageHeading / count;
        AngleToClosest = DirectionAngle(closest->X - X, closest->Y - Y);
        AngleToCenter = DirectionAngle(CenterX - X, CenterY - Y);
        HeadingDifference = NormalizeAngle(std::fabs(closest->Heading - Heading));
        CenterDistanceSquared = (CenterX - X) * (CenterX - X) + (CenterY - Y) * (CenterY - Y);
    }
    SteeringWeight = 1.0;
    AvoidObstacle(Canvas, ClosestObstacle);
    if (closest != nullptr) {
        AvoidBoid(*closest);
        StayCentered();
    }
    return false;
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
    if (std::fabs(rel) >= pi / 2) {
        return;
    }
    if (lateral >= o.Radius) {
        return;
    }
    const double urgency = MaxReal(1 - d2 / o.AvoidRangeSquared, 1 - lateral / (o.Radius * 0.5));
    const double turn = urgency * (pi - std::fabs(rel));
    if (rel > 0) {
        TurnRight(turn);
    } else {
        TurnLeft(turn);
    }
    Color = clGreen;
    SteeringWeight = 0.1;
    if (urgency > 0.4) {
        DecreaseSpeed(urgency * 0.1);
    }
    if (urgency > 0.6) {
        SteeringWeight = 0;
    }
}

bool TBoid::AvoidBoid(const TMovable& Closest) {
    const double d2 = Closest.DistanceSquared;
    if (d2 >= TooClose * TooClose) {
        return false;
    }
    if (std::fabs(HeadingDifference) < 0.02) {
        HeadingDifference = 0.1;
    }
    if (HeadingDifference < 0.09 && d2 > TooCloseInner * TooCloseInner) {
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
    if (InRange(AngleToClosest, -pi / 2, 0) && InRange(HeadingDifference, 0, pi)) {
        DecreaseSpeed(std::fabs(Closest.Speed - Speed) + 0.09);
    }
    if (InRange(AngleToClosest, 0, pi / 2) && InRange(HeadingDifference, -pi, 0)) {
        DecreaseSpeed(std::fabs(Closest.Speed - Speed) + 0.09);
    }
    if (d2 < TooCloseInner * TooCloseInner) {
        SteeringWeight = SteeringWeight * 0.01;
    }
    return true;
}

void TBoid::StayCentered() {
    double target = 0;
    const double zone = OptimalDistance - StayInCenter;
    if (CenterDistanceSquared > zone * zone) {
        target = DirectionAngle(CenterX - X, CenterY - Y);
        const double gap = std::fabs(AverageSpeed - Speed) + 0.02;
        if (std::fabs(NormalizeAngle(Heading - AngleToCenter)) < pi / 2) {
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
