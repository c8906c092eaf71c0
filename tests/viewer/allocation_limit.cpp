#include "allocation_limit.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

// Every non-aligned form of the global operator new and delete, on malloc and free, so that
// they all agree on where the memory came from (AddressSanitizer checks that they match).
namespace {

std::atomic<std::size_t> largestAllocation{std::numeric_limits<std::size_t>::max()};

void* Allocate(std::size_t size) noexcept {
    if (size > largestAllocation.load(std::memory_order_relaxed)) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateOrThrow(std::size_t size) {
    if (void* memory = Allocate(size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace qvatest {

AllocationLimit::AllocationLimit(std::size_t largest) { largestAllocation.store(largest); }
AllocationLimit::~AllocationLimit() { largestAllocation.store(std::numeric_limits<std::size_t>::max()); }

}  // namespace qvatest
