#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qva {

// Read-only random-access byte source. Positions may be set past the end;
// the next read then fails with StreamReadError.
class TReadStream {
public:
    virtual ~TReadStream() = default;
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

// An archive file opened read-only (O_CLOEXEC). Throws FileOpenError when it cannot be opened.
std::unique_ptr<TReadStream> OpenFileStream(const std::string& path);

// A stream over bytes held in memory (tests and fuzz targets).
std::unique_ptr<TReadStream> MakeMemoryStream(std::vector<std::uint8_t> bytes);

}  // namespace qva
