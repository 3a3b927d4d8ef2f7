/*
 * Hands callers one shared generator, built from the default seed on first use.
 */
#include "random.h"

namespace boids {

TRandom& ProgramRandom() noexcept {
    static TRandom generator;
    return generator;
}

}  // namespace boids
