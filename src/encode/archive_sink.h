#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qva {

// Where the archive writer puts an archive: bytes appended in order, and bytes already written
// replaced in place. The header and the image table are written first and filled in at the end,
// once the images' offsets are known, so the images can be handed over one at a time.
class TArchiveSink {
public:
    virtual ~TArchiveSink() = default;
    // Appends all count bytes or throws StreamWriteError.
    virtual void Write(const void* data, std::size_t count) = 0;
    // Replaces the count bytes from `position`, all of which were written before; throws
    // StreamWriteError when the bytes cannot be replaced.
    virtual void Overwrite(std::uint64_t position, const void* data, std::size_t count) = 0;
};

// An archive in memory (tests, dry runs).
class TMemoryArchiveSink final : public TArchiveSink {
public:
    void Write(const void* data, std::size_t count) override;
    void Overwrite(std::uint64_t position, const void* data, std::size_t count) override;
    const std::vector<std::uint8_t>& Bytes() const { return Bytes_; }

private:
    std::vector<std::uint8_t> Bytes_;
};

}  // namespace qva
