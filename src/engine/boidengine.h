#pragma once

#include <cstdint>

#include "agents/boid.h"
#include "engine/movableengine.h"

namespace boids {

/// The engine the program runs: holds the whole set of flock settings, creates the flock,
/// hands the settings to every boid and grows or shrinks the flock on request. Boids steer
/// by their own copies of the settings; a changed setting reaches them through
/// CopySettingsToAllBoids.
class TBoidEngine : public TMovableEngine {
public:
    /// Sets every flock setting to its default, then creates Count boids (none for 0 or
    /// less) at random places on Canvas, each with those settings.
    TBoidEngine(std::int32_t Count, TCanvas* Canvas);
    /// The same, drawing from `random`, which must outlive the engine.
    TBoidEngine(std::int32_t Count, TCanvas* Canvas, TRandom& random);

    void CopySettingsToBoid(TBoid& Boid) const noexcept;
    void CopySettingsToAllBoids() noexcept;
    /// Appends new boids or frees boids from the end of the list until it holds NewCount
    /// (0 for a negative count). Each new boid's Id is the number of boids made before it,
    /// freed ones included.
    void AdjustMovableCount(std::int32_t NewCount);
    /// The pointer as a boid: sets Pointer, PointerMode and PredatorRange and copies them,
    /// with the settings, into every boid (a predator reaches the boids only so). `Pointer`
    /// must outlive the engine or be replaced first.
    void UsePointer(TMovable* pointer, TPointerMode mode, double predatorRange) noexcept;

    // The flock settings this class adds to the movable engine's; their defaults, meanings
    // and units are in the table of flock settings (engine/flocksettings.h), from which the
    // constructor sets all of them.
    double LineLength = 0.0;
    double OptimalDistance = 0.0;
    double StayInCenter = 0.0;
    double TooClose = 0.0;
    double TooCloseInner = 0.0;
    double TurnRate = 0.0;

private:
    void Populate(std::int32_t count);
    void AddBoid();

    std::int32_t m_boidsCreated = 0;  // the Id of the next boid
};

}  // namespace boids
