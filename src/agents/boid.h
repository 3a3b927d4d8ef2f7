#pragma once

#include "agents/movable.h"

namespace boids {

/// The flocking agent. In every step it looks at the neighbours and the nearest obstacle the
/// engine found and changes its own Heading and Speed by three rules, in this order:
/// AvoidObstacle, AvoidBoid, StayCentered. Its Color tells what it did in the step: white
/// (no speed change), blue (last change faster), red (last change slower), green (steered
/// away from an obstacle). The flock settings are the boid's own copies, written by the
/// boid engine.
class TBoid : public TMovable {
public:
    using TMovable::TMovable;

    bool PrepareToMove(const TList<TMovable>& ClosestMovables, TObstacle* ClosestObstacle,
                       TCanvas& Canvas) override;
    /// The same as PrepareToMove for a boid itself; false for a class derived from it.
    bool PrepareFromNeighbourhood(const TNeighbourhood& Neighbourhood, TObstacle* ClosestObstacle,
                                  TCanvas& Canvas) override;
    void TurnLeft(double Amount) override;
    void TurnRight(double Amount) override;
    void IncreaseSpeed(double Amount) override;
    void DecreaseSpeed(double Amount) override;

    void AvoidObstacle(TCanvas& Canvas, TObstacle* ClosestObstacle);
    bool AvoidBoid(const TMovable& Closest);
    /// With the closest neighbour's squared distance given, not read from it.
    bool AvoidBoid(const TMovable& Closest, double ClosestDistanceSquared);
    void StayCentered();
    /// Flees `Predator` while it is nearer than PredatorRange: turns away from it with the
    /// urgency rule of AvoidObstacle (as from an obstacle of a third of the range, but on
    /// every bearing, not only ahead) and speeds up by a tenth of the urgency.
    void AvoidPredator(const TMovable& Predator);
    /// The three rules, after the per-step values are set from the neighbourhood.
    void Steer(const TNeighbourhood& Neighbourhood, TObstacle* ClosestObstacle, TCanvas& Canvas);

    // Per step, set by PrepareToMove when there are neighbours.
    double HeadingDifference = 0.0;      // normalised |closest.Heading - Heading|
    double AngleToClosest = 0.0;         // direction to the closest neighbour, (-pi, pi]
    double CenterDistanceSquared = 0.0;  // pixels² to (CenterX, CenterY)
    double CenterX = 0.0;                // mean X of the neighbours
    double CenterY = 0.0;
    double AngleToCenter = 0.0;
    double AverageSpeed = 0.0;
    double AverageHeading = 0.0;  // plain mean of the headings, no wrapping
    // Flock settings.
    double SpeedChange = 0.0;      // largest change of Speed in one speed operation
    double SensorRange = 0.0;      // held only; the engine uses its own copy
    double OptimalDistance = 0.0;  // pixels
    double StayInCenter = 0.0;     // pixels, subtracted from OptimalDistance
    double TooClose = 0.0;         // pixels
    double TooCloseInner = 0.0;    // pixels
    double TurnRate = 0.0;         // largest change of Heading in one turn, radians
    // Per step: factor on the turns of AvoidBoid and StayCentered.
    double SteeringWeight = 0.0;
    // The pointer as a predator, written by the boid engine with the flock settings: the
    // cursor boid to flee (none: the design's steering) and how near it may come.
    const TMovable* Predator = nullptr;
    double PredatorRange = 0.0;  // pixels
};

}  // namespace boids
