#pragma once

#include <cstdint>

namespace boids::bench {

/// Counts the heap allocations made through operator new while counting is on. The
/// benchmark program replaces the global operator new and delete to do so.
class TAllocationCounter {
public:
    static void Start() noexcept;
    /// Stops counting and gives the number of allocations since Start.
    static std::int64_t Stop() noexcept;
};

}  // namespace boids::bench
