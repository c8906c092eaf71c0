// Block-coded areas drawn straight into rows, by every instruction set, against the per-pixel
// functions over the words DecodeBlocks4x4 gives; and the block palette's mixes against the
// builder's own arithmetic.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "archive/formats.h"
#include "decode/frame_payload.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"
#include "decode/primitives.h"
#include "support/archive_builder.h"

namespace qva {
namespace {

using qvatest::Bytes;

// One band of a block area: `Width` x `Height` visible pixels of stored rows `RowLength` words
// long, the band's tile holding `StoredRows` rows from it (whole block rows of them have
// blocks), of whose blocks the chunk holds `ChunkBlocks`.
struct BlockArea {
    int Width;
    std::size_t RowLength;
    int Height;
    int StoredRows;
    std::size_t ChunkBlocks;
};

constexpr std::size_t kWhole = ~std::size_t{0};

// Random blocks, one in four with channel bytes at the ends of the nibble range, where the
// mixes of the two colours are at their extremes.
Bytes RandomBlocks(std::size_t count, std::mt19937& random) {
    constexpr std::array<std::uint8_t, 4> kExtremes = {0x00, 0x0F, 0xF0, 0xFF};
    Bytes blocks;
    for (std::size_t b = 0; b < count; ++b) {
        for (std::size_t i = 0; i < kBlockBytes; ++i) {
            const bool extreme = b % 4 == 0 && i < 3;
            blocks.push_back(extreme ? kExtremes[random() % 4] : static_cast<std::uint8_t>(random()));
        }
    }
    return blocks;
}

// Alpha bytes in cells of 16 x 4 pixels (a vector group's rows), each cell transparent, opaque,
// transparent but for one pixel, or of mixed bytes with many 0 and 255: the kernels pass over
// or store whole groups and blend the rest.
std::vector<std::uint8_t> RandomAlpha(std::size_t rowLength, std::size_t rows, std::mt19937& random) {
    const std::size_t cellsPerRow = (rowLength + 15) / 16;
    std::vector<unsigned> kinds(cellsPerRow * ((rows + 3) / 4));
    std::vector<std::size_t> lonePixel(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        kinds[i] = random() % 4;
        lonePixel[i] = random() % 64;
    }
    std::vector<std::uint8_t> alpha(rowLength * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        for (std::size_t x = 0; x < rowLength; ++x) {
            const std::size_t cell = y / 4 * cellsPerRow + x / 16;
            const unsigned mixed = random() % 4;
            std::uint8_t& a = alpha[y * rowLength + x];
            switch (kinds[cell]) {
                case 0: a = 0; break;
                case 1: a = 255; break;
                case 2: a = (y % 4) * 16 + x % 16 == lonePixel[cell] ? static_cast<std::uint8_t>(1 + random() % 255) : 0; break;
                default: a = mixed == 0 ? 0 : mixed == 1 ? 255 : static_cast<std::uint8_t>(random()); break;
            }
        }
    }
    return alpha;
}

struct Fixture {
    std::vector<std::uint16_t> Words;  // what DecodeBlocks4x4 makes of the band, 0 where no block is
    std::vector<std::uint8_t> Alpha;
    Bytes Blocks;
    TDecodedArea Area;
};

constexpr int kLeft = 3;
constexpr int kTop = 1;

Fixture MakeFixture(const BlockArea& shape, bool withAlpha, std::mt19937& random) {
    Fixture f;
    const std::size_t blockRows = static_cast<std::size_t>(shape.StoredRows / kBlockSide);
    const std::size_t all = blockRows * (shape.RowLength / kBlockSide);
    f.Blocks = RandomBlocks(std::min(all, shape.ChunkBlocks), random);
    f.Words.assign(shape.RowLength * static_cast<std::size_t>(shape.StoredRows), 0);
    DecodeBlocks4x4(f.Blocks, f.Words, static_cast<int>(shape.RowLength), shape.StoredRows);
    if (withAlpha) f.Alpha = RandomAlpha(shape.RowLength, static_cast<std::size_t>(shape.StoredRows), random);
    f.Area.Pixels = withAlpha ? TAreaPixels::Argb4444Alpha8 : TAreaPixels::Argb4444;
    f.Area.Left = kLeft;
    f.Area.Top = kTop;
    f.Area.Width = shape.Width;
    f.Area.Height = shape.Height;
    f.Area.RowLength = shape.RowLength;
    f.Area.Alpha = f.Alpha;
    f.Area.ColourBlocks = std::span<const std::uint8_t>(f.Blocks);
    return f;
}

// Rows with a margin around the area, in random bytes that must stay as they are.
template <typename Pixel>
struct Rows {
    int Pitch;
    std::vector<std::uint8_t> Data;

    Rows(const BlockArea& shape, std::mt19937& random)
        : Pitch(static_cast<int>(sizeof(Pixel)) * (kLeft + shape.Width + 5)),
          Data(static_cast<std::size_t>(Pitch) * static_cast<std::size_t>(kTop + shape.Height + 2)) {
        for (auto& b : Data) b = static_cast<std::uint8_t>(random());
    }
    std::uint8_t* At(int x, int y) {
        return Data.data() + static_cast<std::size_t>(Pitch) * static_cast<std::size_t>(kTop + y) +
               sizeof(Pixel) * static_cast<std::size_t>(kLeft + x);
    }
};

// Around a vector group of two and of four blocks; widths and heights that cut blocks and
// block rows, or leave columns and rows no block reaches; chunks that end early; areas without
// any block.
constexpr BlockArea kShapes[] = {
    {256, 256, 8, 8, kWhole},  {256, 256, 32, 32, kWhole}, {37, 64, 9, 12, kWhole}, {5, 9, 30, 30, kWhole},
    {64, 64, 8, 8, 20},        {1, 1, 1, 1, kWhole},       {4, 4, 4, 4, kWhole},    {3, 6, 7, 7, kWhole},
    {28, 28, 4, 4, kWhole},    {26, 27, 6, 6, kWhole},     {100, 256, 3, 4, 0},     {17, 19, 17, 20, 11},
};

TEST(DrawBlocks32, MatchesTheWideningOfTheDecodedWords) {
    std::mt19937 random(34);
    for (const BlockArea& shape : kShapes) {
        for (const bool withAlpha : {false, true}) {
            const Fixture f = MakeFixture(shape, withAlpha, random);
            for (const TPixelRowKernels* kernels : PixelRowKernelSets()) {
                Rows<std::uint32_t> rows(shape, random);
                Rows<std::uint32_t> expected = rows;
                for (int y = 0; y < shape.Height; ++y) {
                    for (int x = 0; x < shape.Width; ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * shape.RowLength + static_cast<std::size_t>(x);
                        const std::uint16_t word = f.Words[at];
                        const std::uint32_t pixel = withAlpha ? Alpha8ToPixel32(f.Alpha[at]) | Rgb4ToPixel32(word)
                                                              : ((word & 0xF000u) << 16) | Rgb4ToPixel32(word);
                        std::memcpy(expected.At(x, y), &pixel, sizeof pixel);
                    }
                }
                kernels->DrawBlocks32(f.Area, rows.At(-kLeft, -kTop), rows.Pitch);
                EXPECT_EQ(rows.Data, expected.Data) << kernels->Name << (withAlpha ? " with alpha, " : ", ")
                                                      << shape.Width << " of " << shape.RowLength << " x "
                                                      << shape.Height << ", " << f.Blocks.size() / kBlockBytes
                                                      << " blocks";
            }
        }
    }
}

TEST(BlendBlocks16, MatchesTheBlendOfTheDecodedWords) {
    std::mt19937 random(98);
    for (const BlockArea& shape : kShapes) {
        for (const bool withAlpha : {false, true}) {
            const Fixture f = MakeFixture(shape, withAlpha, random);
            for (const TPixelRowKernels* kernels : PixelRowKernelSets()) {
                for (const std::uint16_t tint : {0xFFFF, 0x0000, 0x5283, 0xF800}) {
                    Rows<std::uint16_t> rows(shape, random);
                    Rows<std::uint16_t> expected = rows;
                    for (int y = 0; y < shape.Height; ++y) {
                        for (int x = 0; x < shape.Width; ++x) {
                            const std::size_t at =
                                static_cast<std::size_t>(y) * shape.RowLength + static_cast<std::size_t>(x);
                            const std::uint16_t tinted = TintArgb4444(tint, f.Words[at]);
                            std::uint16_t word;
                            std::memcpy(&word, expected.At(x, y), sizeof word);
                            if (withAlpha) {
                                BlendArgb4444Alpha8(f.Alpha[at], tinted, word);
                            } else {
                                BlendArgb4444(tinted, word);
                            }
                            std::memcpy(expected.At(x, y), &word, sizeof word);
                        }
                    }
                    kernels->BlendBlocks16(f.Area, rows.At(-kLeft, -kTop), rows.Pitch, tint);
                    EXPECT_EQ(rows.Data, expected.Data)
                        << kernels->Name << (withAlpha ? " with alpha, " : ", ") << "tint " << tint << ", "
                        << shape.Width << " of " << shape.RowLength << " x " << shape.Height << ", "
                        << f.Blocks.size() / kBlockBytes << " blocks";
                }
            }
        }
    }
}

// Every channel byte, so every pair of colour nibbles: the four entries are colour 0, colour 1
// and the two rounded thirds between them, as the builder works them out.
TEST(DecodeBlocks4x4, MixesEveryPairOfColoursAsTheBuilderDoes) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        for (const int channel : {0, 1, 2}) {
            Bytes block(kBlockBytes, 0);
            block[static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(byte);
            block[3] = 0xE4;  // row 0 takes entries 0, 1, 2 and 3
            std::vector<std::uint16_t> words(16);
            ASSERT_EQ(DecodeBlocks4x4(block, words, 4, 4), 16u);
            const int shift = 4 * channel;
            const auto c0 = static_cast<std::uint16_t>((byte >> 4) << shift);
            const auto c1 = static_cast<std::uint16_t>((byte & 15u) << shift);
            for (int index = 0; index < 4; ++index) {
                EXPECT_EQ(words[static_cast<std::size_t>(index)], qvatest::BlockPaletteEntry(c0, c1, index))
                    << "byte " << byte << " of channel " << channel << ", entry " << index;
            }
        }
    }
}

}  // namespace
}  // namespace qva
