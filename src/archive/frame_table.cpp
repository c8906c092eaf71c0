#include "archive/frame_table.h"

#include "archive/errors.h"

namespace qva {
namespace {

constexpr std::size_t kTileHeaderSize = 2;

// Steps forward over `count` bytes. The walk never goes backwards: a negative count is damaged
// data, reported like data that runs past the end.
void SkipForward(TReadStream& stream, std::int64_t count) {
    if (count < 0) throw StreamReadError();
    stream.SeekRelative(count);
}

void SkipLengthPrefixedChunk(TReadStream& stream) { SkipForward(stream, stream.ReadI32()); }

int TileCount(const TQvaFrameHeader& frame) { return frame.BlocksX * frame.BlocksY; }

std::int64_t PixelCount(const TQvaFrameHeader& frame) {
    return static_cast<std::int64_t>(frame.Width) * static_cast<std::int64_t>(frame.Height);
}

// Steps over one frame's payload. False when the format's payload length cannot be determined.
bool SkipPayload(TReadStream& stream, std::uint8_t format, const TQvaFrameHeader& frame) {
    switch (format) {
        case fmtTiled4444:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                const std::int64_t tw = stream.ReadU8() + 1;
                const std::int64_t th = stream.ReadU8() + 1;
                SkipForward(stream, 2 * tw * th);
            }
            return true;
        case fmtRle565Alpha:
            SkipLengthPrefixedChunk(stream);
            SkipLengthPrefixedChunk(stream);
            return true;
        case fmtTiledRle4444:
        case fmtTiledRle4444Alt:
        case fmtTiledBlock:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                SkipForward(stream, kTileHeaderSize);
                SkipLengthPrefixedChunk(stream);
            }
            return true;
        case fmtRle565Key:
        case fmtChunk:
            SkipLengthPrefixedChunk(stream);
            return true;
        case fmtTiledBlockAlpha:
            for (int tile = 0; tile < TileCount(frame); ++tile) {
                SkipForward(stream, kTileHeaderSize);
                SkipLengthPrefixedChunk(stream);
                SkipLengthPrefixedChunk(stream);
            }
            return true;
        case fmtRaw565Alpha:
            SkipForward(stream, 4 * PixelCount(frame));
            return true;
        case fmtRaw565Key:
            SkipForward(stream, 2 * PixelCount(frame));
            return true;
        default:
            return false;
    }
}

// The walk proper: fills the entries it reaches, counting the headers read, and throws
// StreamReadError where the data ends.
void WalkFrames(TReadStream& stream, std::uint8_t format, std::vector<std::uint32_t>& frameOffsets,
                std::vector<TQvaFrameHeader>& frameHeaders, std::size_t& headersRead) {
    for (std::size_t i = 0; i < frameHeaders.size(); ++i) {
        frameOffsets[i] = static_cast<std::uint32_t>(stream.Position());
        frameHeaders[i] = ReadRecord(stream, &ParseFrameHeader);
        headersRead = i + 1;
        if (!SkipPayload(stream, format, frameHeaders[i])) return;
    }
}

template <typename T>
bool InRange(const std::vector<T>& entries, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < entries.size();
}

}  // namespace

TFrameTable::TFrameTable(std::uint32_t imageOffset, const TQvaImageHeader& imageHeader,
                         std::vector<std::uint32_t> frameOffsets, std::vector<TQvaFrameHeader> frameHeaders,
                         std::size_t headersRead, bool ranShort)
    : ImageOffset_(imageOffset),
      ImageHeader_(imageHeader),
      FrameOffsets_(std::move(frameOffsets)),
      FrameHeaders_(std::move(frameHeaders)),
      HeadersRead_(headersRead),
      RanShort_(ranShort) {}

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
    try {
        stream.Seek(imageOffset);
        imageHeader = ReadRecord(stream, &ParseImageHeader);
        frameOffsets.assign(imageHeader.FrameCount, 0);
        frameHeaders.assign(imageHeader.FrameCount, TQvaFrameHeader{});
        WalkFrames(stream, imageHeader.Format, frameOffsets, frameHeaders, headersRead);
    } catch (const StreamReadError&) {
        ranShort = true;
    }
    return TFrameTable(imageOffset, imageHeader, std::move(frameOffsets), std::move(frameHeaders), headersRead,
                       ranShort);
}

}  // namespace qva
