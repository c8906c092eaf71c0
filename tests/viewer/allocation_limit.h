#pragma once

#include <cstddef>

namespace qvatest {

// While one is alive, every operator new of more than `largest` bytes fails with std::bad_alloc,
// as on a machine without that much memory. It works only in test programs that link
// allocation_limit.cpp, which replaces the global operator new and delete.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t largest);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace qvatest
