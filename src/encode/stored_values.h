#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/formats.h"
#include "archive/records.h"
#include "archive/stream.h"
#include "encode/frame_encode.h"

// The values a frame stores, one per pixel of the whole frame: what a picture narrows to and
// what a payload decodes to meet here, so that whether a picture changed is asked of the stored
// values, not of how an export widened them. Shared by the frame encoder and the keeping of
// stored bytes.
namespace qva {

struct TStoredValues {
    std::vector<std::uint16_t> Words;  // colour words, row by row; in format 98 without the alpha nibble
    std::vector<std::uint8_t> Alpha;   // the alpha plane's bytes, for the formats that have one
    std::int64_t KeyPixelsMoved = 0;
};

// Throws what EncodeFrame says it throws for a picture or centre a frame header cannot hold, a
// picture over the budget, or pixels that do not match the picture's size.
void CheckFrameFits(const TPictureView& picture, TFrameCentre centre, std::string_view frameName);

// A stream holding one frame, its header at 0, for the payload reader and the renderers.
std::unique_ptr<TReadStream> FrameStream(const TQvaFrameHeader& header, std::span<const std::uint8_t> payload);

// The bits of a format's colour words that the format uses: all 16, or the colour alone where
// alpha comes from its own plane (format 98's blocks carry an alpha nibble nobody reads).
std::uint16_t UsedWordBits(const TFormatInfo& format);

// A picture narrowed to a drawn format's stored values by the style.
TStoredValues NarrowPicture(const TFormatInfo& format, const TPictureView& picture, const TEncodeStyle& style);

// What a frame's payload decodes to, through the payload reader; pixels it does not reach are 0.
TStoredValues DecodeStoredValues(const TFormatInfo& format, const TQvaFrameHeader& header,
                                 std::span<const std::uint8_t> payload);

// Measures an encoded frame (header, payload) against the picture it came from; `stored` is what
// the picture narrowed to.
TFrameReport MeasureFrame(const TFormatInfo& format, const TPictureView& picture, const TEncodeStyle& style,
                          const TStoredValues& stored, const TQvaFrameHeader& header,
                          std::span<const std::uint8_t> payload);

}  // namespace qva
