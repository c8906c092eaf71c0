#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "archive/records.h"
#include "archive/stream.h"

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

inline constexpr std::uint16_t kColorKeyRgb565 = 0xFF00;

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
};

using TAreaDrawer = std::function<void(const TDecodedArea&)>;

// Calls pixelOp(colour, alpha, pixelAddress) for every pixel of an area drawn into rows of
// PixelBytes-byte pixels, where origin is the frame's top-left pixel and stride the signed byte
// distance from one row to the next; alpha is 0 unless HasAlpha. The row's source pointers are
// locals, so the stores through pixelAddress cannot make the loop reload them.
template <std::size_t PixelBytes, bool HasAlpha, typename PixelOp>
void ForEachAreaPixel(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, PixelOp pixelOp) {
    const std::size_t count = static_cast<std::size_t>(area.Width);
    for (int r = 0; r < area.Height; ++r) {
        std::uint8_t* row = origin + static_cast<std::ptrdiff_t>(area.Top + r) * stride +
                            static_cast<std::ptrdiff_t>(PixelBytes) * area.Left;
        const std::size_t first = static_cast<std::size_t>(r) * area.RowLength;
        const std::uint16_t* colours = area.Colours.data() + first;
        const std::uint8_t* alpha = HasAlpha ? area.Alpha.data() + first : nullptr;
        for (std::size_t c = 0; c < count; ++c) {
            pixelOp(colours[c], HasAlpha ? alpha[c] : std::uint8_t{0}, row + PixelBytes * c);
        }
    }
}

// Reads the payload of the frame whose header lies at frameOffset and hands each decoded tile
// (tile row by tile row) or the whole-frame planes to `draw`. Areas outside the frame are not
// handed over. False for a format that is not drawn and when a chunk runs past the end of the
// stream; areas handed over before that stay drawn. Throws StreamReadError when a tile header
// or length word lies past the end, OutOfMemoryError when a buffer cannot be had.
bool DecodeFramePayload(TReadStream& stream, std::uint8_t format, std::uint32_t frameOffset,
                        const TQvaFrameHeader& header, const TAreaDrawer& draw);

}  // namespace qva
