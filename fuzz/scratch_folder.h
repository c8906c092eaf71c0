#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "fuzz_check.h"

namespace qvafuzz {

// A folder of the process's own for the files a target writes, in memory where the system has
// a tmpfs at /dev/shm (the disk is not worn by millions of small files), removed with everything
// in it when the process ends, or by a later target when the process was killed.
class TScratchFolder {
public:
    TScratchFolder() {
        const std::string root = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : TemporaryRoot();
        RemoveFoldersOfEndedProcesses(root);
        std::string pattern = root + "/" + kPrefix + std::to_string(getpid()) + "-XXXXXX";
        QVA_FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        Path_ = pattern;
    }
    ~TScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path_, ignored);
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return Path_; }
    std::string operator/(const std::string& name) const { return Path_ + "/" + name; }

    // The names of the entries the folder holds now, hidden ones included.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path_)) names.insert(entry.path().filename().string());
        return names;
    }
    // Empties the folder for the next input.
    void Clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(Path_)) std::filesystem::remove_all(entry.path());
    }

private:
    static constexpr const char* kPrefix = "qva-fuzz-";

    // A target that found something ends by abort, without removing its folder: the next one
    // removes the folders of processes that have ended.
    static void RemoveFoldersOfEndedProcesses(const std::string& root) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(root, ignored)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with(kPrefix)) continue;
            const pid_t owner = std::atoi(name.c_str() + std::strlen(kPrefix));
            if (owner > 0 && kill(owner, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    static std::string TemporaryRoot() {
        const char* root = std::getenv("TMPDIR");
        return root != nullptr && *root != '\0' ? root : "/tmp";
    }

    std::string Path_;
};

}  // namespace qvafuzz
