#include "imagefile/sink.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <set>
#include <string_view>
#include <utility>

#include "archive/errors.h"
#include "archive/picture_budget.h"

namespace qva {

namespace {

std::atomic<bool> WritesInterrupted{false};
std::atomic<std::int64_t> BytesWritten{0};

// Counts `count` more bytes against the output budget before they are written.
void CountAgainstOutputBudget(std::size_t count) {
    const auto bytes = static_cast<std::int64_t>(count);
    if (BytesWritten.fetch_add(bytes, std::memory_order_relaxed) + bytes > MaxOutputBytes()) {
        constexpr std::int64_t kMiB = std::int64_t{1} << 20;
        throw Error("The files written would pass the output budget of " + std::to_string(MaxOutputBytes() / kMiB) +
                    " MiB (--max-output)");
    }
}
static_assert(std::atomic<bool>::is_always_lock_free, "set from signal handlers");

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr std::string_view kTemporaryPrefix = ".qvatmp-";

// A name no other writer in this process uses; other processes differ by the pid, and a
// name left behind by an earlier process is skipped by O_EXCL.
std::string NextTemporaryName(const std::string& folder) {
    static std::atomic<std::uint64_t> counter{0};
    return folder + std::string(kTemporaryPrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

std::string ProcFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// An unnamed file is linked through /proc, so without /proc it cannot be given its name.
// Asked once per process.
bool ProcFdAvailable() {
    static const bool available = access("/proc/self/fd", F_OK) == 0;
    return available;
}

// The folder where O_TMPFILE was last refused (vfat, FUSE, CIFS): the saves that follow into
// it make named temporary files straight away instead of being refused once each.
class TUnnamedRefusals {
public:
    bool Refuses(const std::string& folder) {
        std::lock_guard lock(Mutex_);
        return Known_ && Folder_ == folder;
    }
    void Record(const std::string& folder) {
        std::lock_guard lock(Mutex_);
        Folder_ = folder;
        Known_ = true;
    }

private:
    std::mutex Mutex_;
    std::string Folder_;
    bool Known_ = false;
};

TUnnamedRefusals& UnnamedRefusals() {
    static TUnnamedRefusals refusals;
    return refusals;
}

void ThrowIfInterrupted() {
    if (FileWritesInterrupted()) throw InterruptedError();
}

// A file that replaces another keeps its permission bits. Only a regular file passes them on:
// a symbolic link under the name is replaced like any file, and its target is not looked at.
// File systems without permissions (vfat) may refuse the change; the file then keeps theirs.
void TakePermissionsOf(const std::string& path, int fd) {
    struct stat existing {};
    if (lstat(path.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return;
    (void)fchmod(fd, existing.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
}

// Refuses a name the file system cannot hold, which only the final rename would report: in a
// group that is after the files before it were put in place.
void CheckNameFits(const std::string& path) {
    const std::string folder = FolderOf(path);
    const long longestName = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    const bool nameTooLong = longestName > 0 && path.size() - folder.size() > static_cast<std::size_t>(longestName);
    if (nameTooLong || path.size() >= PATH_MAX) throw FileCreateError(path, SystemErrorText(ENAMETOOLONG));
}

// A temporary file nobody wrote for this long is not being written.
constexpr time_t kAbandonedAfterSeconds = 10 * 60;

// The process that made a temporary file ".qvatmp-PID-N", or 0 for any other name.
pid_t TemporaryFileOwner(std::string_view name) {
    if (!name.starts_with(kTemporaryPrefix)) return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return 0;
    if (name.find_first_not_of("0123456789") != dash || name.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    return error == std::errc() && end == name.data() + dash ? pid : 0;
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files that processes killed outright (SIGKILL, a power cut) left in a
// folder on the named path: those of processes that no longer exist, untouched for ten
// minutes. Each folder is looked at by the first save into it of each process.
void RemoveAbandonedTemporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> looked;
    {
        const std::lock_guard lock(mutex);
        if (!looked.insert(folder).second) return;
    }
    DIR* entries = opendir(folder.empty() ? "." : folder.c_str());
    if (entries == nullptr) return;
    const time_t now = time(nullptr);
    while (const dirent* entry = readdir(entries)) {
        const pid_t owner = TemporaryFileOwner(entry->d_name);
        struct stat status {};
        if (owner <= 0 || owner == getpid() || !ProcessIsGone(owner)) continue;
        if (fstatat(dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        if (now - status.st_mtime >= kAbandonedAfterSeconds) unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
}

}  // namespace

void InterruptFileWrites() noexcept { WritesInterrupted.store(true); }

bool FileWritesInterrupted() noexcept { return WritesInterrupted.load(std::memory_order_relaxed); }

bool SavingReplaces(const std::string& output, const std::string& input) {
    struct stat written {};
    struct stat read {};
    return !output.empty() && !input.empty() && lstat(output.c_str(), &written) == 0 && stat(input.c_str(), &read) == 0 &&
           read.st_dev == written.st_dev && read.st_ino == written.st_ino;
}

std::int64_t OutputBytesWritten() noexcept { return BytesWritten.load(std::memory_order_relaxed); }

void VectorSink::Write(const void* data, std::size_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    Bytes_.insert(Bytes_.end(), bytes, bytes + count);
}

void OstreamSink::Write(const void* data, std::size_t count) {
    if (FileWritesInterrupted()) throw InterruptedError();
    Out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(count));
    if (!Out_) throw StreamWriteError();
}

AtomicFileSink::AtomicFileSink(const std::string& path)
    : Path_(path), Buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kFileWriteBufferBytes)) {
    RemoveAbandonedTemporaries(FolderOf(Path_));
    if (!OpenUnnamed()) OpenNamed();
}

// A file without a directory entry (O_TMPFILE): creating it does not lock the folder, which
// parallel exports into one folder would otherwise wait for, and a save cut short leaves
// nothing behind. False where the file system refuses it or /proc is missing.
bool AtomicFileSink::OpenUnnamed() {
    const std::string folder = FolderOf(Path_);
    if (!ProcFdAvailable() || UnnamedRefusals().Refuses(folder)) return false;
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A missing folder or a full disk is reported by the named attempt that follows.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) UnnamedRefusals().Record(folder);
        return false;
    }
    Fd_ = fd;
    Unnamed_ = true;
    return true;
}

void AtomicFileSink::OpenNamed() {
    constexpr int kAttempts = 100;
    const std::string folder = FolderOf(Path_);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        TempPath_ = NextTemporaryName(folder);
        Fd_ = open(TempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (Fd_ >= 0) return;
        if (errno != EEXIST) break;
    }
    const int error = errno;
    TempPath_.clear();
    throw FileCreateError(Path_, SystemErrorText(error));
}

AtomicFileSink::~AtomicFileSink() {
    if (Fd_ >= 0) close(Fd_);
    if (!TempPath_.empty()) unlink(TempPath_.c_str());
}

void AtomicFileSink::Write(const void* data, std::size_t count) {
    if (Fd_ < 0) throw StreamWriteError();
    ThrowIfInterrupted();
    if (count == 0) return;  // an empty span's data may be null, which memcpy must not get
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (count > kFileWriteBufferBytes - Buffered_) Flush();
    if (count >= kFileWriteBufferBytes) {
        WriteThrough(bytes, count);
        return;
    }
    std::memcpy(Buffer_.get() + Buffered_, bytes, count);
    Buffered_ += count;
}

void AtomicFileSink::Overwrite(std::uint64_t position, const void* data, std::size_t count) {
    if (Fd_ < 0) throw StreamWriteError();
    ThrowIfInterrupted();
    Flush();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (count > 0) {
        const ssize_t written = pwrite(Fd_, bytes, count, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw StreamWriteError(errno);
        if (written == 0) throw StreamWriteError();
        bytes += written;
        position += static_cast<std::uint64_t>(written);
        count -= static_cast<std::size_t>(written);
    }
}

void AtomicFileSink::Flush() {
    const std::size_t count = Buffered_;
    Buffered_ = 0;
    WriteThrough(Buffer_.get(), count);
}

void AtomicFileSink::WriteThrough(const std::uint8_t* bytes, std::size_t count) {
    CountAgainstOutputBudget(count);
    while (count > 0) {
        const ssize_t written = write(Fd_, bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throw StreamWriteError(errno);
        if (written == 0) throw StreamWriteError();
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

void AtomicFileSink::Commit() {
    if (SetAside_) {
        if (rename(TempPath_.c_str(), Path_.c_str()) != 0) throw FileCreateError(Path_, SystemErrorText(errno));
        TempPath_.clear();
        return;
    }
    if (Fd_ < 0) throw StreamWriteError();
    ThrowIfInterrupted();
    Flush();
    if (Unnamed_) {
        CommitUnnamed();
    } else {
        CommitNamed();
    }
}

void AtomicFileSink::SetAside() {
    if (Fd_ < 0) throw StreamWriteError();
    ThrowIfInterrupted();
    Flush();
    struct stat existing {};
    if (lstat(Path_.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
        throw FileCreateError(Path_, SystemErrorText(EISDIR));
    }
    CheckNameFits(Path_);
    TakePermissionsOf(Path_, Fd_);
    if (Unnamed_) LinkUnderTemporaryName();
    // A failed close can report a write the file system did not take after all.
    if (close(std::exchange(Fd_, -1)) != 0) throw StreamWriteError(errno);
    Buffer_.reset();  // nothing more is written: Write and Overwrite refuse a closed file
    SetAside_ = true;
}

// Links the file under its name when the name is free. When it is taken, takes the old file's
// permission bits, links the file under a temporary name and renames that over the old one,
// which replaces it in one step.
void AtomicFileSink::CommitUnnamed() {
    const std::string self = ProcFdPath(Fd_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, Path_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        CloseInPlace();
        return;
    }
    if (errno != EEXIST) throw FileCreateError(Path_, SystemErrorText(errno));
    TakePermissionsOf(Path_, Fd_);
    LinkUnderTemporaryName();
    ReplaceWithNamed();
}

// Gives the unnamed file a temporary name beside `path`.
void AtomicFileSink::LinkUnderTemporaryName() {
    const std::string self = ProcFdPath(Fd_);
    const std::string folder = FolderOf(Path_);
    constexpr int kAttempts = 100;
    for (int attempt = 0; attempt < kAttempts && TempPath_.empty(); ++attempt) {
        const std::string name = NextTemporaryName(folder);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            TempPath_ = name;
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (TempPath_.empty()) throw FileCreateError(Path_, SystemErrorText(errno));
}

// Renames the temporary file to its name when the name is free; otherwise, or where the file
// system or the kernel cannot rename without replacing (EINVAL, ENOSYS), takes the old file's
// permission bits and renames over it.
void AtomicFileSink::CommitNamed() {
    if (renameat2(AT_FDCWD, TempPath_.c_str(), AT_FDCWD, Path_.c_str(), RENAME_NOREPLACE) == 0) {
        TempPath_.clear();
        CloseInPlace();
        return;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) throw FileCreateError(Path_, SystemErrorText(errno));
    TakePermissionsOf(Path_, Fd_);
    ReplaceWithNamed();
}

// After the file took a free name: a failed close can report a write the file system did not
// take after all, and then the file goes again.
void AtomicFileSink::CloseInPlace() {
    if (close(std::exchange(Fd_, -1)) != 0) {
        const int error = errno;
        unlink(Path_.c_str());
        throw StreamWriteError(error);
    }
}

void AtomicFileSink::ReplaceWithNamed() {
    // Closed first: a failed close leaves the old file in place.
    if (close(std::exchange(Fd_, -1)) != 0) throw StreamWriteError(errno);
    if (rename(TempPath_.c_str(), Path_.c_str()) != 0) throw FileCreateError(Path_, SystemErrorText(errno));
    TempPath_.clear();
}

AtomicFileSink& TAtomicFileGroup::Add(const std::string& path) {
    auto file = std::make_unique<AtomicFileSink>(path);
    const std::lock_guard lock(FilesMutex_);
    Files_.push_back(std::move(file));
    return *Files_.back();
}

void TAtomicFileGroup::Keep(std::unique_ptr<AtomicFileSink> file) {
    file->SetAside();
    const std::lock_guard lock(FilesMutex_);
    Files_.push_back(std::move(file));
}

void TAtomicFileGroup::Write(const std::string& path, const std::function<void(OutputSink&)>& write) {
    AtomicFileSink& file = Add(path);
    write(file);
    file.SetAside();
}

void TAtomicFileGroup::Commit() {
    for (const auto& file : Files_) {
        if (!file->IsSetAside()) file->SetAside();
    }
    // Once the renames begin they all run, so that an interrupt cannot leave half the group.
    ThrowIfInterrupted();
    for (const auto& file : Files_) file->Commit();
    Files_.clear();
}

}  // namespace qva
