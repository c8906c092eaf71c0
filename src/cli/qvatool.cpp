#include "cli/qvatool.h"

#include "cli/command_line.h"
#include "cli/commands.h"

namespace qva::cli {

int RunQvatool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const TParsedCommandLine parsed = ParseCommandLine(AllCommands(), args, out, err);
    if (!parsed.Command) return parsed.ExitCode;
    const TRunContext context{out, err, errIsTerminal, "qvatool " + parsed.CommandName + " --help"};
    return RunReportingErrors(err, context.HelpCommand, [&] { return parsed.Command->Run(context); });
}

}  // namespace qva::cli
