#include "export/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace {

// The workers follow the CPUs the process may use, as `taskset -c 0` limits them.
TEST(UsableCpuCount, FollowsTheAffinityMask) {
    unsigned pinned = 0;
    std::thread([&pinned] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = qva::UsableCpuCount();
    }).join();
    EXPECT_EQ(pinned, 1u);
    EXPECT_GE(qva::UsableCpuCount(), 1u);
    EXPECT_LE(qva::UsableCpuCount(), std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace
