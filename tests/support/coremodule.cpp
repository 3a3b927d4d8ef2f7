// A shared module built on the core, as a binding would be: it links the core's static
// libraries into a shared object, which needs them position-independent.

#include "engine/flockmeasures.h"
#include "engine/programflock.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

/// The polarisation of the program's flock of `boids` boids after `steps` steps.
extern "C" __attribute__((visibility("default"))) double boids_module_polarisation(int boids,
                                                                                   int steps) {
    using namespace boids;
    TProgramFlock flock;
    TBitmap bitmap(FlockWidth, FlockHeight);
    TCanvas canvas(bitmap);
    TNoMessages messages;
    const auto engine = flock.StartRun(boids, &canvas);
    engine->Application = &messages;
    for (int step = 0; step < steps; ++step) {
        engine->RunStep();
    }
    TFlockMeter meter;
    return meter.Measure(*engine).Polarisation.value_or(0.0);
}
