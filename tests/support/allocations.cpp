#include "support/allocations.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// Every form of the global operator new and delete, on malloc (aligned_alloc) and free, so that
// they all agree on where the memory came from (AddressSanitizer checks that they match).
namespace {

constexpr std::size_t kLarge = std::size_t{1} << 20;
std::atomic<std::size_t> largestAllocation{std::numeric_limits<std::size_t>::max()};
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};

void* Allocate(std::size_t size, std::size_t alignment = 0) noexcept {
    if (size > largestAllocation.load(std::memory_order_relaxed)) return nullptr;
    if (size == 0) size = 1;
    // aligned_alloc takes a size that is a multiple of the alignment.
    void* memory = alignment == 0 ? std::malloc(size) : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    const std::size_t usable = memory != nullptr ? malloc_usable_size(memory) : 0;
    if (usable >= kLarge) {
        const std::size_t now = inUse.fetch_add(usable) + usable;
        std::size_t seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    return memory;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment = 0) {
    if (void* memory = Allocate(size, alignment)) return memory;
    throw std::bad_alloc();
}

std::size_t Bytes(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

void Free(void* memory) noexcept {
    if (memory == nullptr) return;
    const std::size_t size = malloc_usable_size(memory);
    if (size >= kLarge) inUse.fetch_sub(size);
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { Free(memory); }
void operator delete[](void* memory) noexcept { Free(memory); }
void operator delete(void* memory, std::size_t) noexcept { Free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { Free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { Free(memory); }
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateOrThrow(size, Bytes(alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateOrThrow(size, Bytes(alignment)); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, Bytes(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return Allocate(size, Bytes(alignment));
}
void operator delete(void* memory, std::align_val_t) noexcept { Free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { Free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { Free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { Free(memory); }
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept { Free(memory); }
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept { Free(memory); }

namespace qvatest {

AllocationLimit::AllocationLimit(std::size_t largest) { largestAllocation.store(largest); }
AllocationLimit::~AllocationLimit() { largestAllocation.store(std::numeric_limits<std::size_t>::max()); }

std::size_t LargeBytesInUse() { return inUse.load(); }
std::size_t LargeBytesPeak() { return peak.load(); }
void ResetLargePeak() { peak.store(inUse.load()); }

}  // namespace qvatest
