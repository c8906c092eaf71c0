#include "decode/frame_payload.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "archive/errors.h"
#include "decode/primitives.h"
#include "decode/rle_stream.h"

namespace qva {
namespace {

constexpr int kTilePitch = 256;
// Areas are decoded and handed over a band of rows at a time, small enough for the band's
// colour words and alpha bytes to stay in the first-level cache while the drawer reads them.
constexpr std::size_t kBandPixels = 8192;
// Block-coded planes: 7 bytes per block of 4 x 4 pixels.
constexpr int kBlockSide = 4;
constexpr std::size_t kBlockBytes = 7;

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

// Where the rows of one plane of an area come from. Fill(band, firstRow, rows) gives rows
// [firstRow, firstRow + rows) into `band`; bands are asked for top to bottom.
template <typename Element>
class TPlaneRows {
public:
    virtual void Fill(std::span<Element> band, int firstRow, int rows) = 0;

protected:
    ~TPlaneRows() = default;
};

// A plane stored as it is, from `position` on.
template <typename Element>
class TStoredPlane final : public TPlaneRows<Element> {
public:
    TStoredPlane(TReadStream& stream, std::int64_t position) : Stream_(stream), Position_(position) {}
    void Fill(std::span<Element> band, int, int) override {
        Stream_.Seek(Position_);
        Stream_.ReadExact(band.data(), band.size_bytes());
        Position_ += static_cast<std::int64_t>(band.size_bytes());
    }

private:
    TReadStream& Stream_;
    std::int64_t Position_;
};

// A run-length stream; what it does not reach is 0.
template <typename Stream, typename Element>
class TRlePlane final : public TPlaneRows<Element> {
public:
    explicit TRlePlane(std::span<const std::uint8_t> chunk) : Stream_(chunk) {}
    Stream& Runs() { return Stream_; }
    void Fill(std::span<Element> band, int, int) override {
        const std::size_t decoded = Stream_.Decode(band);
        std::fill(band.begin() + static_cast<std::ptrdiff_t>(decoded), band.end(), Element{0});
    }

private:
    Stream Stream_;
};

// 4 x 4 blocks; bands start on a block row. What no block reaches is 0.
class TBlockPlane final : public TPlaneRows<std::uint16_t> {
public:
    TBlockPlane(std::span<const std::uint8_t> chunk, int width) : Chunk_(chunk), Width_(width) {}
    void Fill(std::span<std::uint16_t> band, int firstRow, int rows) override {
        std::ranges::fill(band, std::uint16_t{0});
        const std::size_t blocksPerRow = static_cast<std::size_t>(Width_) / kBlockSide;
        const std::size_t offset = static_cast<std::size_t>(firstRow / kBlockSide) * blocksPerRow * kBlockBytes;
        DecodeBlocks4x4(Chunk_.subspan(std::min(offset, Chunk_.size())), band, Width_, rows);
    }

private:
    std::span<const std::uint8_t> Chunk_;
    int Width_;
};

// The stream and the buffers of one frame: the stored colour and alpha chunks, and one band
// of colour words and alpha bytes. They are reused from tile to tile and band to band and
// released when the frame is done.
class TPayloadReader {
public:
    TPayloadReader(TReadStream& stream, TColourRuns colourRuns) : Stream_(stream), ColourRuns_(colourRuns) {}

    TReadStream& Stream() { return Stream_; }
    std::uint8_t ReadU8() { return Stream_.ReadU8(); }
    bool HoldsBytes(std::uint64_t length) const {
        return length <= static_cast<std::uint64_t>(Stream_.Remaining());
    }

    // Read a length word and the chunk it announces; false when the stream holds less.
    bool ReadColourChunk() { return ReadChunk(ColourChunkBuffer_, ColourChunk_); }
    bool ReadAlphaChunk() { return ReadChunk(AlphaChunkBuffer_, AlphaChunk_); }
    std::span<const std::uint8_t> ColourChunk() const { return ColourChunk_; }
    std::span<const std::uint8_t> AlphaChunk() const { return AlphaChunk_; }

    std::span<std::uint16_t> ColourBand(std::size_t count) { return ColourBand_.Take(count); }
    std::span<std::uint8_t> AlphaBand(std::size_t count) { return AlphaBand_.Take(count); }

    // The stream of a run-length colour plane, for the drawer that asked for streams.
    TRle16Stream* ColourRunsFor(TRlePlane<TRle16Stream, std::uint16_t>& colours) const {
        return ColourRuns_ == TColourRuns::AsStream ? &colours.Runs() : nullptr;
    }

private:
    bool ReadChunk(TScratch<std::uint8_t>& buffer, std::span<std::uint8_t>& chunk) {
        const std::uint32_t length = Stream_.ReadU32();
        if (!HoldsBytes(length)) return false;
        chunk = buffer.Take(length);
        Stream_.ReadExact(chunk.data(), chunk.size());
        return true;
    }

    TReadStream& Stream_;
    TColourRuns ColourRuns_;
    TScratch<std::uint8_t> ColourChunkBuffer_;
    TScratch<std::uint8_t> AlphaChunkBuffer_;
    TScratch<std::uint16_t> ColourBand_;
    TScratch<std::uint8_t> AlphaBand_;
    std::span<std::uint8_t> ColourChunk_;
    std::span<std::uint8_t> AlphaChunk_;
};

// A stored area: a tile, or the whole frame, with its top-left pixel at (Left, Top).
struct TAreaPlace {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Rows per band for rows of rowLength elements: a multiple of the block side, so that bands
// never split a block row.
int BandRows(std::size_t rowLength) {
    const auto side = static_cast<std::size_t>(kBlockSide);
    return static_cast<int>(std::max(side, kBandPixels / rowLength / side * side));
}

// Hands the part of an area that lies inside the frame to `draw`, a band of rows at a time;
// alpha is null for the kinds without an alpha plane. With colourRuns set, the colours are
// left in that stream for the drawer to take.
void HandOverInBands(TPayloadReader& reader, const TAreaDrawer& draw, TAreaPixels pixels, const TAreaPlace& area,
                     const TQvaFrameHeader& header, TPlaneRows<std::uint16_t>& colours,
                     TPlaneRows<std::uint8_t>* alpha, TRle16Stream* colourRuns = nullptr) {
    const int visibleWidth = std::min(area.Width, header.Width - area.Left);
    const int visibleHeight = std::min(area.Height, header.Height - area.Top);
    if (visibleWidth <= 0 || visibleHeight <= 0) return;
    const auto rowLength = static_cast<std::size_t>(area.Width);
    const int bandRows = BandRows(rowLength);
    for (int first = 0; first < visibleHeight; first += bandRows) {
        // Whole block rows are decoded also where the frame cuts the last band short.
        const int rows = std::min(bandRows, area.Height - first);
        const std::size_t count = static_cast<std::size_t>(rows) * rowLength;
        std::span<std::uint16_t> colourBand;
        if (colourRuns == nullptr) {
            colourBand = reader.ColourBand(count);
            colours.Fill(colourBand, first, rows);
        }
        std::span<std::uint8_t> alphaBand;
        if (alpha != nullptr) {
            alphaBand = reader.AlphaBand(count);
            alpha->Fill(alphaBand, first, rows);
        }
        draw(TDecodedArea{
            .Pixels = pixels,
            .Left = area.Left,
            .Top = area.Top + first,
            .Width = visibleWidth,
            .Height = std::min(rows, visibleHeight - first),
            .RowLength = rowLength,
            .Colours = colourBand,
            .Alpha = alphaBand,
            .ColourRuns = colourRuns,
        });
    }
}

bool DecodeTile(TPayloadReader& reader, std::uint8_t format, TAreaPixels pixels, const TAreaPlace& tile,
                const TQvaFrameHeader& header, const TAreaDrawer& draw) {
    if (format == fmtTiled4444) {
        const std::uint64_t bytes = 2 * static_cast<std::uint64_t>(tile.Width) * static_cast<std::uint64_t>(tile.Height);
        if (!reader.HoldsBytes(bytes)) return false;
        const std::int64_t start = reader.Stream().Position();
        TStoredPlane<std::uint16_t> colours(reader.Stream(), start);
        HandOverInBands(reader, draw, pixels, tile, header, colours, nullptr);
        reader.Stream().Seek(start + static_cast<std::int64_t>(bytes));
        return true;
    }
    if (!reader.ReadColourChunk()) return false;
    if (format == fmtTiledRle4444 || format == fmtTiledRle4444Alt) {
        TRlePlane<TRle16Stream, std::uint16_t> colours(reader.ColourChunk());
        HandOverInBands(reader, draw, pixels, tile, header, colours, nullptr, reader.ColourRunsFor(colours));
        return true;
    }
    TBlockPlane colours(reader.ColourChunk(), tile.Width);
    if (format == fmtTiledBlock) {
        HandOverInBands(reader, draw, pixels, tile, header, colours, nullptr);
        return true;
    }
    if (!reader.ReadAlphaChunk()) return false;
    TRlePlane<TRle8PairsStream, std::uint8_t> alpha(reader.AlphaChunk());
    HandOverInBands(reader, draw, pixels, tile, header, colours, &alpha);
    return true;
}

bool DecodeTiles(TPayloadReader& reader, std::uint8_t format, TAreaPixels pixels, const TQvaFrameHeader& header,
                 const TAreaDrawer& draw) {
    for (int ty = 0; ty < header.BlocksY; ++ty) {
        for (int tx = 0; tx < header.BlocksX; ++tx) {
            const int width = reader.ReadU8() + 1;
            const int height = reader.ReadU8() + 1;
            const TAreaPlace tile{.Left = kTilePitch * tx, .Top = kTilePitch * ty, .Width = width, .Height = height};
            if (!DecodeTile(reader, format, pixels, tile, header, draw)) return false;
        }
    }
    return true;
}

// A frame with no area has empty planes; its stored chunks are still read and checked.
bool DecodeWholeFrame(TPayloadReader& reader, std::uint8_t format, TAreaPixels pixels,
                      const TQvaFrameHeader& header, const TAreaDrawer& draw) {
    const bool hasArea = header.Width > 0 && header.Height > 0;
    const std::uint64_t pixelCount =
        hasArea ? static_cast<std::uint64_t>(header.Width) * static_cast<std::uint64_t>(header.Height) : 0;
    const TAreaPlace frame{.Left = 0, .Top = 0, .Width = header.Width, .Height = header.Height};
    const std::int64_t start = reader.Stream().Position();
    switch (format) {
        case fmtRle565Alpha: {
            if (!reader.ReadColourChunk() || !reader.ReadAlphaChunk()) return false;
            TRlePlane<TRle16Stream, std::uint16_t> colours(reader.ColourChunk());
            TRlePlane<TRle8Stream, std::uint8_t> alpha(reader.AlphaChunk());
            HandOverInBands(reader, draw, pixels, frame, header, colours, &alpha);
            return true;
        }
        case fmtRle565Key: {
            if (!reader.ReadColourChunk()) return false;
            TRlePlane<TRle16Stream, std::uint16_t> colours(reader.ColourChunk());
            HandOverInBands(reader, draw, pixels, frame, header, colours, nullptr, reader.ColourRunsFor(colours));
            return true;
        }
        case fmtRaw565Alpha: {
            if (!reader.HoldsBytes(3 * pixelCount)) return false;
            TStoredPlane<std::uint16_t> colours(reader.Stream(), start);
            TStoredPlane<std::uint8_t> alpha(reader.Stream(), start + static_cast<std::int64_t>(2 * pixelCount));
            HandOverInBands(reader, draw, pixels, frame, header, colours, &alpha);
            return true;
        }
        default: {  // fmtRaw565Key
            if (!reader.HoldsBytes(2 * pixelCount)) return false;
            TStoredPlane<std::uint16_t> colours(reader.Stream(), start);
            HandOverInBands(reader, draw, pixels, frame, header, colours, nullptr);
            return true;
        }
    }
}

}  // namespace

bool DecodeFramePayload(TReadStream& stream, std::uint8_t format, std::uint32_t frameOffset,
                        const TQvaFrameHeader& header, const TAreaDrawer& draw, TColourRuns colourRuns) {
    stream.Seek(static_cast<std::int64_t>(frameOffset) + static_cast<std::int64_t>(TQvaFrameHeader::kSize));
    const std::optional<TAreaPixels> pixels = PixelsOfFormat(format);
    if (!pixels) return false;
    TPayloadReader reader(stream, colourRuns);
    return IsTiled(format) ? DecodeTiles(reader, format, *pixels, header, draw)
                           : DecodeWholeFrame(reader, format, *pixels, header, draw);
}

}  // namespace qva
