#pragma once

#include <cstdint>

namespace boids {

/// A pseudo-random generator (PCG32, XSH RR). Every engine draws from one of its own or from
/// one it is given (the window's, which its cursor boid shares), so two flocks in one
/// process run independently. It starts from a fixed seed unless told otherwise, so
/// identical user actions give identical flocks. The generator and the mapping to a range
/// are our own code, so the sequence is the same with every standard library and on every
/// machine.
class TRandom {
public:
    static constexpr std::uint64_t DefaultSeed = 0x853C49E6748FEA9BULL;

    explicit TRandom(std::uint64_t seed = DefaultSeed) noexcept { Reset(seed); }

    /// A uniform integer from 0 to n - 1; 0 for n <= 0.
    [[nodiscard]] std::int32_t Next(std::int32_t n) noexcept {
        const std::uint32_t raw = NextRaw();
        if (n <= 0) {
            return 0;
        }
        return static_cast<std::int32_t>((std::uint64_t{raw} * static_cast<std::uint32_t>(n)) >>
                                         32);
    }

    [[nodiscard]] std::uint32_t NextRaw() noexcept {
        const std::uint64_t old = m_state;
        m_state = old * 6364136223846793005ULL + Increment;
        const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
        const auto rot = static_cast<std::uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
    }

    void Reset(std::uint64_t seed = DefaultSeed) noexcept {
        m_state = 0;
        (void)NextRaw();
        m_state += seed;
        (void)NextRaw();
    }

private:
    static constexpr std::uint64_t Increment = 1442695040888963407ULL;
    std::uint64_t m_state = 0;
};

}  // namespace boids
