#pragma once

#include <cstddef>

// What operator new hands out, watched and limited. Works only in test programs that link
// support/allocations.cpp, which replaces the global operator new and delete.
namespace qvatest {

// While one is alive, every operator new of more than `largest` bytes fails with std::bad_alloc,
// as on a machine without that much memory.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t largest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

// The bytes of large blocks (1 MiB and more: pictures, not the small working storage around
// them) that operator new has handed out and not yet taken back: now, and the most at once since
// the last ResetLargePeak.
std::size_t LargeBytesInUse();
std::size_t LargeBytesPeak();
void ResetLargePeak();

}  // namespace qvatest
