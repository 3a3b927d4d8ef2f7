/*
 * Creates and resizes a flock and hands the engine's settings to its boids. The engine's fields
 * are the master copy, and FlockSettings pairs each with the boid's own field through pointers to
 * members, so one loop copies them all. A new boid gets its copy as it joins the list; later
 * changes arrive only when the copy is run again, which UsePointer does itself.
 */
#include "engine/boidengine.h"

#include <limits>
#include <memory>
#include <typeinfo>

#include "engine/flocksettings.h"

namespace boids {

TBoidEngine::TBoidEngine(std::int32_t Count, TCanvas* canvas) : TMovableEngine(canvas) {
    KeepsTheSearchesOf(typeid(TBoidEngine));
    Populate(Count);
}

TBoidEngine::TBoidEngine(std::int32_t Count, TCanvas* canvas, TRandom& random)
    : TMovableEngine(canvas, random) {
    KeepsTheSearchesOf(typeid(TBoidEngine));
    Populate(Count);
}

void TBoidEngine::Populate(std::int32_t count) {
    // The settings are in place before the first boid is made.
    for (const TFlockSetting& setting : FlockSettings) {
        this->*setting.Engine = setting.Default;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        AddBoid();
    }
}

void TBoidEngine::AddBoid() {
    auto boid = std::make_unique<TBoid>(Canvas, Random());
    // Taken before the move into the list, which leaves `boid` empty; the settings are copied
    // through this reference afterwards.
    TBoid& added = *boid;
    added.Id = m_boidsCreated;
    // Past 2^31 - 1 boids made (never in a run; a window resized that often) ids repeat.
    m_boidsCreated =
        m_boidsCreated == std::numeric_limits<std::int32_t>::max() ? 0 : m_boidsCreated + 1;
    MovableList.Add(std::move(boid));
    CopySettingsToBoid(added);
}

void TBoidEngine::CopySettingsToBoid(TBoid& Boid) const noexcept {
    for (const TFlockSetting& setting : FlockSettings) {
        Boid.*setting.Boid = this->*setting.Engine;
    }
    // Any mode but pmPredator clears the field, so no boid goes on steering by a pointer set in an
    // earlier mode.
    Boid.Predator = PointerMode == TPointerMode::pmPredator ? Pointer : nullptr;
    Boid.PredatorRange = PredatorRange;
}

void TBoidEngine::UsePointer(TMovable* pointer, TPointerMode mode, double predatorRange) noexcept {
    Pointer = pointer;
    PointerMode = mode;
    PredatorRange = predatorRange;
    CopySettingsToAllBoids();
}

void TBoidEngine::CopySettingsToAllBoids() noexcept {
    for (int i = 0; i < MovableList.Count(); ++i) {
        // Only boids ever join the list; anything else is left alone.
        if (auto* boid = dynamic_cast<TBoid*>(MovableList[i])) {
            CopySettingsToBoid(*boid);
        }
    }
}

void TBoidEngine::AdjustMovableCount(std::int32_t NewCount) {
    const int c = MovableList.Count();
    if (NewCount > c) {
        for (std::int32_t i = 0; i < NewCount - c; ++i) {
            AddBoid();
        }
        return;
    }
    // The second test ends the loop at an empty list, so a negative NewCount never asks for place
    // -1. Going from 5 boids to 3 deletes places 4 and 3.
    while (MovableList.Count() > NewCount && MovableList.Count() > 0) {
        MovableList.Delete(MovableList.Count() - 1);
    }
}

}  // namespace boids
