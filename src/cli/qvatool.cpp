#include "cli/qvatool.h"

#include <algorithm>
#include <set>
#include <string>

#include "archive/name_bytes.h"

#include "cli/cli_error.h"
#include "cli/command_line.h"
#include "cli/commands.h"

namespace qva::cli {

namespace {

// A terminal shows text, and a name that is not UTF-8 would come out garbled: the messages show
// such names with their bytes escaped, and this says so once for each.
void WarnOfNamesNotUtf8(std::span<const std::string_view> args, std::ostream& err) {
    std::set<std::string_view> warned;
    for (const std::string_view argument : args) {
        if (IsUtf8(argument) || !warned.insert(argument).second) continue;
        err << "qvatool: warning: \"" << EscapedName(argument)
            << "\" is not UTF-8; messages show it with its bytes escaped, as here\n";
    }
}

}  // namespace

int RunQvatool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    const TParsedCommandLine parsed = ParseCommandLine(AllCommands(), args, out, err);
    int code = parsed.ExitCode;
    std::string helpCommand = "qvatool --help";
    if (parsed.Command) {
        WarnOfNamesNotUtf8(args, err);
        const TRunContext context{out, err, errIsTerminal, "qvatool " + parsed.CommandName + " --help"};
        helpCommand = context.HelpCommand;
        code = RunReportingErrors(err, helpCommand, [&] { return parsed.Command->Run(context); });
    }
    // Results, help texts included, that the standard output did not take are a failure.
    return std::max(code, RunReportingErrors(err, helpCommand, [&] {
                        FlushOutput(out);
                        return kExitDone;
                    }));
}

}  // namespace qva::cli
