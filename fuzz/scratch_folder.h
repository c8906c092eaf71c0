#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "fuzz_check.h"

namespace qvafuzz {

// A folder of the process's own for the files a target writes, in memory where the system has
// a tmpfs at /dev/shm (the disk is not worn by millions of small files), removed with everything
// in it when the process ends.
class TScratchFolder {
public:
    TScratchFolder() {
        std::string pattern = (std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : TemporaryRoot()) + "/qva-fuzz-XXXXXX";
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
    static std::string TemporaryRoot() {
        const char* root = std::getenv("TMPDIR");
        return root != nullptr && *root != '\0' ? root : "/tmp";
    }

    std::string Path_;
};

}  // namespace qvafuzz
