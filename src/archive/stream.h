#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace qva {

// Read-only random-access byte source. Positions may be set past the end;
// the next read then fails with StreamReadError. One stream is one cursor: it is not for use
// from several threads at once, but NewReader gives each thread a cursor of its own.
class TReadStream {
public:
    virtual ~TReadStream() = default;
    // An independent cursor over the same bytes (the same open file, never reopened by path),
    // with its own position and buffer, starting at 0. The bytes stay open while any cursor
    // over them lives.
    virtual std::unique_ptr<TReadStream> NewReader() const = 0;
    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    virtual void Seek(std::int64_t position) = 0;                 // absolute, from the start
    void SeekRelative(std::int64_t delta) { Seek(Position() + delta); }
    // Reads exactly count bytes or throws StreamReadError (position then unspecified).
    virtual void ReadExact(void* buffer, std::size_t count) = 0;

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32();
    // Bytes left after the current position (0 when positioned outside the stream).
    std::int64_t Remaining() const;
};

// Reads one on-disk record of Size bytes and parses it.
template <typename Record, std::size_t Size>
Record ReadRecord(TReadStream& stream, Record (*parse)(std::span<const std::uint8_t, Size>)) {
    std::array<std::uint8_t, Size> bytes{};
    stream.ReadExact(bytes.data(), bytes.size());
    return parse(bytes);
}

// An archive file opened read-only (O_CLOEXEC). Throws FileOpenError when it cannot be opened.
std::unique_ptr<TReadStream> OpenFileStream(const std::string& path);

// A stream over bytes held in memory (tests and fuzz targets).
std::unique_ptr<TReadStream> MakeMemoryStream(std::vector<std::uint8_t> bytes);

}  // namespace qva
