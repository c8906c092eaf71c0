/*
 * Prepares signal and memory handling, runs the tool on the arguments, and lets a caught stop
 * signal decide the exit status.
 */
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/qvatool.h"
#include "export/memory_budget.h"
#include "export/stop_signals.h"

int main(int argc, char** argv) {
    qva::CatchStopSignals();
    qva::ReturnFreedPicturesAtOnce();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const int code = qva::cli::RunQvatool(args, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
    const int signal = qva::CaughtStopSignal();
    // SIGINT, number 2, gives 130, as shells report it, whatever code the run returned.
    return signal != 0 ? 128 + signal : code;
}
