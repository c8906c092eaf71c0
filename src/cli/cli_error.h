#pragma once

#include <stdexcept>
#include <string>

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

}  // namespace qva::cli
