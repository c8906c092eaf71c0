#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "archive/records.h"
#include "decode/full_range.h"

// Encoding one frame of a picture in a drawn format, the inverse of the payload reader and the
// 32-bit renderer: tiles on the 256 grid for the tiled formats, whole-frame planes for the rest,
// every plane coded as the format table says.
namespace qva {

// A 32-bit picture as the exports make it: bytes B, G, R, A per pixel, top row first, rows
// contiguous (Width * Height * 4 bytes).
struct TPictureView {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::span<const std::uint8_t> Pixels;
};

// How the export that made the picture wrote its channels.
struct TEncodeStyle {
    // Widened to the full range (the default of every export but TGA) or the stored values.
    TColourRange Range = TColourRange::Full;
    // Whether the colour key 0xFF00 of formats 24 and 136 was shown as an opaque pixel of its
    // colour (the stored-colour exports and TGA; the JSON's "key" says "opaque") rather than
    // transparent (the full-range exports: "transparent"). Then an opaque pixel of exactly that
    // colour is the key again; otherwise such a pixel moves to the nearest other value.
    bool KeyShownOpaque = false;
};

// What encoding made of the picture, measured against it by decoding the frame written and
// widening it as `TEncodeStyle::Range` says. Pixels that are fully transparent both in the
// picture and in the frame count as equal whatever their colour; in the colour-key formats a
// key pixel equals any pixel of alpha below 128.
struct TFrameReport {
    int LargestChannelError = 0;  // over the four channels of every pixel, 0..255
    // Peak signal-to-noise ratio over the four channels, in dB; infinite when nothing changed.
    double Psnr = std::numeric_limits<double>::infinity();
    std::int64_t KeyPixelsMoved = 0;      // opaque pixels of the key's colour moved off it
    std::int64_t AlphaPixelsChanged = 0;  // format 98: alpha values the pairing changed
    // Block formats: pixels of the last width % 4 columns and height % 4 rows of a tile, which
    // no block stores, that differ from what decoding gives there.
    std::int64_t UnstorableEdgePixels = 0;
    bool KeptStoredBytes = false;  // the base frame's payload was kept as it was
};

struct TEncodedFrame {
    TQvaFrameHeader Header;
    std::vector<std::uint8_t> Payload;
    TFrameReport Report;
};

// Where a frame goes: its top-left pixel relative to the image's reference point (the frame
// header's CenterX and CenterY).
struct TFrameCentre {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The most memory EncodeFrame or FrameToWrite take for a width x height frame of `format`,
// beyond the picture and the base frame given to them and with the frame they return: what a
// caller that runs encoders in parallel holds of the memory budget for each. Both functions keep
// no state and may run on several threads at once.
std::int64_t EncodeWorkingBytes(std::uint8_t format, std::int32_t width, std::int32_t height);

// Whether `format` is one that EncodeFrame can write (every drawn format).
bool CanEncodeFormat(std::uint8_t format);

// Encodes `picture` as a frame of `format` placed at `centre`. Colour channels are narrowed by
// the style's range (encode/quantise.h); alpha becomes the ARGB4444 nibble, the 8-bit alpha
// plane, the RLE8-pairs plane of format 98 (each pair of values its rounded mean) or, in the
// colour-key formats, the key for alpha below 128, every other pixel opaque. `keptPlane` is the
// uninterpreted third plane of a format 130 frame, kept when it has exactly Width * Height bytes
// (the caller passes the old frame's when the size is unchanged); zeros otherwise.
//
// Throws Error, naming `frameName` ("Frame 3 of image 0"), for a format that cannot be encoded,
// a size or centre that does not fit the frame header's 16 bits or a negative size, a pixel
// span of the wrong length, and a plane longer than a length word can say; PictureTooLargeError
// for a picture over the picture budget.
TEncodedFrame EncodeFrame(std::uint8_t format, const TPictureView& picture, TFrameCentre centre,
                          const TEncodeStyle& style, std::span<const std::uint8_t> keptPlane = {},
                          std::string_view frameName = "A frame");

// The 32-bit picture a frame of `format` decodes to, as the exports draw it in `range` (every
// pixel of the frame written; what the payload leaves out is 0; in the full range the colours
// the game shows, decode/full_range.h). Through the real renderer.
std::vector<std::uint8_t> DecodeFrame(std::uint8_t format, const TQvaFrameHeader& header,
                                      std::span<const std::uint8_t> payload, TColourRange range);

}  // namespace qva
