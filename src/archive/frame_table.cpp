#include "archive/frame_table.h"

#include <algorithm>

#include "archive/errors.h"
#include "archive/formats.h"

namespace qva {
namespace {

// Steps forward over `count` bytes. The walk never goes backwards: a negative count is damaged
// data, reported like data that runs past the end.
void SkipForward(TReadStream& stream, std::int64_t count) {
    if (count < 0) throw StreamReadError();
    stream.SeekRelative(count);
}

int TileCount(const TQvaFrameHeader& frame) { return frame.BlocksX * frame.BlocksY; }

std::int64_t PixelCount(const TQvaFrameHeader& frame) {
    return static_cast<std::int64_t>(frame.Width) * static_cast<std::int64_t>(frame.Height);
}

// True when the pixel count sizes one of the format's planes, so that a tile's header must be read.
bool HasPixelSizedPlane(const TFormatInfo& format) {
    return std::ranges::any_of(format.StoredPlanes(), [](const TPlane& plane) { return !plane.HasLengthWord(); });
}

// Steps over the planes of one tile, or of a whole frame, of `pixelCount` pixels. Consecutive
// planes that the pixel count sizes are stepped over at once.
void SkipPlanes(TReadStream& stream, const TFormatInfo& format, std::int64_t pixelCount) {
    std::int64_t pending = 0;
    for (const TPlane& plane : format.StoredPlanes()) {
        if (!plane.HasLengthWord()) {
            pending += plane.BytesPerPixel * pixelCount;
            continue;
        }
        if (pending != 0) SkipForward(stream, pending);
        pending = 0;
        SkipForward(stream, stream.ReadI32());
    }
    if (pending != 0) SkipForward(stream, pending);
}

// Steps over one frame's payload: the whole-frame planes, or each tile's header and planes.
void SkipPayload(TReadStream& stream, const TFormatInfo& format, const TQvaFrameHeader& frame) {
    if (!format.Tiled) {
        SkipPlanes(stream, format, PixelCount(frame));
        return;
    }
    const bool readTileSize = HasPixelSizedPlane(format);
    for (int tile = 0; tile < TileCount(frame); ++tile) {
        std::int64_t pixelCount = 0;
        if (readTileSize) {
            pixelCount = ReadRecord(stream, &ParseTileHeader).PixelCount();
        } else {
            SkipForward(stream, kTileHeaderSize);
        }
        SkipPlanes(stream, format, pixelCount);
    }
}

// The walk proper: fills the entries it reaches, counting the headers read, and throws
// StreamReadError where the data ends. A code that is not in the format table has no payload
// length, so the walk ends after frame 0's header. True when it stepped over every frame.
bool WalkFrames(TReadStream& stream, std::uint8_t code, std::vector<std::uint32_t>& frameOffsets,
                std::vector<TQvaFrameHeader>& frameHeaders, std::size_t& headersRead) {
    const TFormatInfo* format = FindFormat(code);
    for (std::size_t i = 0; i < frameHeaders.size(); ++i) {
        frameOffsets[i] = static_cast<std::uint32_t>(stream.Position());
        frameHeaders[i] = ReadRecord(stream, &ParseFrameHeader);
        headersRead = i + 1;
        if (format == nullptr) return false;
        SkipPayload(stream, *format, frameHeaders[i]);
    }
    return true;
}

template <typename T>
bool InRange(const std::vector<T>& entries, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

}  // namespace

TFrameTable::TFrameTable(std::uint32_t imageOffset, const TQvaImageHeader& imageHeader,
                         std::vector<std::uint32_t> frameOffsets, std::vector<TQvaFrameHeader> frameHeaders,
                         std::size_t headersRead, bool ranShort, std::optional<std::int64_t> end)
    : ImageOffset_(imageOffset),
      ImageHeader_(imageHeader),
      FrameOffsets_(std::move(frameOffsets)),
      FrameHeaders_(std::move(frameHeaders)),
      HeadersRead_(headersRead),
      RanShort_(ranShort),
      End_(end) {}

std::uint32_t TFrameTable::FrameOffset(std::int32_t index) const {
    return InRange(FrameOffsets_, index) ? FrameOffsets_[static_cast<std::size_t>(index)] : 0;
}

const TQvaFrameHeader* TFrameTable::FrameHeader(std::int32_t index) const {
    return InRange(FrameHeaders_, index) ? &FrameHeaders_[static_cast<std::size_t>(index)] : nullptr;
}

const TQvaFrameHeader* TFrameTable::KnownFrameHeader(std::int32_t index) const {
    if (RanShort_ && index >= 0 && static_cast<std::size_t>(index) >= HeadersRead_) return nullptr;
    return FrameHeader(index);
}

std::size_t TFrameTable::MemoryBytes() const {
    return sizeof(TFrameTable) + FrameOffsets_.capacity() * sizeof(std::uint32_t) +
           FrameHeaders_.capacity() * sizeof(TQvaFrameHeader);
}

const std::shared_ptr<const TFrameTable>& EmptyFrameTable() {
    static const std::shared_ptr<const TFrameTable> empty = std::make_shared<const TFrameTable>();
    return empty;
}

TFrameTable ReadFrameTable(TReadStream& stream, std::uint32_t imageOffset) {
    TQvaImageHeader imageHeader{};
    std::vector<std::uint32_t> frameOffsets;
    std::vector<TQvaFrameHeader> frameHeaders;
    std::size_t headersRead = 0;
    bool ranShort = false;
    std::optional<std::int64_t> end;
    try {
        stream.Seek(imageOffset);
        imageHeader = ReadRecord(stream, &ParseImageHeader);
        frameOffsets.assign(imageHeader.FrameCount, 0);
        frameHeaders.assign(imageHeader.FrameCount, TQvaFrameHeader{});
        if (WalkFrames(stream, imageHeader.Format, frameOffsets, frameHeaders, headersRead)) end = stream.Position();
    } catch (const StreamReadError&) {
        ranShort = true;
    }
    return TFrameTable(imageOffset, imageHeader, std::move(frameOffsets), std::move(frameHeaders), headersRead,
                       ranShort, end);
}

}  // namespace qva
