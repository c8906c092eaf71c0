#pragma once

#include <cstddef>
#include <cstdint>

namespace qva {

// The colours of the 32-bit outputs other than TGA: as the game shows them (ToShownColours: the
// full range, where a full channel is 255, and the colour key transparent), or the values the
// TGA files carry (a full 4-bit channel is 240, the key opaque).
enum class TColourRange { Full, Stored };

// RenderFrame32 widens stored channels by shifting, so a full 4-bit channel becomes 240 and a
// full 5-bit one 248, and it stores the colour key 0xFF00 of formats 24 and 136 as an opaque
// pixel: the values the TGA files carry. The outputs made for looking at and for engines want
// the colours the game shows instead:
// - the full range, where a full channel is 255: each channel's stored bits are repeated into
//   its low bits (5 bits: c << 3 | c >> 2; 6 bits: c << 2 | c >> 4; 4 bits: c << 4 | c). 8-bit
//   alpha planes and the opaque alpha of the colour-key formats stay as they are;
// - the colour key transparent, as the 16-bit renderer leaves the background there: a key pixel
//   becomes transparent black (0), like the pixels no frame covers.
//
// Turns `count` pixels (bytes B, G, R, A) that RenderFrame32 produced for an image of format
// code `format` into those colours, in place. Pixels the renderer did not write must be 0,
// which stays 0. Formats that are not drawn leave the pixels unchanged.
void ToShownColours(std::uint8_t format, std::uint8_t* pixels, std::size_t count);

}  // namespace qva
