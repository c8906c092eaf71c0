#include "imagefile/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "archive/errors.h"

namespace qva {

namespace {

// Image writers write a row at a time; gathering rows saves a system call for each.
constexpr std::size_t kWriteBufferSize = 64 * 1024;

std::string SystemErrorText(int error) {
    char buffer[256];
    // The GNU strerror_r returns the text, which need not be in the buffer.
    return strerror_r(error, buffer, sizeof buffer);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A name no other writer in this process uses; other processes differ by the pid, and a
// name left behind by an earlier process is skipped by O_EXCL.
std::string NextTemporaryName(const std::string& folder) {
    static std::atomic<std::uint64_t> counter{0};
    return folder + ".qvatmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

void VectorSink::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    Bytes_.insert(Bytes_.end(), bytes, bytes + count);
}

AtomicFileSink::AtomicFileSink(const std::string& path)
    : Path_(path), Buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kWriteBufferSize)) {
    constexpr int kAttempts = 100;
    const std::string folder = FolderOf(path);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        TempPath_ = NextTemporaryName(folder);
        Fd_ = open(TempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd_ >= 0) return;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    TempPath_.clear();
    throw FileCreateError(path, SystemErrorText(error));
}

AtomicFileSink::~AtomicFileSink() {
    if (Fd_ >= 0) close(Fd_);
    if (!TempPath_.empty()) unlink(TempPath_.c_str());
}

void AtomicFileSink::Write(const void* data, std::size_t count) {
    if (Fd_ < 0) throw StreamWriteError();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (count > kWriteBufferSize - Buffered_) Flush();
    if (count >= kWriteBufferSize) {
        WriteThrough(bytes, count);
        return;
    }
    std::memcpy(Buffer_.get() + Buffered_, bytes, count);
    Buffered_ += count;
}

void AtomicFileSink::Flush() {
    const std::size_t count = Buffered_;
    Buffered_ = 0;
    WriteThrough(Buffer_.get(), count);
}

void AtomicFileSink::WriteThrough(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(Fd_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw StreamWriteError();
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void AtomicFileSink::Commit() {
    if (Fd_ < 0) throw StreamWriteError();
    Flush();
    const int closed = close(Fd_);
    Fd_ = -1;
    // A failed close can report a write the file system did not take after all.
    if (closed != 0) throw StreamWriteError();
    if (rename(TempPath_.c_str(), Path_.c_str()) != 0) throw FileCreateError(Path_, SystemErrorText(errno));
    TempPath_.clear();
}

}  // namespace qva
