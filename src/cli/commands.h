#pragma once

#include <span>

#include "cli/command.h"

namespace qva::cli {

// Every qvatool command, in the order `qvatool --help` lists them.
std::span<const TCommand> AllCommands();

}  // namespace qva::cli
