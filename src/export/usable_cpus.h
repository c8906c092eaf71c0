#pragma once

namespace qva {

// The CPUs this thread may run on (its affinity mask, as `taskset` sets it); at least 1. Both
// programs run that many workers.
unsigned UsableCpuCount();

}  // namespace qva
