#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "encode/archive_sink.h"

namespace qva {

// Where the image writers put their bytes: a file, or memory in tests.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes all count bytes or throws StreamWriteError.
    virtual void Write(const void* data, std::size_t count) = 0;
};

class VectorSink : public OutputSink {
public:
    void Write(const void* data, std::size_t count) override;
    const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<std::uint8_t> Bytes_;
};

// Into a standard stream, such as a listing into standard output; a stream that fails (a closed
// pipe) throws StreamWriteError and an interrupt (InterruptFileWrites) InterruptedError, so that
// a long listing stops there.
class OstreamSink : public OutputSink {
public:
    explicit OstreamSink(std::ostream& out) : Out_(out) {}
    void Write(const void* data, std::size_t count) override;

private:
    std::ostream& Out_;
};

// Once called, every AtomicFileSink's next Write, Overwrite or Commit throws InterruptedError, so the saves
// under way end without their files and remove their temporary ones; files already committed
// stay. Only sets a flag: safe to call from a signal handler. There is no way back.
void InterruptFileWrites() noexcept;
bool FileWritesInterrupted() noexcept;

// Whether saving `output` would replace the file `input` names: the name `output` as it stands
// (a symbolic link under it is replaced itself, its target untouched) is the same file, device
// and inode, as `input`. False where either cannot be looked up: a new file replaces nothing.
bool SavingReplaces(const std::string& output, const std::string& input);

// The bytes every AtomicFileSink of the process has counted against the output budget so far,
// so that a caller running many exports in one process can give each a budget of its own.
std::int64_t OutputBytesWritten() noexcept;

// What an AtomicFileSink gathers small writes in: image writers write a row at a time, and
// gathering rows saves a system call for each.
inline constexpr std::size_t kFileWriteBufferBytes = 64 * 1024;

// Writes to a temporary file beside `path`; Commit() puts it in place of `path` in one step.
// Every byte written counts against the process's output budget (MaxOutputBytes): a write that
// would pass it throws Error, and so does every write after it.
// Destroyed without Commit() (a write failed, an error was thrown) it removes the temporary
// file, so a failed save neither leaves a partial file nor touches the file it would replace.
// Where the file system can, the temporary file has no name until Commit() links it.
// A file that replaces a regular file takes its permission bits; a symbolic link under `path`
// is replaced itself, its target untouched.
// Throws FileCreateError("Cannot create file ...") when the temporary file cannot be made.
// Small writes are gathered in memory, so a write the disk refuses may be reported by a later
// Write or by Commit; either way as StreamWriteError with the system's reason, before anything
// is renamed. An archive writer may also replace bytes already written (Overwrite).
class AtomicFileSink : public OutputSink, public TArchiveSink {
public:
    explicit AtomicFileSink(const std::string& path);
    ~AtomicFileSink() override;
    AtomicFileSink(const AtomicFileSink&) = delete;
    AtomicFileSink& operator=(const AtomicFileSink&) = delete;

    void Write(const void* data, std::size_t count) override;
    void Overwrite(std::uint64_t position, const void* data, std::size_t count) override;
    // Puts the file in place of `path`. After SetAside, only renames it there (an interrupt
    // no longer stops it).
    void Commit();
    // Ends the file without putting it in place: it is closed under a temporary name beside
    // `path`, and its write buffer freed, so that many files can wait for Commit without holding
    // a descriptor or a buffer each. Refuses
    // (FileCreateError) a `path` that a folder holds, which no rename could replace, and a name
    // longer than the file system takes.
    void SetAside();
    bool IsSetAside() const { return SetAside_; }

private:
    bool OpenUnnamed();
    void LinkUnderTemporaryName();
    void OpenNamed();
    void CommitUnnamed();
    void CommitNamed();
    void CloseInPlace();
    void ReplaceWithNamed();
    void WriteThrough(const std::uint8_t* bytes, std::size_t count);
    void Flush();

    std::string Path_;
    std::string TempPath_;  // the temporary file's name while it has one
    int Fd_ = -1;
    bool Unnamed_ = false;
    std::unique_ptr<std::uint8_t[]> Buffer_;  // not zeroed: only what was written is read
    std::size_t Buffered_ = 0;
    bool SetAside_ = false;
};

// Files that are replaced together or not at all, such as a sprite sheet and its JSON: each is
// written in full and set aside first, and only once every one of them is, Commit puts them in
// place one after another. A write that fails, a full disk, an interrupt, a name that a folder
// holds or one too long before then leaves every earlier file as it was, and no temporary file behind.
class TAtomicFileGroup {
public:
    // A new file of the group, to be written through the sink returned and set aside when done
    // (what is not set aside by Commit is set aside then).
    AtomicFileSink& Add(const std::string& path);
    // Writes a whole file of the group through `write` and sets it aside.
    void Write(const std::string& path, const std::function<void(OutputSink&)>& write);
    // Takes a file written in full elsewhere, sets it aside and keeps it for Commit; a file
    // whose writing failed never joins the group. Safe to call from several threads at once.
    void Keep(std::unique_ptr<AtomicFileSink> file);
    // Puts every file in place, in the order they were added.
    void Commit();

private:
    std::mutex FilesMutex_;
    std::vector<std::unique_ptr<AtomicFileSink>> Files_;
};

}  // namespace qva
