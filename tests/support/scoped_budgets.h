#pragma once

#include <cstdint>

#include "archive/picture_budget.h"

namespace qvatest {

// Sets the process's picture and memory budgets for one scope and puts back what they were,
// also when a failed assertion ends the test early.
class ScopedBudgets {
public:
    ScopedBudgets(std::int64_t pixels, std::int64_t bytes)
        : Pixels_(qva::MaxPicturePixels()), Bytes_(qva::MaxMemoryBytes()) {
        qva::SetMaxPicturePixels(pixels);
        qva::SetMaxMemoryBytes(bytes);
    }
    ~ScopedBudgets() {
        qva::SetMaxPicturePixels(Pixels_);
        qva::SetMaxMemoryBytes(Bytes_);
    }
    ScopedBudgets(const ScopedBudgets&) = delete;
    ScopedBudgets& operator=(const ScopedBudgets&) = delete;

private:
    const std::int64_t Pixels_;
    const std::int64_t Bytes_;
};

}  // namespace qvatest
