#pragma once

namespace qva::cli {

// The CPUs this thread may run on (its affinity mask, as `taskset` sets it); at least 1.
unsigned UsableCpuCount();

}  // namespace qva::cli
