#include "platform/portablemath.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace boids {

namespace {

#ifdef BOIDS_SYSTEM_MATH
constexpr bool SystemMath = true;  // the build option: the C library's functions instead
#else
constexpr bool SystemMath = false;
#endif

// pi/2 as the sum of four parts; the first three have 26 significant bits, so their
// products with a quadrant count below 2^27 are exact.
constexpr double PiOver2Part1 = 0x1.921fb58000000p+0;
constexpr double PiOver2Part2 = -0x1.dde9740000000p-27;
constexpr double PiOver2Part3 = 0x1.1a62630000000p-54;
constexpr double PiOver2Part4 = 0x1.8a2e03707344ap-81;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double TwoPi = 0x1.921fb54442d18p+2;
constexpr double MaxQuadrants = 0x1p27;

constexpr double PiOver2 = 0x1.921fb54442d18p+0;
constexpr double PiOver2Low = 6.123233995736766e-17;  // pi/2 - PiOver2
constexpr double PiOver6 = 0x1.0c152382d7366p-1;
constexpr double PiOver6Low = -5.360408832255455e-17;
constexpr double Sqrt3 = 0x1.bb67ae8584caap+0;
constexpr double TanPiOver12 = 0.2679491924311227;

// Taylor series on |r| <= pi/4, far enough that the first term left out is below 1e-26.
double SinKernel(double r) noexcept {
    if (r == 0) {
        return r;  // keeps the sign of a zero
    }
    const double z = r * r;
    // Horner from the highest term down, each coefficient (-1)^k / (2k + 1)!.
    static constexpr double C[] = {
        -1.0 / 6.0,
        1.0 / 120.0,
        -1.0 / 5040.0,
        1.0 / 362880.0,
        -1.0 / 39916800.0,
        1.0 / 6227020800.0,
        -1.0 / 1307674368000.0,
        1.0 / 355687428096000.0,
        -1.0 / 121645100408832000.0,
        1.0 / 51090942171709440000.0,
        -1.0 / 25852016738884976640000.0,
    };
    double q = C[10];
    for (int k = 9; k >= 0; --k) {
        q = q * z + C[k];
    }
    return r + r * z * q;
}

double CosKernel(double r) noexcept {
    const double z = r * r;
    static constexpr double C[] = {
        1.0 / 24.0,
        -1.0 / 720.0,
        1.0 / 40320.0,
        -1.0 / 3628800.0,
        1.0 / 479001600.0,
        -1.0 / 87178291200.0,
        1.0 / 20922789888000.0,
        -1.0 / 6402373705728000.0,
        1.0 / 2432902008176640000.0,
        -1.0 / 1124000727777607680000.0,
    };
    double q = C[9];
    for (int k = 8; k >= 0; --k) {
        q = q * z + C[k];
    }
    return (1.0 - 0.5 * z) + z * z * q;
}

// x = quadrant * pi/2 + r with |r| <= about pi/4.
double Reduce(double x, std::int64_t& quadrant) noexcept {
    double k = std::nearbyint(x * TwoOverPi);
    if (std::fabs(k) >= MaxQuadrants) {
        // Beyond the exact reduction: bring x into range first. fmod is exact, so this is
        // still the same on every machine, only less precise.
        x = std::fmod(x, TwoPi);
        k = std::nearbyint(x * TwoOverPi);
    }
    quadrant = static_cast<std::int64_t>(k);
    if (k == 0) {
        return x;  // already in range
    }
    double r = x - k * PiOver2Part1;
    r = r - k * PiOver2Part2;
    r = r - k * PiOver2Part3;
    r = r - k * PiOver2Part4;
    return r;
}

// Taylor series of the arctangent on |t| <= tan(pi/12), up to t^29: the first term left
// out is below 1e-18 of the result.
double ArcTanKernel(double t) noexcept {
    const double z = t * t;
    // Horner from the highest term down, each coefficient (-1)^k / (2k + 1).
    double q = 1.0 / 29.0;
    for (int k = 13; k >= 1; --k) {
        const double coefficient = 1.0 / (2 * k + 1);
        q = q * z + (k % 2 == 0 ? coefficient : -coefficient);
    }
    return t + t * z * q;
}

}  // namespace

double PortableSin(double x) noexcept {
    if constexpr (SystemMath) {
        return std::sin(x);
    }
    if (!std::isfinite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::int64_t quadrant = 0;
    const double r = Reduce(x, quadrant);
    switch (quadrant & 3) {
        case 0:
            return SinKernel(r);
        case 1:
            return CosKernel(r);
        case 2:
            return -SinKernel(r);
        default:
            return -CosKernel(r);
    }
}

double PortableCos(double x) noexcept {
    if constexpr (SystemMath) {
        return std::cos(x);
    }
    if (!std::isfinite(x)) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    std::int64_t quadrant = 0;
    const double r = Reduce(x, quadrant);
    switch (quadrant & 3) {
        case 0:
            return CosKernel(r);
        case 1:
            return -SinKernel(r);
        case 2:
            return -CosKernel(r);
        default:
            return SinKernel(r);
    }
}

double PortableArcTan(double x) noexcept {
    if constexpr (SystemMath) {
        return std::atan(x);
    }
    if (std::isnan(x)) {
        return x;
    }
    const bool negative = std::signbit(x);
    double a = std::fabs(x);
    double result = 0;
    bool inverted = false;
    if (a > 1.0) {
        a = 1.0 / a;  // atan(a) = pi/2 - atan(1/a)
        inverted = true;
    }
    if (a > TanPiOver12) {
        // atan(a) = pi/6 + atan((a sqrt3 - 1) / (a + sqrt3))
        const double t = (a * Sqrt3 - 1.0) / (a + Sqrt3);
        result = PiOver6 + (ArcTanKernel(t) + PiOver6Low);
    } else {
        result = ArcTanKernel(a);
    }
    if (inverted) {
        result = PiOver2 - (result - PiOver2Low);
    }
    return negative ? -result : result;
}

}  // namespace boids
