#pragma once

#include <cstdint>

#include "archive/frame_table.h"
#include "archive/stream.h"

namespace qva {

// Draws frame `frame` of the image whose table is `table` onto RGB565 rows, reading its payload
// through `reader`: `destination` is the frame's top-left pixel, `stride` the signed byte
// distance to the next row down. Blends over what the rows hold, tinted by `tint`. False when
// nothing or only part could be drawn (a frame outside the table among them); throws
// StreamReadError when a tile header or length word lies past the end.
bool RenderFrame16(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                   std::int32_t stride, std::uint32_t tint);

// RenderFrame16 over rows that hold the colour value `background` everywhere, without their
// holding it first: every pixel of the frame rectangle is written, the frame's pixels blended
// over the background and what the payload does not draw (the parts of the frame its tiles leave
// out, whatever a payload that ends short or a format that is not drawn leaves) the background
// itself, so the rectangle need not be filled first. The result is RenderFrame16's; a frame
// outside the table writes nothing.
bool RenderFrame16OverBackground(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                                 void* destination, std::int32_t stride, std::uint32_t tint, std::uint32_t background);

// Decodes the same frame into 32-bit pixels (bytes B, G, R, A); `pitch` is the signed byte
// distance between row starts. Writes only the frame rectangle.
bool RenderFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                   std::int32_t pitch);

// RenderFrame32 that writes every pixel of the frame rectangle: what the payload does not draw
// (the parts of the frame its tiles leave out, whatever a payload that ends short or a format
// that is not drawn leaves) becomes 0, so the rectangle need not be cleared first. The result is
// RenderFrame32's; a frame outside the table writes nothing.
bool RenderFrame32Covering(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                           std::int32_t pitch);

}  // namespace qva
