#include "decode/primitives.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "decode/rle_stream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qva {
namespace {

constexpr std::size_t kBlockBytes = 7;
constexpr int kBlockSide = 4;

// Rounded (2*near + far) / 3 of two 4-bit channels. Both are scaled by 16 and multiplied
// by 21846 (one third in 16.16 fixed point, rounded up); the rounding never meets a tie.
// The reference form, which the block palette's all-channel form below must equal.
constexpr unsigned TwoThirdsChannel(unsigned near, unsigned far) {
    const unsigned scaled = ((2 * 16 * near + 16 * far) * 21846u) >> 16;
    return (scaled + 8) >> 4;
}

// The red, green and blue nibbles of a colour, each in an 11-bit field of one integer, so that a
// palette mix is worked out for all three channels at once.
constexpr int kFieldBits = 11;
constexpr std::uint64_t kFieldOnes = (std::uint64_t{1} << (2 * kFieldBits)) | (std::uint64_t{1} << kFieldBits) | 1u;

constexpr std::uint64_t SpreadChannels(unsigned red, unsigned green, unsigned blue) {
    return (std::uint64_t{red} << (2 * kFieldBits)) | (std::uint64_t{green} << kFieldBits) | blue;
}

// Rounded (2 * near + far) / 3 in every field: with no ties that is (2 * near + far + 1) div 3,
// and for a dividend of at most 46 the division is (v * 43) >> 7, a product that stays inside
// its field.
constexpr std::uint16_t TwoThirdsColour(std::uint64_t near, std::uint64_t far) {
    const std::uint64_t scaled = (2 * near + far + kFieldOnes) * 43u >> 7;
    const auto field = [&](int index) { return static_cast<unsigned>(scaled >> (index * kFieldBits)) & 15u; };
    return static_cast<std::uint16_t>(0xF000u | (field(2) << 8) | (field(1) << 4) | field(0));
}

constexpr bool MixesMatchTheReference() {
    for (unsigned near = 0; near < 16; ++near) {
        for (unsigned far = 0; far < 16; ++far) {
            const unsigned reference = TwoThirdsChannel(near, far);
            if (TwoThirdsColour(SpreadChannels(near, near, near), SpreadChannels(far, far, far)) !=
                (0xF000u | (reference << 8) | (reference << 4) | reference)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(MixesMatchTheReference());

// Bytes 0-2 hold blue, green and red, colour 0 in the high nibble and colour 1 in the low.
std::array<std::uint16_t, 4> BlockPalette(const std::uint8_t* block) {
    const std::uint64_t colour0 = SpreadChannels(block[2] >> 4, block[1] >> 4, block[0] >> 4);
    const std::uint64_t colour1 = SpreadChannels(block[2] & 15u, block[1] & 15u, block[0] & 15u);
    return {
        static_cast<std::uint16_t>(0xF000u | ((block[2] & 0xF0u) << 4) | (block[1] & 0xF0u) | (block[0] >> 4)),
        static_cast<std::uint16_t>(0xF000u | ((block[2] & 15u) << 8) | ((block[1] & 15u) << 4) | (block[0] & 15u)),
        TwoThirdsColour(colour0, colour1),
        TwoThirdsColour(colour1, colour0),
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
        const __m128i indices = _mm_set1_epi16(static_cast<short>(block[3 + y] | (block[4 + y] << 8)));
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

bool DecodeBlocks4x4(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination, int width,
                     int height) {
    if (width < kBlockSide || height < kBlockSide) return true;
    const std::size_t rowWords = static_cast<std::size_t>(width);
    const std::size_t coveredRows = std::min(static_cast<std::size_t>(height), destination.size() / rowWords);
    const std::size_t blocksX = rowWords / kBlockSide;
    const std::size_t blocksY = coveredRows / kBlockSide;
    std::size_t in = 0;
    for (std::size_t by = 0; by < blocksY; ++by) {
        for (std::size_t bx = 0; bx < blocksX; ++bx) {
            if (kBlockBytes > source.size() - in) return true;
            DecodeBlock(source.data() + in, destination.data() + by * kBlockSide * rowWords + bx * kBlockSide,
                        rowWords);
            in += kBlockBytes;
        }
    }
    return true;
}

bool RleDecode16(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination) {
    TRle16Stream(source).Decode(destination);
    return true;
}

bool RleDecode8(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    TRle8Stream(source).Decode(destination);
    return true;
}

bool RleDecode8Pairs(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination) {
    TRle8PairsStream(source).Decode(destination);
    return true;
}

}  // namespace qva
