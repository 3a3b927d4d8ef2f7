#include "engine/programflock.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/flockmeasures.h"
#include "platform/bitmap.h"
#include "support/scriptedapplication.h"

namespace boids {
namespace {

// One run of the program's flock on a bitmap of its own, stepped one step at a time.
struct TRun {
    TRun(std::uint64_t seed, int boids, int width, int height)
        : Flock(seed),
          Bitmap(width, height),
          Canvas(Bitmap),
          Engine(Flock.StartRun(boids, &Canvas)) {
        Engine->Application = &App;
    }

    void Step(int step) {
        if (step == 3) {
            // A click's obstacle and the turmoil draw from this flock's generator alone.
            Engine->ObstacleList.Add(NewObstacle(*Engine, 40, 50));
        }
        if (step == 5) {
            Scatter(*Engine);
        }
        Engine->RunStep();
    }

    // Every bit the steps wrote: the movables, the picture and where the generator stands.
    [[nodiscard]] std::vector<std::uint64_t> Bits() const {
        std::vector<std::uint64_t> bits;
        for (int i = 0; i < Engine->MovableList.Count(); ++i) {
            const TMovable& m = *Engine->MovableList[i];
            for (const double d : {m.X, m.Y, m.Speed, m.Heading, m.DistanceSquared}) {
                bits.push_back(std::bit_cast<std::uint64_t>(d));
            }
            bits.push_back(m.Color);
        }
        for (const TColor pixel : Bitmap.Pixels()) {
            bits.push_back(pixel);
        }
        TRandom next = Engine->Random();
        bits.push_back(next.NextRaw());
        return bits;
    }

    TProgramFlock Flock;
    TBitmap Bitmap;
    TCanvas Canvas;
    test::TScriptedApplication App;
    std::unique_ptr<TBoidEngine> Engine;
};

constexpr int Steps = 12;

TEST(ProgramFlockTest, TwoFlocksSteppedInTurnGiveTheSameBitsAsEachAlone) {
    std::vector<std::uint64_t> alone[2];
    {
        TRun a(TRandom::DefaultSeed, 150, FlockWidth, FlockHeight);
        for (int step = 0; step < Steps; ++step) {
            a.Step(step);
        }
        alone[0] = a.Bits();
    }
    {
        TRun b(7, 90, 300, 200);
        for (int step = 0; step < Steps; ++step) {
            b.Step(step);
        }
        alone[1] = b.Bits();
    }
    // Made one after the other, stepped in turn: each draws from its own generator only.
    TRun a(TRandom::DefaultSeed, 150, FlockWidth, FlockHeight);
    TRun b(7, 90, 300, 200);
    for (int step = 0; step < Steps; ++step) {
        a.Step(step);
        b.Step(step);
    }
    EXPECT_EQ(a.Bits(), alone[0]);
    EXPECT_EQ(b.Bits(), alone[1]);
    EXPECT_NE(alone[0], alone[1]);
}

TEST(ProgramFlockTest, StartRunDrawsTheCursorBoidFirstThenTheFlockWithTheStartSettings) {
    TBitmap bitmap(FlockWidth, FlockHeight);
    TCanvas canvas(bitmap);
    TGivenSettings settings;
    settings.At("TurnRate") = 0.2;
    settings.At("TooClose") = 30;  // TooCloseInner stays the track bars' 17
    TProgramFlock flock;
    const auto engine = flock.StartRun(3, &canvas, settings);

    // The same draws by hand: the cursor boid's speed and heading, then each boid's four.
    TRandom same;
    (void)same.Next(50);
    (void)same.Next(627);
    ASSERT_EQ(engine->MovableList.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const auto& boid = static_cast<const TBoid&>(*engine->MovableList[i]);
        EXPECT_EQ(boid.Speed, same.Next(50) * 0.01 + 0.5);
        EXPECT_EQ(boid.Heading, RandomHeading(same));
        EXPECT_EQ(boid.X, same.Next(FlockWidth));
        EXPECT_EQ(boid.Y, same.Next(FlockHeight));
        EXPECT_EQ(boid.MaxSpeed, 6.0);  // the track bars' start value, not the engine's 5
        EXPECT_EQ(boid.TurnRate, 0.2);
        EXPECT_EQ(boid.TooClose, 30.0);
        EXPECT_EQ(boid.TooCloseInner, 17.0);
    }
    EXPECT_EQ(flock.Random().NextRaw(), same.NextRaw()) << "nothing else drawn";
    EXPECT_EQ(&engine->Random(), &flock.Random());
}

TEST(ProgramFlockTest, ASharedModuleLinksTheCoreAndFliesTheSameFlock) {
    void* module = ::dlopen(BOIDS_CORE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << ::dlerror();
    using TPolarisation = double (*)(int, int);
    const auto polarisation =
        reinterpret_cast<TPolarisation>(::dlsym(module, "boids_module_polarisation"));
    ASSERT_NE(polarisation, nullptr) << ::dlerror();

    TRun here(TRandom::DefaultSeed, 80, FlockWidth, FlockHeight);
    for (int step = 0; step < 20; ++step) {
        here.Engine->RunStep();
    }
    TFlockMeter meter;
    EXPECT_EQ(polarisation(80, 20), meter.Measure(*here.Engine).Polarisation.value_or(0.0));
    ::dlclose(module);
}

}  // namespace
}  // namespace boids
