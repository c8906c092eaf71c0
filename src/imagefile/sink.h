#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Once called, every AtomicFileSink's next Write, Overwrite or Commit throws InterruptedError, so the saves
// under way end without their files and remove their temporary ones; files already committed
// stay. Only sets a flag: safe to call from a signal handler. There is no way back.
void InterruptFileWrites() noexcept;
bool FileWritesInterrupted() noexcept;

// Writes to a temporary file beside `path`; Commit() puts it in place of `path` in one step.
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
    void Commit();

private:
    bool OpenUnnamed();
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
};

}  // namespace qva
