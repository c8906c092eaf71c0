#include "decode/primitives.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "decode/rle_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {
namespace {

constexpr std::size_t kPixelsPerBlock = kBlockSide * kBlockSide;

// Rounded (2*near + far) / 3 of two 4-bit channels. Both are scaled by 16 and multiplied
// by 21846 (one third in 16.16 fixed point, rounded up); the rounding never meets a tie.
constexpr unsigned TwoThirdsChannel(unsigned near, unsigned far) {
    const unsigned scaled = ((2 * 16 * near + 16 * far) * 21846u) >> 16;
    return (scaled + 8) >> 4;
}

// The two mixed palette entries of a block, channel by channel: each of the block's colour
// bytes holds one channel of colour 0 in its high nibble and of colour 1 in its low, so a
// table indexed by that byte gives both mixes at once, (2*c0 + c1) / 3 at `shift` and
// (2*c1 + c0) / 3 at `shift` + 16.
constexpr std::array<std::uint32_t, 256> MixTable(unsigned shift) {
    std::array<std::uint32_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned colour0 = byte >> 4;
        const unsigned colour1 = byte & 15u;
        table[byte] =
            (TwoThirdsChannel(colour0, colour1) << shift) | (TwoThirdsChannel(colour1, colour0) << (shift + 16));
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kRedMixes = MixTable(8);
constexpr std::array<std::uint32_t, 256> kGreenMixes = MixTable(4);
constexpr std::array<std::uint32_t, 256> kBlueMixes = MixTable(0);

// Bytes 0-2 hold blue, green and red, colour 0 in the high nibble and colour 1 in the low.
std::array<std::uint16_t, 4> BlockPalette(const std::uint8_t* block) {
    const std::uint32_t mixes = 0xF000F000u | kRedMixes[block[2]] | kGreenMixes[block[1]] | kBlueMixes[block[0]];
    return {
        static_cast<std::uint16_t>(0xF000u | ((block[2] & 0xF0u) << 4) | (block[1] & 0xF0u) | (block[0] >> 4)),
        static_cast<std::uint16_t>(0xF000u | ((block[2] & 15u) << 8) | ((block[1] & 15u) << 4) | (block[0] & 15u)),
        static_cast<std::uint16_t>(mixes),
        static_cast<std::uint16_t>(mixes >> 16),
    };
}

// Pixel (x, y) of a block takes its palette index from bits 8y + 2x and 8y + 2x + 1.
void DecodeBlock(const std::uint8_t* block, std::uint16_t* topLeft, std::size_t rowWords) {
    const std::array<std::uint16_t, 4> palette = BlockPalette(block);
#if defined(__SSE2__)
    // Two block rows at a time, one pixel per 16-bit lane: each lane tests its own two index
    // bits and picks its palette entry with masks.
    const __m128i lowBit = _mm_setr_epi16(1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14);
    const __m128i highBit = _mm_slli_epi16(lowBit, 1);
    auto entry = [&](int index) { return _mm_set1_epi16(static_cast<short>(palette[static_cast<std::size_t>(index)])); };
    auto select = [](__m128i mask, __m128i whereSet, __m128i elsewhere) {
        return _mm_or_si128(_mm_and_si128(mask, whereSet), _mm_andnot_si128(mask, elsewhere));
    };
    const __m128i entry0 = entry(0), entry1 = entry(1), entry2 = entry(2), entry3 = entry(3);
    for (int y = 0; y < kBlockSide; y += 2) {
        const __m128i indices = _mm_set1_epi16(static_cast<short>(LoadU16(block + 3 + y)));
        const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(indices, lowBit), lowBit);
        const __m128i high = _mm_cmpeq_epi16(_mm_and_si128(indices, highBit), highBit);
        const __m128i words = select(high, select(low, entry3, entry2), select(low, entry1, entry0));
        std::uint16_t* row = topLeft + static_cast<std::size_t>(y) * rowWords;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row), words);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + rowWords), _mm_unpackhi_epi64(words, words));
    }
#else
    for (int y = 0; y < kBlockSide; ++y) {
        const unsigned indices = block[3 + y];
        std::uint16_t* row = topLeft + static_cast<std::size_t>(y) * rowWords;
        for (int x = 0; x < kBlockSide; ++x) row[x] = palette[(indices >> (2 * x)) & 3u];
    }
#endif
}

}  // namespace

std::size_t DecodeBlocks4x4(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination, int width,
                            int height) {
    if (width < kBlockSide || height < kBlockSide) return 0;
    const std::size_t rowWords = static_cast<std::size_t>(width);
    const std::size_t coveredRows = std::min(static_cast<std::size_t>(height), destination.size() / rowWords);
    const std::size_t blocksX = rowWords / kBlockSide;
    const std::size_t blocksY = coveredRows / kBlockSide;
    std::size_t in = 0;
    for (std::size_t by = 0; by < blocksY; ++by) {
        for (std::size_t bx = 0; bx < blocksX; ++bx) {
            if (kBlockBytes > source.size() - in) return in / kBlockBytes * kPixelsPerBlock;
            DecodeBlock(source.data() + in, destination.data() + by * kBlockSide * rowWords + bx * kBlockSide,
                        rowWords);
            in += kBlockBytes;
        }
    }
    return in / kBlockBytes * kPixelsPerBlock;
}

std::size_t RleDecode16(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination) {
    return TRle16Stream(source).Decode(destination);
}

std::size_t RleDecode8(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    return TRle8Stream(source).Decode(destination);
}

std::size_t RleDecode8Pairs(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    return TRle8PairsStream(source).Decode(destination);
}

}  // namespace qva
