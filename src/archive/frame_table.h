#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive/records.h"
#include "archive/stream.h"

namespace qva {

// The frame table of one image, read once and never changed: the image header and, per frame,
// the offset of its header in the file and the header itself. Entries that the walk did not
// reach are zero. Several image-table entries naming one offset share one table, so it knows
// the offset it was read from, not an image index.
class TFrameTable {
public:
    // The table of an empty image-table slot: no frames, format 0.
    TFrameTable() = default;
    TFrameTable(std::uint32_t imageOffset, const TQvaImageHeader& imageHeader, std::vector<std::uint32_t> frameOffsets,
                std::vector<TQvaFrameHeader> frameHeaders, std::size_t headersRead, bool ranShort,
                std::optional<std::int64_t> end = std::nullopt);

    std::uint32_t ImageOffset() const { return ImageOffset_; }
    const TQvaImageHeader& ImageHeader() const { return ImageHeader_; }
    std::uint8_t Format() const { return ImageHeader_.Format; }
    // The stored count, also when the walk stopped early.
    std::uint16_t FrameCount() const { return ImageHeader_.FrameCount; }
    // 0 for an index outside the table.
    std::uint32_t FrameOffset(std::int32_t index) const;
    // nullptr for an index outside the table; valid as long as the table.
    const TQvaFrameHeader* FrameHeader(std::int32_t index) const;
    // The same, except that in a table whose walk ran short a frame the walk did not read the
    // header of is unknown (nullptr) rather than all zero.
    const TQvaFrameHeader* KnownFrameHeader(std::int32_t index) const;
    // True when the walk ran past the end of the file (or met a backward length).
    bool RanShort() const { return RanShort_; }
    // Where the walk stepped to after the last frame's payload: the end of the image's bytes.
    // Nothing when the walk could not step over every frame (it ran short, or the format code has
    // no payload length). The end may lie past the end of the file: the walk only seeks there.
    std::optional<std::int64_t> End() const { return End_; }

    // Bytes the table holds, for the cache's budget.
    std::size_t MemoryBytes() const;

private:
    std::uint32_t ImageOffset_ = 0;
    TQvaImageHeader ImageHeader_{};
    std::vector<std::uint32_t> FrameOffsets_;
    std::vector<TQvaFrameHeader> FrameHeaders_;
    std::size_t HeadersRead_ = 0;
    bool RanShort_ = false;
    std::optional<std::int64_t> End_;
};

// The one table of an empty slot, shared.
const std::shared_ptr<const TFrameTable>& EmptyFrameTable();

// Reads the image header at imageOffset and walks its frames, recording each frame's offset and
// header and stepping over its payload by the format's length rule. A walk that runs past the
// end of the stream gives a table with RanShort set; an unsupported format code stops the walk
// after frame 0. Moves the stream's position.
TFrameTable ReadFrameTable(TReadStream& stream, std::uint32_t imageOffset);

}  // namespace qva
