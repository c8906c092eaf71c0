#include "archive/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "archive/byte_order.h"
#include "archive/errors.h"

namespace qva {
namespace {

// True when [position, position + count) lies inside a stream of `size` bytes.
bool FitsInside(std::int64_t position, std::size_t count, std::int64_t size) {
    return position >= 0 && position <= size && count <= static_cast<std::uint64_t>(size - position);
}

// An open file descriptor, closed with the last cursor that reads through it. Positioned reads
// (pread) move no shared offset, so cursors on several threads may share it.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int fd) : Fd_(fd) {}
    ~TFileDescriptor() { ::close(Fd_); }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;
    int Get() const { return Fd_; }

private:
    int Fd_;
};

class FileStream final : public TReadStream {
public:
    FileStream(std::shared_ptr<const TFileDescriptor> fd, std::int64_t size) : Fd_(std::move(fd)), Size_(size) {}

    std::unique_ptr<TReadStream> NewReader() const override { return std::make_unique<FileStream>(Fd_, Size_); }
    std::int64_t Size() const override { return Size_; }
    std::int64_t Position() const override { return Position_; }
    void Seek(std::int64_t position) override { Position_ = position; }

    void ReadExact(void* buffer, std::size_t count) override {
        if (!FitsInside(Position_, count, Size_)) throw StreamReadError();
        if (count == 0) return;
        auto* out = static_cast<std::uint8_t*>(buffer);
        if (count > Buffer_.size()) {
            ReadAt(Position_, out, count);
        } else {
            if (!Buffered(Position_, count)) FillBufferAt(Position_);
            if (!Buffered(Position_, count)) throw StreamReadError();
            std::memcpy(out, Buffer_.data() + (Position_ - BufferStart_), count);
        }
        Position_ += static_cast<std::int64_t>(count);
    }

private:
    bool Buffered(std::int64_t position, std::size_t count) const {
        return position >= BufferStart_ &&
               position - BufferStart_ + static_cast<std::int64_t>(count) <= static_cast<std::int64_t>(BufferLength_);
    }

    // The file may have shrunk since it was opened: the buffer then holds what is left, and
    // only a read of bytes that are gone fails.
    void FillBufferAt(std::int64_t position) {
        const auto length = static_cast<std::size_t>(std::min<std::int64_t>(Buffer_.size(), Size_ - position));
        BufferLength_ = 0;
        BufferStart_ = position;
        BufferLength_ = ReadUpTo(position, Buffer_.data(), length);
    }

    void ReadAt(std::int64_t position, std::uint8_t* out, std::size_t count) const {
        if (ReadUpTo(position, out, count) != count) throw StreamReadError();
    }

    // Reads count bytes, or fewer where the file ends; returns how many.
    std::size_t ReadUpTo(std::int64_t position, std::uint8_t* out, std::size_t count) const {
        std::size_t done = 0;
        while (done < count) {
            const ssize_t got = ::pread(Fd_->Get(), out + done, count - done, static_cast<off_t>(position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw StreamReadError(errno);
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
            position += got;
        }
        return done;
    }

    std::shared_ptr<const TFileDescriptor> Fd_;
    std::int64_t Size_;
    std::int64_t Position_ = 0;
    // The frame-table walk makes many small forward reads; they are served from here. On a
    // cache line, as the kernel copies into such buffers faster (see the renderers' buffers).
    alignas(64) std::array<std::uint8_t, 4096> Buffer_{};
    std::int64_t BufferStart_ = 0;
    std::size_t BufferLength_ = 0;
};

class MemoryStream final : public TReadStream {
public:
    explicit MemoryStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes) : Bytes_(std::move(bytes)) {}

    std::unique_ptr<TReadStream> NewReader() const override { return std::make_unique<MemoryStream>(Bytes_); }
    std::int64_t Size() const override { return static_cast<std::int64_t>(Bytes_->size()); }
    std::int64_t Position() const override { return Position_; }
    void Seek(std::int64_t position) override { Position_ = position; }

    void ReadExact(void* buffer, std::size_t count) override {
        if (!FitsInside(Position_, count, Size())) throw StreamReadError();
        if (count > 0) std::memcpy(buffer, Bytes_->data() + Position_, count);
        Position_ += static_cast<std::int64_t>(count);
    }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> Bytes_;
    std::int64_t Position_ = 0;
};

}  // namespace

std::uint8_t TReadStream::ReadU8() {
    std::uint8_t byte = 0;
    ReadExact(&byte, 1);
    return byte;
}

std::uint16_t TReadStream::ReadU16() {
    std::array<std::uint8_t, 2> b{};
    ReadExact(b.data(), b.size());
    return LoadU16(b.data());
}

std::uint32_t TReadStream::ReadU32() {
    std::array<std::uint8_t, 4> b{};
    ReadExact(b.data(), b.size());
    return LoadU32(b.data());
}

std::int32_t TReadStream::ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

std::int64_t TReadStream::Remaining() const {
    const std::int64_t position = Position();
    return position < 0 || position >= Size() ? 0 : Size() - position;
}

std::unique_ptr<TReadStream> OpenFileStream(const std::string& path) {
    // Non-blocking, because opening a FIFO for reading waits for a writer (and some devices wait
    // too); only a regular file is kept, and for it the flag is cleared again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileOpenError(path, SystemErrorText(errno));
    std::shared_ptr<const TFileDescriptor> descriptor;
    try {
        descriptor = std::make_shared<const TFileDescriptor>(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw FileOpenError(path, SystemErrorText(errno));
    if (S_ISDIR(info.st_mode)) throw FileOpenError(path, SystemErrorText(EISDIR));
    if (!S_ISREG(info.st_mode)) throw FileOpenError(path, "Not a regular file");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) throw FileOpenError(path, SystemErrorText(errno));
    return std::make_unique<FileStream>(std::move(descriptor), static_cast<std::int64_t>(info.st_size));
}

std::unique_ptr<TReadStream> MakeMemoryStream(std::vector<std::uint8_t> bytes) {
    return std::make_unique<MemoryStream>(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
}

}  // namespace qva
