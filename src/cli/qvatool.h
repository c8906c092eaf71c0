#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace qva::cli {

// The whole tool: parses the arguments after the program name, runs the command and returns
// the exit code. Results go to `out`, messages and the progress bar to `err`.
int RunQvatool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace qva::cli
