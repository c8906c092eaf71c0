/*
 * Runs one invocation from arguments to exit code. Parsing yields either a command to run or an
 * exit code to keep, and the output is flushed in both cases.
 */
#include "cli/qvatool.h"

#include <algorithm>
#include <string>

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"

namespace qva::cli {

int RunQvatool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const TParsedCommandLine parsed = ParseCommandLine(AllCommands(), args, out, err);
    int code = parsed.ExitCode;
    std::string helpCommand = "qvatool --help";
    if (parsed.Command) {
        const TRunContext context{out, err, errIsTerminal, "qvatool " + parsed.CommandName + " --help"};
        helpCommand = context.HelpCommand;
        code = RunReportingErrors(err, helpCommand, [&] { return parsed.Command->Run(context); });
    }
    // Results, help texts included, that the standard output did not take are a failure.
    return std::max(code, RunReportingErrors(err, helpCommand, [&] {
                        // Flushing comes after the command, even a failed one; the larger code
                        // wins, so a successful flush cannot hide an earlier failure.
                        FlushOutput(out);
                        return kExitDone;
                    }));
}

}  // namespace qva::cli
