/*
 * Replaces the program's global operator new and delete so that heap allocations can be counted
 * between Start and Stop. The plain forms of new go through Allocate and the aligned ones through
 * AllocateAligned. Both raise one shared counter while the counting flag is on, then take the
 * memory from the C allocator. The delete forms all end in free, which fits malloc and
 * aligned_alloc alike, and leave the counter alone.
 */
#include "allocationcounter.h"

#include <cstdlib>
#include <new>

namespace boids::bench {

namespace {

// The benchmarks run on one thread; plain variables are enough.
bool counting = false;
std::int64_t allocations = 0;

void* Allocate(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    // malloc may answer a request for 0 bytes with null, which would look like a failure here, so
    // one byte is asked for instead.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counting) {
        ++allocations;
    }
    const auto align = static_cast<std::size_t>(alignment);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become 163 / 64 * 64 = 128. Size 0 stays 0, so one whole alignment unit is requested
    // below.
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void TAllocationCounter::Start() noexcept {
    allocations = 0;
    counting = true;
}

std::int64_t TAllocationCounter::Stop() noexcept {
    counting = false;
    return allocations;
}

}  // namespace boids::bench

using boids::bench::Allocate;
using boids::bench::AllocateAligned;

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return AllocateAligned(size, alignment);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
