#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "decode/full_range.h"

// The 4x4 block coder (formats 34 and 98): each block of 4 x 4 pixels is stored as two 12-bit
// end colours and a 2-bit index per pixel into the palette the decoder forms from them (the two
// ends and their 1/3 and 2/3 mixes, decode/primitives.h). The encoder looks for the pair of end
// colours with the least squared error against the picture's 8-bit channels, measured as the
// export shows the decoded colours (widened by `range`). When the block's colours, narrowed to 4
// bits, are all in one palette, it takes the best such palette outright (an unedited export
// comes back exactly); otherwise it starts from the block's principal axis and its bounding box,
// fits the ends to the pixels by least squares and refines them over neighbouring 4-bit values.
namespace qva {

// The blocks of a width x height area of 32-bit pixels (bytes B, G, R, A; `rowPixels` pixels
// from one row's start to the next), in block rows from the top; the last width % 4 columns
// and height % 4 rows have no block. Alpha plays no part; where `alpha` is given (the area's
// stored alpha, one byte per pixel in rows of `width`), pixels of alpha 0 are not seen and
// their colour does not matter.
std::vector<std::uint8_t> EncodeBlocks4x4(const std::uint8_t* pixels, std::size_t rowPixels, int width, int height,
                                          TColourRange range, std::span<const std::uint8_t> alpha = {});

// One block's sixteen pixels (row by row, 3 channels each: blue, green, red) and whether each is
// seen; gives the 7 bytes of the block. The squared error of the result is `*error` when asked.
struct TBlockPixels {
    std::uint8_t Channels[16][3] = {};
    bool Seen[16] = {};
};
void EncodeBlock4x4(const TBlockPixels& block, TColourRange range, std::uint8_t* out, std::int64_t* error = nullptr);

}  // namespace qva
