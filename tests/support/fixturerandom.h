#pragma once

#include "platform/random.h"

namespace boids::test {

/// The generator of the test movables whose random speed and heading play no part in what
/// their tests check (the recording movables and obstacles, which are given their places).
inline TRandom& FixtureRandom() noexcept {
    static TRandom random;
    return random;
}

}  // namespace boids::test
