#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/qvatool.h"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    return qva::cli::RunQvatool(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
