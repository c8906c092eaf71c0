#include "decode/frame_payload.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "archive/errors.h"
#include "decode/primitives.h"

namespace qva {
namespace {

constexpr int kTilePitch = 256;

std::optional<TAreaPixels> PixelsOfFormat(std::uint8_t format) {
    switch (format) {
        case fmtTiled4444:
        case fmtTiledRle4444:
        case fmtTiledRle4444Alt:
        case fmtTiledBlock:
            return TAreaPixels::Argb4444;
        case fmtTiledBlockAlpha:
            return TAreaPixels::Argb4444Alpha8;
        case fmtRle565Alpha:
        case fmtRaw565Alpha:
            return TAreaPixels::Rgb565Alpha8;
        case fmtRle565Key:
        case fmtRaw565Key:
            return TAreaPixels::Rgb565Keyed;
        default:
            return std::nullopt;
    }
}

bool IsTiled(std::uint8_t format) {
    return format == fmtTiled4444 || format == fmtTiledRle4444 || format == fmtTiledRle4444Alt ||
           format == fmtTiledBlock || format == fmtTiledBlockAlpha;
}

bool HasAlphaPlane(TAreaPixels pixels) {
    return pixels == TAreaPixels::Argb4444Alpha8 || pixels == TAreaPixels::Rgb565Alpha8;
}

// A buffer that grows to the largest size asked of it and is not cleared when it grows: every
// use fills what it asks for (by a read, or by zeroing before a decoder runs).
template <typename T>
class TScratch {
public:
    std::span<T> Take(std::size_t count) {
        if (count > Capacity_) {
            try {
                Data_ = std::make_unique_for_overwrite<T[]>(count);
            } catch (const std::bad_alloc&) {
                throw OutOfMemoryError();
            }
            Capacity_ = count;
        }
        return std::span<T>(Data_.get(), count);
    }

private:
    std::unique_ptr<T[]> Data_;
    std::size_t Capacity_ = 0;
};

// The stream and the three buffers of one frame: the stored chunk, the colour words and the
// alpha bytes. They are reused from tile to tile and released when the frame is done.
class TPayloadReader {
public:
    explicit TPayloadReader(TReadStream& stream) : Stream_(stream) {}

    std::uint8_t ReadU8() { return Stream_.ReadU8(); }

    // Reads a length word and the chunk it announces; false when the stream holds less.
    bool ReadStoredChunk() { return ReadChunk(Stream_.ReadU32()); }
    std::span<const std::uint8_t> Chunk() const { return Chunk_; }

    // Buffers for a decoder to fill: zeroed, so that what no run or block reaches is 0.
    std::span<std::uint16_t> ZeroedColours(std::size_t count) {
        Colours_ = ColourBuffer_.Take(count);
        std::ranges::fill(Colours_, std::uint16_t{0});
        return Colours_;
    }
    std::span<std::uint8_t> ZeroedAlpha(std::size_t count) {
        Alpha_ = AlphaBuffer_.Take(count);
        std::ranges::fill(Alpha_, std::uint8_t{0});
        return Alpha_;
    }

    // Planes stored as they are; false when the stream holds less.
    bool ReadRawColours(std::size_t count) {
        if (!HoldsBytes(2 * static_cast<std::uint64_t>(count))) return false;
        Colours_ = ColourBuffer_.Take(count);
        Stream_.ReadExact(Colours_.data(), Colours_.size_bytes());
        return true;
    }
    bool ReadRawAlpha(std::size_t count) {
        if (!HoldsBytes(count)) return false;
        Alpha_ = AlphaBuffer_.Take(count);
        Stream_.ReadExact(Alpha_.data(), Alpha_.size());
        return true;
    }

    std::span<const std::uint16_t> Colours() const { return Colours_; }
    std::span<const std::uint8_t> Alpha() const { return Alpha_; }

private:
    bool HoldsBytes(std::uint64_t length) const {
        return length <= static_cast<std::uint64_t>(Stream_.Remaining());
    }

    bool ReadChunk(std::uint32_t length) {
        if (!HoldsBytes(length)) return false;
        Chunk_ = ChunkBuffer_.Take(length);
        Stream_.ReadExact(Chunk_.data(), Chunk_.size());
        return true;
    }

    TReadStream& Stream_;
    TScratch<std::uint8_t> ChunkBuffer_;
    TScratch<std::uint16_t> ColourBuffer_;
    TScratch<std::uint8_t> AlphaBuffer_;
    std::span<std::uint8_t> Chunk_;
    std::span<std::uint16_t> Colours_;
    std::span<std::uint8_t> Alpha_;
};

// One tile's colour words (and alpha bytes) into the reader's buffers.
bool ReadTile(TPayloadReader& reader, std::uint8_t format, int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (format == fmtTiled4444) return reader.ReadRawColours(pixels);
    if (!reader.ReadStoredChunk()) return false;
    if (format == fmtTiledRle4444 || format == fmtTiledRle4444Alt) {
        RleDecode16(reader.Chunk(), reader.ZeroedColours(pixels));
        return true;
    }
    DecodeBlocks4x4(reader.Chunk(), reader.ZeroedColours(pixels), width, height);
    if (format == fmtTiledBlock) return true;
    if (!reader.ReadStoredChunk()) return false;
    RleDecode8Pairs(reader.Chunk(), reader.ZeroedAlpha(pixels));
    return true;
}

// The whole-frame colour plane (and alpha plane) into the reader's buffers.
bool ReadPlanes(TPayloadReader& reader, std::uint8_t format, std::size_t pixels) {
    switch (format) {
        case fmtRle565Alpha:
            if (!reader.ReadStoredChunk()) return false;
            RleDecode16(reader.Chunk(), reader.ZeroedColours(pixels));
            if (!reader.ReadStoredChunk()) return false;
            RleDecode8(reader.Chunk(), reader.ZeroedAlpha(pixels));
            return true;
        case fmtRle565Key:
            if (!reader.ReadStoredChunk()) return false;
            RleDecode16(reader.Chunk(), reader.ZeroedColours(pixels));
            return true;
        case fmtRaw565Alpha:
            return reader.ReadRawColours(pixels) && reader.ReadRawAlpha(pixels);
        default:  // fmtRaw565Key
            return reader.ReadRawColours(pixels);
    }
}

// Hands the part of a width x height area at (left, top) that lies inside the frame to `draw`.
void HandOver(const TAreaDrawer& draw, TAreaPixels pixels, const TPayloadReader& reader, int left, int top,
              int width, int height, const TQvaFrameHeader& header) {
    const int visibleWidth = std::min(width, header.Width - left);
    const int visibleHeight = std::min(height, header.Height - top);
    if (visibleWidth <= 0 || visibleHeight <= 0) return;
    draw(TDecodedArea{
        .Pixels = pixels,
        .Left = left,
        .Top = top,
        .Width = visibleWidth,
        .Height = visibleHeight,
        .RowLength = static_cast<std::size_t>(width),
        .Colours = reader.Colours(),
        .Alpha = HasAlphaPlane(pixels) ? reader.Alpha() : std::span<const std::uint8_t>{},
    });
}

bool DecodeTiles(TPayloadReader& reader, std::uint8_t format, TAreaPixels pixels, const TQvaFrameHeader& header,
                 const TAreaDrawer& draw) {
    for (int ty = 0; ty < header.BlocksY; ++ty) {
        for (int tx = 0; tx < header.BlocksX; ++tx) {
            const int width = reader.ReadU8() + 1;
            const int height = reader.ReadU8() + 1;
            if (!ReadTile(reader, format, width, height)) return false;
            HandOver(draw, pixels, reader, kTilePitch * tx, kTilePitch * ty, width, height, header);
        }
    }
    return true;
}

bool DecodeWholeFrame(TPayloadReader& reader, std::uint8_t format, TAreaPixels pixels,
                      const TQvaFrameHeader& header, const TAreaDrawer& draw) {
    // A frame with no area has empty planes; its stored chunks are still read and checked.
    const bool hasArea = header.Width > 0 && header.Height > 0;
    const std::size_t pixelCount =
        hasArea ? static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height) : 0;
    if (!ReadPlanes(reader, format, pixelCount)) return false;
    HandOver(draw, pixels, reader, 0, 0, header.Width, header.Height, header);
    return true;
}

}  // namespace

bool DecodeFramePayload(TReadStream& stream, std::uint8_t format, std::uint32_t frameOffset,
                        const TQvaFrameHeader& header, const TAreaDrawer& draw) {
    stream.Seek(static_cast<std::int64_t>(frameOffset) + static_cast<std::int64_t>(TQvaFrameHeader::kSize));
    const std::optional<TAreaPixels> pixels = PixelsOfFormat(format);
    if (!pixels) return false;
    TPayloadReader reader(stream);
    return IsTiled(format) ? DecodeTiles(reader, format, *pixels, header, draw)
                           : DecodeWholeFrame(reader, format, *pixels, header, draw);
}

}  // namespace qva
