#pragma once

#include <cstddef>

namespace qvatest {

// The bytes of large blocks (1 MiB and more: pictures, not the small working storage around
// them) that operator new has handed out and not yet taken back: now, and the most at once since
// the last ResetLargePeak. Works only in test programs that link large_allocations.cpp, which
// replaces the global operator new and delete.
std::size_t LargeBytesInUse();
std::size_t LargeBytesPeak();
void ResetLargePeak();

}  // namespace qvatest
