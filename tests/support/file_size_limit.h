#pragma once

#include <sys/resource.h>

#include <csignal>

namespace qvatest {

// A file-size limit makes the disk refuse bytes the way a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Saved_);
        Previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = Saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Saved_);
        std::signal(SIGXFSZ, Previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit Saved_{};
    void (*Previous_)(int) = SIG_DFL;
};

}  // namespace qvatest
