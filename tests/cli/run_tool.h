#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/qvatool.h"

namespace qvatest {

struct RunResult {
    int Code = -1;
    std::string Out;
    std::string Err;
};

// qvatool run in this process, its output and messages caught.
inline RunResult RunTool(const std::vector<std::string>& args, bool terminal = false) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    const int code = qva::cli::RunQvatool(views, out, err, terminal);
    return {code, out.str(), err.str()};
}

}  // namespace qvatest
