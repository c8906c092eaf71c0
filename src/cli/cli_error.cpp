#include "cli/cli_error.h"

#include <algorithm>
#include <cerrno>

#include "archive/errors.h"
#include "archive/frame_table.h"
#include "archive/name_bytes.h"
#include "archive/qva_file.h"
#include "imagefile/sink.h"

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

std::shared_ptr<const TFrameTable> FrameTableOf(const TQvaFile& archive, const std::string& path, std::int32_t image) {
    std::shared_ptr<const TFrameTable> table = archive.FrameTable(image);
    // A null table means the index is out of range; callers get an empty table and need no null
    // check.
    if (table == nullptr) return EmptyFrameTable();
    if (table->RanShort()) {
        throw TCliError(kExitFileFailure, path + ": image " + std::to_string(image) + ": " + StreamReadError().what());
    }
    return table;
}

void FlushOutput(std::ostream& out) {
    // A write that failed on the way left its reason in errno; the listings stop right after it.
    if (out) {
        errno = 0;
        out.flush();
    }
    if (out) return;
    // Copied before the message is built, because string allocation may change errno.
    const int error = errno;
    throw TCliError(kExitFileFailure, "cannot write to the standard output" +
                                          (error != 0 ? ": " + SystemErrorText(error) : std::string()));
}

void NamingTheOutput(const std::string& output, const std::function<void()>& save) {
    try {
        save();
    } catch (const StreamWriteError& error) {
        throw TCliError(kExitFileFailure, output + ": " + error.what());
    }
}

int RunReportingErrors(std::ostream& err, std::string_view helpCommand, const std::function<int()>& command) {
    try {
        return command();
    } catch (const TCliError& error) {
        err << "qvatool: " << ShownName(error.what()) << '\n';
        if (error.PointToHelp) err << "Try '" << helpCommand << "'.\n";
        return error.Code;
    } catch (const std::exception& error) {
        err << "qvatool: " << ShownName(error.what()) << '\n';
        return kExitFileFailure;
    }
}

int ForEachArchive(std::span<const std::string> paths, std::ostream& err, std::string_view helpCommand,
                   const std::function<void(TQvaFile& archive, const std::string& path)>& work) {
    int code = kExitDone;
    for (const std::string& path : paths) {
        // Checked only between archives; the code reached so far is still returned.
        if (FileWritesInterrupted()) break;
        // Archives ending with 0, 2 and 1 give 2. Each gets a fresh TQvaFile, destroyed before the
        // next opens.
        code = std::max(code, RunReportingErrors(err, helpCommand, [&] {
                            TQvaFile archive;
                            OpenArchive(archive, path);
                            work(archive, path);
                            return kExitDone;
                        }));
    }
    return code;
}

}  // namespace qva::cli
