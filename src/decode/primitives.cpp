#include "decode/primitives.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "archive/byte_order.h"
#include "archive/formats.h"
#include "decode/block_palette.h"
#include "decode/rle_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {
namespace {

constexpr std::size_t kPixelsPerBlock = kBlockSide * kBlockSide;

void DecodeBlock(const std::uint8_t* block, std::uint16_t* topLeft, std::size_t rowWords) {
#if defined(__SSE2__)
    const std::uint64_t palette = BlockPalette(block);
    // Two block rows at a time, one pixel per 16-bit lane: each lane tests its own two index
    // bits and picks its palette entry with masks.
    const __m128i lowBit = _mm_setr_epi16(1 << 0, 1 << 2, 1 << 4, 1 << 6, 1 << 8, 1 << 10, 1 << 12, 1 << 14);
    const __m128i highBit = _mm_slli_epi16(lowBit, 1);
    auto entry = [&](int index) { return _mm_set1_epi16(static_cast<short>(palette >> (16 * index))); };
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
    const auto words = BlockWords(block);
    for (int y = 0; y < kBlockSide; ++y) {
        std::copy_n(words.data() + kBlockSide * y, kBlockSide, topLeft + static_cast<std::size_t>(y) * rowWords);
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
