#pragma once

#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/cli_error.h"
#include "cli/command.h"

namespace qva::cli {

// What reading a command line came to: a command to run, or the exit code of a line that was
// dealt with in reading (help, the version, a usage mistake), its texts written already.
struct TParsedCommandLine {
    std::unique_ptr<TCommandRun> Command;
    // The command named; empty when there is none.
    std::string CommandName;
    int ExitCode = kExitDone;

    // The request of the command read, when it is a TRequest; nullptr otherwise.
    template <class TRequest>
    const TRequest* RequestOf() const {
        const auto* run = dynamic_cast<const TRequestRun<TRequest>*>(Command.get());
        return run != nullptr ? &run->Request : nullptr;
    }
};

// Reads `args`, the words after the program name, as one of `commands` and its options. Help
// and the version go to `out`, usage mistakes to `err` with a pointer to the help that fits.
TParsedCommandLine ParseCommandLine(std::span<const TCommand> commands, std::span<const std::string_view> args,
                                    std::ostream& out, std::ostream& err);

// "qvatool <version>".
std::string VersionText();

}  // namespace qva::cli
