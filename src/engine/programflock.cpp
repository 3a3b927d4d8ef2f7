/*
 * Builds a run's engine, cursor boid and obstacles on one shared generator, so the order of calls
 * decides which random numbers each part gets.
 */
#include "engine/programflock.h"

#include "engine/trackbars.h"

namespace boids {

std::unique_ptr<TCursorBoid> TProgramFlock::NewCursorBoid() {
    return std::make_unique<TCursorBoid>(nullptr, m_random);
}

std::unique_ptr<TBoidEngine> TProgramFlock::NewEngine(std::int32_t count, TCanvas* canvas) {
    return std::make_unique<TBoidEngine>(count, canvas, m_random);
}

// The cursor boid is dropped at once, but making it first advances m_random, and the engine's
// draws follow from there.
std::unique_ptr<TBoidEngine> TProgramFlock::StartRun(std::int32_t count, TCanvas* canvas,
                                                     const TGivenSettings& settings) {
    (void)NewCursorBoid();
    auto engine = NewEngine(count, canvas);
    ApplyStartSettings(*engine, settings);
    return engine;
}

void ApplyStartSettings(TBoidEngine& engine, const TGivenSettings& settings) {
    ApplyStartTrackBars(engine);
    settings.ApplyTo(engine);
    // Copied last, so that the boids get the start values with the given settings already laid
    // over them.
    engine.CopySettingsToAllBoids();
}

std::unique_ptr<TObstacle> NewObstacle(TBoidEngine& engine, std::int32_t x, std::int32_t y,
                                       std::int32_t radius) {
    return std::make_unique<TObstacle>(x, y, radius, clYellow, engine.Canvas, engine.Random());
}

void Scatter(TBoidEngine& engine) {
    for (int i = 0; i < engine.MovableList.Count(); ++i) {
        engine.MovableList[i]->Heading = RandomHeading(engine.Random());
    }
}

}  // namespace boids
