/*
 * Checks the flock run at three levels: the polarisation measured for headings set by hand, whole
 * runs by RunFlock, and the line FormatFlockSummary makes of an outcome. Runs with boids are
 * compared with each other and with bounds, not with stored polarisations. The meter and the
 * format are held to exact cases.
 */
#include "headless/flockrun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <regex>

#include "agents/movable.h"
#include "engine/flockmeasures.h"

namespace boids {
namespace {

// The summary's polarisation is the flock meter's, 0 without boids.
TEST(FlockRunTest, PolarisationIsTheLengthOfTheMeanHeadingVector) {
    TRandom random;
    struct {
        std::vector<double> Headings;
        // Headings 0 and pi/2 are the unit vectors (1, 0) and (0, 1); their mean (0.5, 0.5) has
        // length sqrt(0.5).
        double Expected;
    } const cases[] = {
        {{}, 0.0},
        {{1.0, 1.0, 1.0 + 2 * std::numbers::pi}, 1.0},
        {{0.0, std::numbers::pi}, 0.0},
        {{0.0, std::numbers::pi / 2}, std::sqrt(0.5)},
        {{0.0, 2 * std::numbers::pi / 3, 4 * std::numbers::pi / 3}, 0.0},
    };
    for (const auto& c : cases) {
        TObjectList<TMovable> movables;
        for (const double heading : c.Headings) {
            movables.Add(std::make_unique<TMovable>(nullptr, random));
            movables.Last()->Heading = heading;
        }
        TFlockMeter meter;
        // The measure is optional, and an absent one counts as 0. The tolerance is needed because
        // sin(pi) in doubles is not quite 0.
        EXPECT_NEAR(meter.Measure(movables, FlockWidth, FlockHeight, 0).Polarisation.value_or(0.0),
                    c.Expected, 1e-12)
            << c.Headings.size() << " boids";
    }
}

TEST(FlockRunTest, SameArgumentsGiveTheSameFlock) {
    const TFlockOutcome first = RunFlock(60, 50);
    const TFlockOutcome second = RunFlock(60, 50);
    EXPECT_EQ(first.Polarisation, second.Polarisation);
    EXPECT_EQ(first.Frame.Pixels(), second.Frame.Pixels());
    EXPECT_EQ(first.Frame.Width(), 528);
    EXPECT_EQ(first.Frame.Height(), 387);
    EXPECT_GT(first.Polarisation, 0.0);
    EXPECT_LE(first.Polarisation, 1.0);
    EXPECT_GT(first.MovesPerSecond, 0.0);
    // A different flock size is a different flock.
    EXPECT_NE(RunFlock(61, 50).Polarisation, first.Polarisation);
}

TEST(FlockRunTest, SummaryIsOneLineWithTheRateLast) {
    TFlockOutcome outcome;
    outcome.Steps = 200;
    outcome.Boids = 100;
    outcome.Polarisation = 0.1;
    outcome.MovesPerSecond = 123456.7;
    // Seventeen significant digits let the polarisation be read back as the same double, hence 0.1
    // with its tail; the rate is rounded to a whole number.
    EXPECT_EQ(FormatFlockSummary(outcome),
              "steps=200 boids=100 polarisation=0.10000000000000001 moves_per_second=123457");
}

TEST(FlockRunTest, AnEmptyFlockRunsAndIsNotPolarised) {
    const TFlockOutcome outcome = RunFlock(0, 5);
    EXPECT_EQ(outcome.Polarisation, 0.0);
    EXPECT_EQ(outcome.MovesPerSecond, 0.0);
}

}  // namespace
}  // namespace boids
