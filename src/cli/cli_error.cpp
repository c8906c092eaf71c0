#include "cli/cli_error.h"

#include "archive/errors.h"
#include "archive/qva_file.h"

namespace qva::cli {

void OpenArchive(TQvaFile& archive, const std::string& path) {
    bool opened = false;
    try {
        opened = archive.Open(path);
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, path + ": " + error.what());
    }
    if (!opened) throw TCliError(kExitUsage, path + ": not a QVA archive");
}

int RunReportingErrors(std::ostream& err, std::string_view helpCommand, const std::function<int()>& command) {
    try {
        return command();
    } catch (const TCliError& error) {
        err << "qvatool: " << error.what() << '\n';
        if (error.PointToHelp) err << "Try '" << helpCommand << "'.\n";
        return error.Code;
    } catch (const std::exception& error) {
        err << "qvatool: " << error.what() << '\n';
        return kExitFileFailure;
    }
}

}  // namespace qva::cli
