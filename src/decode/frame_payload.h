#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "archive/frame_table.h"
#include "archive/records.h"
#include "archive/stream.h"
#include "decode/rle_stream.h"

// Reading a frame's payload into decoded pixel areas, the part that the 16-bit and the 32-bit
// renderer share; they differ only in what they do with each area.
namespace qva {

// Raw planes are read straight into word buffers and 32-bit pixels are stored as native words,
// both of which take the host to hold words the way the files and buffers do.
static_assert(std::endian::native == std::endian::little);

// How the words (and alpha bytes) of a decoded area are to be taken.
enum class TAreaPixels {
    Argb4444,        // alpha in the word's top nibble (formats 2, 17, 18, 34)
    Argb4444Alpha8,  // colour from the word, alpha from the alpha plane (format 98)
    Rgb565Alpha8,    // alpha from the alpha plane (formats 6, 130)
    Rgb565Keyed,     // no alpha; 0xFF00 is the on-screen colour key (formats 24, 136)
};

// One decoded tile or whole-frame plane, already clipped to the frame rectangle.
struct TDecodedArea {
    TAreaPixels Pixels = TAreaPixels::Argb4444;
    int Left = 0;  // frame position of the area's top-left pixel
    int Top = 0;
    int Width = 0;  // the part that lies inside the frame; both above 0
    int Height = 0;
    std::size_t RowLength = 0;            // elements per stored row: the tile's or frame's own width
    std::span<const std::uint16_t> Colours;  // row r starts at element r * RowLength
    std::span<const std::uint8_t> Alpha;     // same layout; empty for the kinds without an alpha plane
    // Set instead of Colours when the drawer asked for run-length colour streams as they are:
    // the drawer takes the next Height * RowLength words of the area from it (what the stream
    // does not reach is 0) and the next band goes on from there. Alpha then holds all those rows.
    TRle16Stream* ColourRuns = nullptr;
    // Set instead of Colours for a block-coded colour plane when the drawer asked for coded
    // colours as they are: the stored 4 x 4 blocks of the area's rows from its first on,
    // RowLength / 4 to a block row, as many as the chunk holds of the band's whole block rows.
    // The words no block reaches (the last RowLength % 4 columns, the rows past the last whole
    // block row, whatever a chunk that ends short leaves) are 0.
    std::optional<std::span<const std::uint8_t>> ColourBlocks;
};

// Whether run-length and block-coded colour planes reach the drawer decoded into Colours or as
// they are (ColourRuns, ColourBlocks); a run-length plane beside an alpha plane comes as its
// stream only with AsStreamBesideAlpha, and decoded otherwise.
enum class TColourRuns { Decoded, AsStream, AsStreamBesideAlpha };

using TAreaDrawer = std::function<void(const TDecodedArea&)>;

// Calls rowOp(colours, alpha, rowAddress, count) for every row of an area drawn into rows of
// PixelBytes-byte pixels, where origin is the frame's top-left pixel and stride the signed byte
// distance from one row to the next; alpha is null for the kinds without an alpha plane.
template <std::size_t PixelBytes, typename RowOp>
void ForEachAreaRow(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, RowOp rowOp) {
    const auto count = static_cast<std::size_t>(area.Width);
    for (int r = 0; r < area.Height; ++r) {
        std::uint8_t* row = origin + static_cast<std::ptrdiff_t>(area.Top + r) * stride +
                            static_cast<std::ptrdiff_t>(PixelBytes) * area.Left;
        const std::size_t first = static_cast<std::size_t>(r) * area.RowLength;
        rowOp(area.Colours.data() + first, area.Alpha.empty() ? nullptr : area.Alpha.data() + first, row, count);
    }
}

// Reads the payload of the frame whose header lies at frameOffset and hands each decoded tile
// (tile row by tile row) or the whole-frame planes to `draw`. Areas outside the frame are not
// handed over. False for a format that is not drawn and when a chunk runs past the end of the
// stream; areas handed over before that stay drawn. Throws StreamReadError when a tile header
// or length word lies past the end, OutOfMemoryError when a buffer cannot be had.
bool DecodeFramePayload(TReadStream& stream, std::uint8_t format, std::uint32_t frameOffset,
                        const TQvaFrameHeader& header, const TAreaDrawer& draw,
                        TColourRuns colourRuns = TColourRuns::Decoded);

// The most that DecodeFramePayload holds at once for frame `frame` of `table` besides what it
// draws into, for the memory budget: the stored chunks it reads whole (at most the frame's
// payload, which lies inside the file of `fileSize` bytes), the pieces of raw planes and the
// bands of decoded rows. All is freed when the frame is done.
std::int64_t DecodeWorkingBytes(const TFrameTable& table, std::int32_t frame, std::int64_t fileSize);

}  // namespace qva
