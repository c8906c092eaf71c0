#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qva {
class TFrameTable;
class TQvaFile;
}

namespace qva::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFileFailure = 1;  // a file could not be read or written
inline constexpr int kExitUsage = 2;        // bad usage, or a file that is not an archive

// Ends qvatool with `Code` after printing what() on stderr, and a pointer to --help for
// mistakes in the command line.
class TCliError : public std::runtime_error {
public:
    TCliError(int code, const std::string& message, bool pointToHelp = false)
        : std::runtime_error(message), Code(code), PointToHelp(pointToHelp) {}
    int Code;
    bool PointToHelp;
};

inline TCliError UsageError(const std::string& message) { return TCliError(kExitUsage, message, true); }

// Opens the archive or ends the tool: unreadable files with 1, other files with 2.
void OpenArchive(TQvaFile& archive, const std::string& path);

// The frame table of `image` (an empty one outside the image table); a table that ran past the
// end of the file is a file that cannot be read (1).
std::shared_ptr<const TFrameTable> FrameTableOf(const TQvaFile& archive, const std::string& path, std::int32_t image);

// Flushes `out`, the standard output, and ends the tool with 1 when it did not take all that was
// written to it (a full disk), with the system's reason.
void FlushOutput(std::ostream& out);

// Runs `save`; a write the disk refused (StreamWriteError) is the output's failure, not the
// input's: it is named by `output`, as that reads when the write fails (the file under way of a
// run of files), and ends the tool with 1.
void NamingTheOutput(const std::string& output, const std::function<void()>& save);

// Runs a command and turns what it throws into the message on `err` and the exit code;
// `helpCommand` is what a usage mistake points to ("qvatool --help").
int RunReportingErrors(std::ostream& err, std::string_view helpCommand, const std::function<int()>& command);

// Opens each archive in turn and runs `work` on it; an archive that fails is reported as
// RunReportingErrors does and the next one is taken. Returns the largest exit code.
int ForEachArchive(std::span<const std::string> paths, std::ostream& err, std::string_view helpCommand,
                   const std::function<void(TQvaFile& archive, const std::string& path)>& work);

}  // namespace qva::cli
