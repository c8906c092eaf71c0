#pragma once

#include <array>
#include <cstdint>

#include "archive/byte_order.h"
#include "archive/formats.h"

// The four ARGB4444 colours of a 7-byte 4 x 4 block, shared by the block decoder and the
// renderers' drawing of blocks straight into rows.
namespace qva {

namespace block_palette_detail {

// Rounded (2*near + far) / 3 of two 4-bit channels. Both are scaled by 16 and multiplied
// by 21846 (one third in 16.16 fixed point, rounded up); the rounding never meets a tie.
constexpr unsigned TwoThirdsChannel(unsigned near, unsigned far) {
    const unsigned scaled = ((2 * 16 * near + 16 * far) * 21846u) >> 16;
    return (scaled + 8) >> 4;
}

// One channel of the four palette entries, entry k in bits 16k to 16k + 3, for a colour byte
// that holds the channel of colour 0 in its high nibble and of colour 1 in its low: c0, c1,
// (2*c0 + c1) / 3 and (2*c1 + c0) / 3.
constexpr std::array<std::uint64_t, 256> kChannelEntries = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned colour0 = byte >> 4;
        const unsigned colour1 = byte & 15u;
        table[byte] = colour0 | (std::uint64_t{colour1} << 16) |
                      (std::uint64_t{TwoThirdsChannel(colour0, colour1)} << 32) |
                      (std::uint64_t{TwoThirdsChannel(colour1, colour0)} << 48);
    }
    return table;
}();

}  // namespace block_palette_detail

// The block's palette, entry k in bits 16k to 16k + 15, every entry opaque. Bytes 0-2 hold
// blue, green and red.
inline std::uint64_t BlockPalette(const std::uint8_t* block) {
    using block_palette_detail::kChannelEntries;
    return 0xF000F000F000F000u | kChannelEntries[block[0]] | (kChannelEntries[block[1]] << 4) |
           (kChannelEntries[block[2]] << 8);
}

// Pixel (x, y) of a block takes the palette entry that bits 8y + 2x and 8y + 2x + 1 of this
// word give.
inline std::uint32_t BlockIndices(const std::uint8_t* block) { return LoadU32(block + 3); }

// The block's 16 colour words, row by row.
inline std::array<std::uint16_t, kBlockSide * kBlockSide> BlockWords(const std::uint8_t* block) {
    const std::uint64_t palette = BlockPalette(block);
    const std::uint32_t indices = BlockIndices(block);
    std::array<std::uint16_t, kBlockSide * kBlockSide> words{};
    for (unsigned i = 0; i < words.size(); ++i) {
        words[i] = static_cast<std::uint16_t>(palette >> (16 * ((indices >> (2 * i)) & 3u)));
    }
    return words;
}

}  // namespace qva
