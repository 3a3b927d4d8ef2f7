#pragma once

namespace boids {

// Sine, cosine and arctangent built from the basic operations alone (+, -, *, / and
// rounding to an integer), which IEEE arithmetic gives the same bits on every machine. The C
// library's versions pick code by the processor at run time (with or without fused
// multiply-add) and then differ in rare last bits, which a simulation of many steps turns
// into a different flock. Accuracy: within about one unit in the last place for arguments up
// to 2^27; larger arguments are still answered the same way everywhere, less precisely.
//
// Built with the option BOIDS_SYSTEM_MATH (off by default), the three return the C library's
// sin, cos and atan instead, so that runs can be compared bit for bit with other programs
// that use them; results then depend on the processor again.

[[nodiscard]] double PortableSin(double x) noexcept;
[[nodiscard]] double PortableCos(double x) noexcept;
[[nodiscard]] double PortableArcTan(double x) noexcept;

}  // namespace boids
