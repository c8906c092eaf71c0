#include "decode/frame_payload.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <variant>

#include "archive/errors.h"
#include "archive/formats.h"
#include "decode/primitives.h"
#include "decode/rle_stream.h"

namespace qva {
namespace {

// Areas are decoded and handed over a band of rows at a time, small enough for the band's
// colour words and alpha bytes to stay in the first-level cache while the drawer reads them.
constexpr std::size_t kBandPixels = 8192;
// Planes stored as they are are read this much at a time (whole bands, or the whole plane where
// it is smaller): a read for every band costs a system call each on the file path.
constexpr std::size_t kStoredPieceBytes = 256 * 1024;

// What the reader takes for granted of a drawn format: one colour plane of 16-bit words, an alpha
// plane of bytes exactly when the alpha comes from one, unused planes sized by the pixel count, and
// a pair of colour words and alpha source that a TAreaPixels names.
constexpr bool HoldsColourWords(const TPlane& plane) {
    switch (plane.Coding) {
        case TPlaneCoding::Raw: return plane.BytesPerPixel == 2;
        case TPlaneCoding::Rle16:
        case TPlaneCoding::Blocks4x4: return true;
        default: return false;
    }
}
constexpr bool HoldsAlphaBytes(const TPlane& plane) {
    switch (plane.Coding) {
        case TPlaneCoding::Raw: return plane.BytesPerPixel == 1;
        case TPlaneCoding::Rle8:
        case TPlaneCoding::Rle8Pairs: return true;
        default: return false;
    }
}
constexpr bool ReadableFormat(const TFormatInfo& format) {
    if (!format.Drawn) return true;
    int colourPlanes = 0;
    int alphaPlanes = 0;
    for (const TPlane& plane : format.StoredPlanes()) {
        switch (plane.Role) {
            case TPlaneRole::Colour:
                if (!HoldsColourWords(plane)) return false;
                ++colourPlanes;
                break;
            case TPlaneRole::Alpha:
                if (!HoldsAlphaBytes(plane)) return false;
                ++alphaPlanes;
                break;
            case TPlaneRole::Unused:
                if (plane.HasLengthWord()) return false;
                break;
        }
    }
    const bool pixelKindKnown = format.Alpha == TAlphaSource::AlphaPlane ||
                                (format.Words == TColourWords::Argb4444 && format.Alpha == TAlphaSource::ColourWord) ||
                                (format.Words == TColourWords::Rgb565 && format.Alpha == TAlphaSource::ColourKey);
    const int alphaPlanesDeclared = format.Alpha == TAlphaSource::AlphaPlane ? 1 : 0;
    return format.Words != TColourWords::None && pixelKindKnown && colourPlanes == 1 &&
           alphaPlanes == alphaPlanesDeclared;
}
static_assert(std::ranges::all_of(kFormats, ReadableFormat));

constexpr TAreaPixels AreaPixelsOf(const TFormatInfo& format) {
    const bool alphaPlane = format.Alpha == TAlphaSource::AlphaPlane;
    if (format.Words == TColourWords::Argb4444) return alphaPlane ? TAreaPixels::Argb4444Alpha8 : TAreaPixels::Argb4444;
    return alphaPlane ? TAreaPixels::Rgb565Alpha8 : TAreaPixels::Rgb565Keyed;
}

// A buffer that grows to the largest size asked of it and is not cleared when it grows: every
// use fills what it asks for (by a read, or by zeroing before a decoder runs). It starts on a
// cache line: the kernel copies file data into a buffer that starts 16 bytes past a page
// boundary, where large allocations otherwise start, at a fraction of its usual speed on some
// processors.
template <typename T>
class TScratch {
public:
    std::span<T> Take(std::size_t count) {
        if (count > Capacity_) {
            Data_.reset();
            try {
                Data_.reset(static_cast<T*>(::operator new[](count * sizeof(T), kAlignment)));
            } catch (const std::bad_alloc&) {
                throw OutOfMemoryError();
            }
            Capacity_ = count;
        }
        return std::span<T>(Data_.get(), count);
    }

private:
    static constexpr std::align_val_t kAlignment{64};
    struct TRelease {
        void operator()(T* data) const { ::operator delete[](data, kAlignment); }
    };

    std::unique_ptr<T[], TRelease> Data_;
    std::size_t Capacity_ = 0;
};

// Where the rows of one plane of an area come from. Rows(buffer, firstRow, rows, count, left)
// gives rows [firstRow, firstRow + rows), `count` elements, of which the area holds `left` from
// firstRow on; bands are asked for top to bottom. What it gives lasts until the next call and
// may lie in `buffer`.
template <typename Element>
class TPlaneRows {
public:
    virtual std::span<const Element> Rows(TScratch<Element>& buffer, int firstRow, int rows, std::size_t count,
                                          std::size_t left) = 0;

protected:
    ~TPlaneRows() = default;
};

// A plane decoded a band at a time: Fill(band, firstRow, rows) writes the band's elements.
template <typename Element>
class TDecodedPlane : public TPlaneRows<Element> {
public:
    std::span<const Element> Rows(TScratch<Element>& buffer, int firstRow, int rows, std::size_t count,
                                  std::size_t) final {
        const std::span<Element> band = buffer.Take(count);
        Fill(band, firstRow, rows);
        return band;
    }

protected:
    ~TDecodedPlane() = default;
    virtual void Fill(std::span<Element> band, int firstRow, int rows) = 0;
};

// A plane stored as it is, from `position` on. It is read in pieces of many bands, each with
// one read (positioned reads of the file), and the bands are handed over where they lie.
template <typename Element>
class TStoredPlane final : public TPlaneRows<Element> {
public:
    TStoredPlane(TReadStream& stream, std::int64_t position) : Stream_(stream), Position_(position) {}
    std::span<const Element> Rows(TScratch<Element>& buffer, int, int, std::size_t count,
                                  std::size_t left) override {
        if (count > Piece_.size() - Used_) {
            const std::size_t bands = std::max<std::size_t>(1, kStoredPieceBytes / sizeof(Element) / count);
            Piece_ = buffer.Take(std::min(left, bands * count));
            Stream_.Seek(Position_);
            Stream_.ReadExact(Piece_.data(), Piece_.size_bytes());
            Position_ += static_cast<std::int64_t>(Piece_.size_bytes());
            Used_ = 0;
        }
        const std::span<const Element> band = Piece_.subspan(Used_, count);
        Used_ += count;
        return band;
    }

private:
    TReadStream& Stream_;
    std::int64_t Position_;
    std::span<Element> Piece_;
    std::size_t Used_ = 0;
};

// A run-length stream; what it does not reach is 0 (which also overwrites what the decoding
// wrote ahead past the last run).
template <typename Stream, typename Element>
class TRlePlane final : public TDecodedPlane<Element> {
public:
    explicit TRlePlane(std::span<const std::uint8_t> chunk) : Stream_(chunk) {}
    Stream& Runs() { return Stream_; }

private:
    void Fill(std::span<Element> band, int, int) override {
        const std::size_t decoded = Stream_.DecodeWritingAhead(band);
        std::fill(band.begin() + static_cast<std::ptrdiff_t>(decoded), band.end(), Element{0});
    }

    Stream Stream_;
};

// 4 x 4 blocks; bands start on a block row. What no block reaches is 0.
class TBlockPlane final : public TDecodedPlane<std::uint16_t> {
public:
    TBlockPlane(std::span<const std::uint8_t> chunk, int width) : Chunk_(chunk), Width_(width) {}

    // The stored blocks of the band's whole block rows, as far as the chunk holds them.
    std::span<const std::uint8_t> BandBlocks(int firstRow, int rows) const {
        const std::size_t blockRowBytes = static_cast<std::size_t>(Width_) / kBlockSide * kBlockBytes;
        const std::size_t offset = std::min(static_cast<std::size_t>(firstRow / kBlockSide) * blockRowBytes, Chunk_.size());
        const std::size_t bytes = static_cast<std::size_t>(rows / kBlockSide) * blockRowBytes;
        return Chunk_.subspan(offset, std::min(bytes, Chunk_.size() - offset));
    }

private:
    void Fill(std::span<std::uint16_t> band, int firstRow, int rows) override {
        std::ranges::fill(band, std::uint16_t{0});
        DecodeBlocks4x4(BandBlocks(firstRow, rows), band, Width_, rows);
    }

    std::span<const std::uint8_t> Chunk_;
    int Width_;
};

// The stream and the buffers of one frame: the stored colour and alpha chunks, and the bands
// of colour words and alpha bytes (one decoded band, or a piece of stored ones). They are reused from tile to tile and band to band and
// released when the frame is done.
class TPayloadReader {
public:
    TPayloadReader(TReadStream& stream, TColourRuns colourRuns) : Stream_(stream), ColourRuns_(colourRuns) {}

    TReadStream& Stream() { return Stream_; }
    // True when the stream holds `length` bytes from `position` on.
    bool HoldsBytes(std::int64_t position, std::uint64_t length) const {
        const std::int64_t size = Stream_.Size();
        const std::int64_t remaining = position < 0 || position >= size ? 0 : size - position;
        return length <= static_cast<std::uint64_t>(remaining);
    }

    // Reads a length word and the chunk it announces into the buffer of the plane's role;
    // nothing when the stream holds less.
    std::optional<std::span<const std::uint8_t>> ReadChunk(TPlaneRole role) {
        TScratch<std::uint8_t>& buffer = role == TPlaneRole::Colour ? ColourChunkBuffer_ : AlphaChunkBuffer_;
        const std::uint32_t length = Stream_.ReadU32();
        if (!HoldsBytes(Stream_.Position(), length)) return std::nullopt;
        const std::span<std::uint8_t> chunk = buffer.Take(length);
        Stream_.ReadExact(chunk.data(), chunk.size());
        return chunk;
    }

    TScratch<std::uint16_t>& ColourBands() { return ColourBands_; }
    TScratch<std::uint8_t>& AlphaBands() { return AlphaBands_; }

    // The stream of a run-length colour plane, for the drawer that asked for streams.
    TRle16Stream* ColourRunsFor(TRlePlane<TRle16Stream, std::uint16_t>& colours, bool besideAlpha) const {
        const bool asked = ColourRuns_ == TColourRuns::AsStreamBesideAlpha ||
                           (ColourRuns_ == TColourRuns::AsStream && !besideAlpha);
        return asked ? &colours.Runs() : nullptr;
    }
    // A block-coded colour plane, for the drawer that asked for coded colours as they are.
    const TBlockPlane* ColourBlocksFor(const TBlockPlane* colours) const {
        return ColourRuns_ != TColourRuns::Decoded ? colours : nullptr;
    }

private:
    TReadStream& Stream_;
    TColourRuns ColourRuns_;
    TScratch<std::uint8_t> ColourChunkBuffer_;
    TScratch<std::uint8_t> AlphaChunkBuffer_;
    TScratch<std::uint16_t> ColourBands_;
    TScratch<std::uint8_t> AlphaBands_;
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
// left in that stream for the drawer to take, all rows (and their alpha bytes) in one band; with colourBlocks set, the drawer takes each
// band's blocks as they are stored.
void HandOverInBands(TPayloadReader& reader, const TAreaDrawer& draw, TAreaPixels pixels, const TAreaPlace& area,
                     const TQvaFrameHeader& header, TPlaneRows<std::uint16_t>& colours,
                     TPlaneRows<std::uint8_t>* alpha, TRle16Stream* colourRuns, const TBlockPlane* colourBlocks) {
    const int visibleWidth = std::min(area.Width, header.Width - area.Left);
    const int visibleHeight = std::min(area.Height, header.Height - area.Top);
    if (visibleWidth <= 0 || visibleHeight <= 0) return;
    const auto rowLength = static_cast<std::size_t>(area.Width);
    // A colour stream needs no band buffer: its drawer takes the visible rows at once.
    const int bandRows = colourRuns != nullptr ? visibleHeight : BandRows(rowLength);
    for (int first = 0; first < visibleHeight; first += bandRows) {
        // Whole block rows are decoded also where the frame cuts the last band short.
        const int rows = std::min(bandRows, area.Height - first);
        const std::size_t count = static_cast<std::size_t>(rows) * rowLength;
        const std::size_t left = static_cast<std::size_t>(area.Height - first) * rowLength;
        std::span<const std::uint16_t> colourBand;
        std::optional<std::span<const std::uint8_t>> blockBand;
        if (colourBlocks != nullptr) {
            blockBand = colourBlocks->BandBlocks(first, rows);
        } else if (colourRuns == nullptr) {
            colourBand = colours.Rows(reader.ColourBands(), first, rows, count, left);
        }
        std::span<const std::uint8_t> alphaBand;
        if (alpha != nullptr) alphaBand = alpha->Rows(reader.AlphaBands(), first, rows, count, left);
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
            .ColourBlocks = blockBand,
        });
    }
}

// The colour and alpha planes of one area, each where it is stored or as its stored chunk.
using TColourPlane =
    std::variant<std::monostate, TStoredPlane<std::uint16_t>, TRlePlane<TRle16Stream, std::uint16_t>, TBlockPlane>;
using TAlphaPlane = std::variant<std::monostate, TStoredPlane<std::uint8_t>, TRlePlane<TRle8Stream, std::uint8_t>,
                                 TRlePlane<TRle8PairsStream, std::uint8_t>>;

struct TAreaPlanes {
    TColourPlane Colours;
    TAlphaPlane Alpha;
    std::int64_t End = 0;  // the first byte after the area's planes
};

template <typename Element>
struct TRowsOf {
    TPlaneRows<Element>* operator()(std::monostate) const { return nullptr; }
    TPlaneRows<Element>* operator()(TPlaneRows<Element>& plane) const { return &plane; }
};

void SetColours(TAreaPlanes& planes, TPlaneCoding coding, TReadStream& stream, std::int64_t position,
                std::span<const std::uint8_t> chunk, int width) {
    switch (coding) {
        case TPlaneCoding::Raw: planes.Colours.emplace<TStoredPlane<std::uint16_t>>(stream, position); break;
        case TPlaneCoding::Rle16: planes.Colours.emplace<TRlePlane<TRle16Stream, std::uint16_t>>(chunk); break;
        default: planes.Colours.emplace<TBlockPlane>(chunk, width); break;  // Blocks4x4
    }
}

void SetAlpha(TAreaPlanes& planes, TPlaneCoding coding, TReadStream& stream, std::int64_t position,
              std::span<const std::uint8_t> chunk) {
    switch (coding) {
        case TPlaneCoding::Raw: planes.Alpha.emplace<TStoredPlane<std::uint8_t>>(stream, position); break;
        case TPlaneCoding::Rle8: planes.Alpha.emplace<TRlePlane<TRle8Stream, std::uint8_t>>(chunk); break;
        default: planes.Alpha.emplace<TRlePlane<TRle8PairsStream, std::uint8_t>>(chunk); break;  // Rle8Pairs
    }
}

// Reads the stored chunks of one area's planes and finds where its raw planes lie, from the
// stream's position on. False when a plane runs past the end of the stream; nothing has been
// handed over then. An area with no pixels has empty raw planes; its chunks are still read.
bool ReadAreaPlanes(TPayloadReader& reader, const TFormatInfo& format, const TAreaPlace& area,
                    TAreaPlanes& planes) {
    const std::uint64_t pixelCount =
        area.Width > 0 && area.Height > 0
            ? static_cast<std::uint64_t>(area.Width) * static_cast<std::uint64_t>(area.Height)
            : 0;
    std::int64_t at = reader.Stream().Position();
    for (const TPlane& plane : format.StoredPlanes()) {
        const std::int64_t start = at;
        std::span<const std::uint8_t> chunk;
        if (plane.HasLengthWord()) {
            reader.Stream().Seek(at);
            const auto read = reader.ReadChunk(plane.Role);
            if (!read) return false;
            chunk = *read;
            at = reader.Stream().Position();
        } else {
            const std::uint64_t bytes = plane.BytesPerPixel * pixelCount;
            if (plane.Role != TPlaneRole::Unused && !reader.HoldsBytes(at, bytes)) return false;
            at += static_cast<std::int64_t>(bytes);
        }
        if (plane.Role == TPlaneRole::Colour) SetColours(planes, plane.Coding, reader.Stream(), start, chunk, area.Width);
        if (plane.Role == TPlaneRole::Alpha) SetAlpha(planes, plane.Coding, reader.Stream(), start, chunk);
    }
    planes.End = at;
    return true;
}

// Reads one stored area, hands it over and leaves the stream after it.
bool DecodeArea(TPayloadReader& reader, const TFormatInfo& format, const TAreaPlace& area,
                const TQvaFrameHeader& header, const TAreaDrawer& draw) {
    TAreaPlanes planes;
    if (!ReadAreaPlanes(reader, format, area, planes)) return false;
    TPlaneRows<std::uint16_t>* colours = std::visit(TRowsOf<std::uint16_t>{}, planes.Colours);
    TPlaneRows<std::uint8_t>* alpha = std::visit(TRowsOf<std::uint8_t>{}, planes.Alpha);
    auto* runs = std::get_if<TRlePlane<TRle16Stream, std::uint16_t>>(&planes.Colours);
    TRle16Stream* colourRuns = runs != nullptr ? reader.ColourRunsFor(*runs, alpha != nullptr) : nullptr;
    const TBlockPlane* colourBlocks = reader.ColourBlocksFor(std::get_if<TBlockPlane>(&planes.Colours));
    HandOverInBands(reader, draw, AreaPixelsOf(format), area, header, *colours, alpha, colourRuns, colourBlocks);
    reader.Stream().Seek(planes.End);
    return true;
}

bool DecodeTiles(TPayloadReader& reader, const TFormatInfo& format, const TQvaFrameHeader& header,
                 const TAreaDrawer& draw) {
    for (int ty = 0; ty < header.BlocksY; ++ty) {
        for (int tx = 0; tx < header.BlocksX; ++tx) {
            const TQvaTileHeader size = ReadRecord(reader.Stream(), &ParseTileHeader);
            const TAreaPlace tile{.Left = kTilePitch * tx, .Top = kTilePitch * ty, .Width = size.Width, .Height = size.Height};
            if (!DecodeArea(reader, format, tile, header, draw)) return false;
        }
    }
    return true;
}

}  // namespace

bool DecodeFramePayload(TReadStream& stream, std::uint8_t format, std::uint32_t frameOffset,
                        const TQvaFrameHeader& header, const TAreaDrawer& draw, TColourRuns colourRuns) {
    stream.Seek(static_cast<std::int64_t>(frameOffset) + static_cast<std::int64_t>(TQvaFrameHeader::kSize));
    const TFormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->Drawn) return false;
    TPayloadReader reader(stream, colourRuns);
    if (info->Tiled) return DecodeTiles(reader, *info, header, draw);
    const TAreaPlace frame{.Left = 0, .Top = 0, .Width = header.Width, .Height = header.Height};
    return DecodeArea(reader, *info, frame, header, draw);
}

std::int64_t DecodeWorkingBytes(const TFrameTable& table, std::int32_t frame, std::int64_t fileSize) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return 0;
    const std::int64_t payload = std::int64_t{table.FrameOffset(frame)} + static_cast<std::int64_t>(TQvaFrameHeader::kSize);
    std::int64_t end = fileSize;
    if (frame + 1 < table.FrameCount() && table.FrameOffset(frame + 1) > payload) {
        end = std::min<std::int64_t>(end, table.FrameOffset(frame + 1));
    } else if (frame + 1 == table.FrameCount() && table.End()) {
        end = std::min(end, *table.End());
    }
    const std::int64_t chunks = std::max<std::int64_t>(0, end - payload);
    // A band is kBandPixels, or whole block rows of the widest area, the frame itself (a tile may
    // reach past the frame's edge, so its pixels bound neither); a piece of a raw plane is
    // kStoredPieceBytes, or one band. The colour words take two bytes each. Beside a colour
    // stream, the alpha plane comes in one band of the whole area: the frame, or a tile.
    const std::int64_t width = std::max<std::int64_t>(header->Width, 0);
    const std::int64_t band =
        std::max(static_cast<std::int64_t>(kBandPixels), std::int64_t{kBlockSide} * std::max<std::int64_t>(width, kTilePitch));
    const TFormatInfo* format = FindFormat(table.Format());
    const std::int64_t area = format != nullptr && format->Tiled ? std::int64_t{kTilePitch} * kTilePitch
                                                                 : width * std::max<std::int64_t>(header->Height, 0);
    const auto piece = static_cast<std::int64_t>(kStoredPieceBytes);
    const std::int64_t colourScratch = std::max(piece, 2 * band);
    const bool alphaPlane = format != nullptr && format->Alpha == TAlphaSource::AlphaPlane;
    const std::int64_t alphaScratch = alphaPlane ? std::max({piece, band, area}) : 0;
    return chunks + colourScratch + alphaScratch;
}

}  // namespace qva
