#pragma once

#include <string>

#include <gtest/gtest.h>

namespace qvatest {

// Name generator for parameterised suites whose cases carry their own `Name`.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.Name);
    }
};

}  // namespace qvatest
