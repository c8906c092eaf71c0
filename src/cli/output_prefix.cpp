#include "cli/output_prefix.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "cli/cli_error.h"
#include "imagefile/sink.h"

namespace qva::cli {

namespace {

std::string ArchiveStem(const std::string& archivePath) { return std::filesystem::path(archivePath).stem().string(); }

}  // namespace

bool NamesFolder(std::string_view prefix) { return !prefix.empty() && prefix.back() == '/'; }

std::string OutputPrefix(const std::string& prefix, const std::string& archivePath) {
    if (!NamesFolder(prefix)) return prefix;
    std::error_code error;
    std::filesystem::create_directories(prefix, error);
    // A folder that already exists is not an error, so repeated calls with one prefix are fine.
    if (error) throw TCliError(kExitFileFailure, "Cannot create folder \"" + prefix + "\". " + error.message());
    return prefix + ArchiveStem(archivePath);
}

void CheckOutputsApart(std::span<const std::string> archives, std::string_view prefix) {
    if (archives.size() < 2) return;
    if (!NamesFolder(prefix)) {
        throw UsageError("several archives need a folder to write into, such as out/, not \"" + std::string(prefix) + "\"");
    }
    std::set<std::string> stems;
    for (const std::string& archive : archives) {
        // Folders are ignored here: "a/walk.qva" and "b/walk.qva" both give "walk", so the second
        // insert fails.
        if (!stems.insert(ArchiveStem(archive)).second) {
            throw UsageError("two archives are named \"" + ArchiveStem(archive) + "\": their files would meet in " +
                             std::string(prefix));
        }
    }
}

void CheckOutputIsNoInput(const std::string& output, std::span<const std::string> inputs) {
    for (const std::string& input : inputs) {
        if (SavingReplaces(output, input)) {
            throw UsageError("the output \"" + output + "\" is the input \"" + input + "\"; it would be replaced");
        }
    }
}

}  // namespace qva::cli
