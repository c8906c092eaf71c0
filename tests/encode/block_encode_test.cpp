// The 4x4 block encoder against the real decoder: exact where a block palette holds the block,
// and against an exhaustive search of end colours elsewhere.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <random>
#include <vector>

#include "decode/primitives.h"
#include "encode/block_encode.h"
#include "support/archive_builder.h"

namespace {

using qva::TColourRange;

constexpr int kPixels = 16;

// 4-bit levels of one colour: blue, green, red.
using Levels = std::array<int, 3>;

int Widened(int level, TColourRange range) { return range == TColourRange::Full ? level * 17 : level * 16; }

Levels LevelsOf(std::uint16_t argb4444) { return {argb4444 & 15, (argb4444 >> 4) & 15, (argb4444 >> 8) & 15}; }

std::int64_t SquaredDistance(const Levels& levels, const std::uint8_t* channels, TColourRange range) {
    std::int64_t sum = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const int difference = Widened(levels[static_cast<std::size_t>(ch)], range) - channels[ch];
        sum += difference * difference;
    }
    return sum;
}

// The error of the encoder's block as the real decoder expands it.
std::int64_t EncodedError(const qva::TBlockPixels& block, TColourRange range, std::vector<std::uint16_t>* decoded = nullptr) {
    std::array<std::uint8_t, 7> bytes{};
    qva::EncodeBlock4x4(block, range, bytes.data());
    std::vector<std::uint16_t> words(kPixels);
    qva::DecodeBlocks4x4(bytes, words, 4, 4);
    std::int64_t error = 0;
    for (int p = 0; p < kPixels; ++p) {
        if (block.Seen[p]) error += SquaredDistance(LevelsOf(words[static_cast<std::size_t>(p)]), block.Channels[p], range);
    }
    if (decoded != nullptr) *decoded = words;
    return error;
}

// The least error of any pair of end colours whose every channel lies within `margin` levels of
// the block's own levels, palettes formed by the test builder's independent code.
std::int64_t ExhaustiveError(const qva::TBlockPixels& block, TColourRange range, int margin) {
    Levels low = {15, 15, 15};
    Levels high = {0, 0, 0};
    for (int p = 0; p < kPixels; ++p) {
        for (std::size_t ch = 0; ch < 3; ++ch) {
            const int level = (block.Channels[p][ch] + 8) / (range == TColourRange::Full ? 17 : 16);
            low[ch] = std::max(0, std::min(low[ch], level - margin));
            high[ch] = std::min(15, std::max(high[ch], level + margin));
        }
    }
    std::vector<std::uint16_t> colours;
    for (int r = low[2]; r <= high[2]; ++r)
        for (int g = low[1]; g <= high[1]; ++g)
            for (int b = low[0]; b <= high[0]; ++b) colours.push_back(static_cast<std::uint16_t>((r << 8) | (g << 4) | b));
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        for (std::size_t j = i; j < colours.size(); ++j) {
            std::array<Levels, 4> palette{};
            for (int k = 0; k < 4; ++k) palette[static_cast<std::size_t>(k)] = LevelsOf(qvatest::BlockPaletteEntry(colours[i], colours[j], k));
            std::int64_t error = 0;
            for (int p = 0; p < kPixels && error < best; ++p) {
                std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
                for (const Levels& entry : palette) nearest = std::min(nearest, SquaredDistance(entry, block.Channels[p], range));
                error += nearest;
            }
            best = std::min(best, error);
        }
    }
    return best;
}

qva::TBlockPixels BlockOfWords(const std::array<std::uint16_t, kPixels>& words, TColourRange range) {
    qva::TBlockPixels block;
    for (int p = 0; p < kPixels; ++p) {
        const Levels levels = LevelsOf(words[static_cast<std::size_t>(p)]);
        for (std::size_t ch = 0; ch < 3; ++ch) block.Channels[p][ch] = static_cast<std::uint8_t>(Widened(levels[ch], range));
        block.Seen[p] = true;
    }
    return block;
}

TEST(BlockEncodeTest, BlocksThatAPaletteHoldsComeBackExactly) {
    const std::uint16_t c0 = 0x321;
    const std::uint16_t c1 = 0xDEF;
    std::array<std::uint16_t, kPixels> everyEntry{};
    std::array<std::uint16_t, kPixels> mixesOnly{};
    std::array<std::uint16_t, kPixels> oneEndAndAMix{};
    for (int p = 0; p < kPixels; ++p) {
        everyEntry[static_cast<std::size_t>(p)] = qvatest::BlockPaletteEntry(c0, c1, p / 4);
        mixesOnly[static_cast<std::size_t>(p)] = qvatest::BlockPaletteEntry(c0, c1, 2 + p % 2);
        oneEndAndAMix[static_cast<std::size_t>(p)] = qvatest::BlockPaletteEntry(0x0F0, 0x00F, p % 3 == 0 ? 3 : 1);
    }
    for (TColourRange range : {TColourRange::Full, TColourRange::Stored}) {
        for (const auto& words : {everyEntry, mixesOnly, oneEndAndAMix}) {
            std::vector<std::uint16_t> decoded;
            EXPECT_EQ(EncodedError(BlockOfWords(words, range), range, &decoded), 0);
            EXPECT_EQ(decoded, std::vector<std::uint16_t>(words.begin(), words.end()));
            // Pixels that are not seen keep their colours too when the palette holds them.
            qva::TBlockPixels partlySeen = BlockOfWords(words, range);
            for (int p = 0; p < kPixels; p += 2) partlySeen.Seen[p] = false;
            EncodedError(partlySeen, range, &decoded);
            EXPECT_EQ(decoded, std::vector<std::uint16_t>(words.begin(), words.end()));
        }
    }
}

TEST(BlockEncodeTest, UnseenPixelsDoNotCount) {
    std::array<std::uint16_t, kPixels> words{};
    words.fill(0xF357);
    for (int p = 0; p < kPixels; p += 3) words[static_cast<std::size_t>(p)] = static_cast<std::uint16_t>(0xF000 | (p * 0x1F3));
    qva::TBlockPixels block = BlockOfWords(words, TColourRange::Full);
    for (int p = 0; p < kPixels; p += 3) block.Seen[p] = false;
    EXPECT_EQ(EncodedError(block, TColourRange::Full), 0);
}

// Blocks whose colours span up to two 4-bit steps per channel, off the 4-bit grid, where every
// pair of end colours within three steps of them can be tried.
TEST(BlockEncodeTest, ReachesTheOptimumOnMostBlocksAndIsNeverFarFromIt) {
    std::mt19937 random(34);
    constexpr int kBlocks = 100;
    int optimal = 0;
    double worstExcess = 0;
    for (int trial = 0; trial < kBlocks; ++trial) {
        const TColourRange range = trial % 4 == 3 ? TColourRange::Stored : TColourRange::Full;
        const int spread = 1 + trial % 2;
        qva::TBlockPixels block;
        Levels base{};
        for (int& level : base) level = static_cast<int>(random() % static_cast<unsigned>(16 - spread));
        for (int p = 0; p < kPixels; ++p) {
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const int level = base[ch] + static_cast<int>(random() % static_cast<unsigned>(spread + 1));
                const int noise = static_cast<int>(random() % 13) - 6;
                block.Channels[p][ch] = static_cast<std::uint8_t>(std::clamp(Widened(level, range) + noise, 0, 255));
            }
            block.Seen[p] = true;
        }
        const std::int64_t encoded = EncodedError(block, range);
        const std::int64_t best = ExhaustiveError(block, range, 3);
        EXPECT_LE(encoded, best + best / 5) << "block " << trial;
        if (encoded <= best) {
            ++optimal;
        } else {
            worstExcess = std::max(worstExcess, static_cast<double>(encoded - best) / static_cast<double>(best));
        }
    }
    std::cout << "optimal on " << optimal << " of " << kBlocks << " blocks; worst excess "
              << worstExcess * 100 << "% of the least squared error\n";
    EXPECT_GE(optimal, kBlocks * 9 / 10);
}

TEST(BlockEncodeTest, AreasLeaveTheirLastColumnsAndRowsUncovered) {
    // 9 x 6: two blocks in one block row; what lies right of and below them has no block.
    std::vector<std::uint8_t> pixels(9 * 6 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : (i / 4 % 9 < 4 ? 0x33 : 0xCC));
    const std::vector<std::uint8_t> blocks = qva::EncodeBlocks4x4(pixels.data(), 9, 9, 6, TColourRange::Full);
    ASSERT_EQ(blocks.size(), 14u);
    std::vector<std::uint16_t> decoded(9 * 6, 0);
    qva::DecodeBlocks4x4(blocks, decoded, 9, 6);
    EXPECT_EQ(decoded[0], 0xF333);
    EXPECT_EQ(decoded[4 + 9 * 3], 0xFCCC);
    EXPECT_EQ(decoded[8], 0);
    EXPECT_EQ(decoded[9 * 4], 0);
}

}  // namespace
