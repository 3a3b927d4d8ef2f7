#include "platform/portablemath.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

namespace boids {
namespace {

// Distance in units in the last place between two doubles of the same sign region.
std::int64_t Ulps(double a, double b) {
    auto key = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = key(a) - key(b);
    return d < 0 ? -d : d;
}

// The C library's functions are within about half a unit of the true value; ours must stay
// within a few units of theirs over the arguments a flock produces.
TEST(PortableMath, AgreesWithTheCLibrary) {
    std::mt19937_64 generator(7);
    std::uniform_real_distribution<double> heading(-7.0, 7.0);
    std::uniform_real_distribution<double> drifted(-1e6, 1e6);
    std::uniform_real_distribution<double> ratio(-60.0, 60.0);
    std::int64_t worstSin = 0;
    std::int64_t worstCos = 0;
    std::int64_t worstArcTan = 0;
    for (int i = 0; i < 200000; ++i) {
        const double x = i % 2 == 0 ? heading(generator) : drifted(generator);
        worstSin = std::max(worstSin, Ulps(PortableSin(x), std::sin(x)));
        worstCos = std::max(worstCos, Ulps(PortableCos(x), std::cos(x)));
        const double t = ratio(generator) / (i % 3 == 0 ? 60.0 : 1.0);
        worstArcTan = std::max(worstArcTan, Ulps(PortableArcTan(t), std::atan(t)));
    }
    EXPECT_LE(worstSin, 3);
    EXPECT_LE(worstCos, 3);
    EXPECT_LE(worstArcTan, 4);
}

TEST(PortableMath, KnownValues) {
    constexpr double Pi = std::numbers::pi;
    EXPECT_EQ(PortableSin(0.0), 0.0);
    EXPECT_TRUE(std::signbit(PortableSin(-0.0)));
    EXPECT_EQ(PortableCos(0.0), 1.0);
    EXPECT_EQ(PortableArcTan(0.0), 0.0);
    EXPECT_DOUBLE_EQ(PortableArcTan(1.0), Pi / 4);
    EXPECT_DOUBLE_EQ(PortableArcTan(-1.0), -Pi / 4);
    EXPECT_DOUBLE_EQ(PortableArcTan(std::numeric_limits<double>::infinity()), Pi / 2);
    EXPECT_DOUBLE_EQ(PortableSin(Pi / 6), 0.5);
    EXPECT_DOUBLE_EQ(PortableCos(Pi / 3), 0.5);
    EXPECT_DOUBLE_EQ(PortableSin(-Pi / 2), -1.0);
    // pi/2 as a double lies just below the true value: its cosine is that gap, not 0.
    EXPECT_NEAR(PortableCos(Pi / 2), 6.123233995736766e-17, 1e-30);
    EXPECT_NEAR(PortableSin(Pi), 1.2246467991473532e-16, 1e-30);
    EXPECT_TRUE(std::isnan(PortableSin(std::numeric_limits<double>::infinity())));
    EXPECT_TRUE(std::isnan(PortableCos(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(PortableArcTan(std::numeric_limits<double>::quiet_NaN())));
    // Far beyond any heading a run reaches the answers stay in range.
    EXPECT_LE(std::fabs(PortableSin(1e300)), 1.0);
}

}  // namespace
}  // namespace boids
