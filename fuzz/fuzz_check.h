#pragma once

#include <cstdio>
#include <cstdlib>

// A property that failed is a finding like a crash: report it and abort, so that libFuzzer
// stores the input.
#define QVA_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
