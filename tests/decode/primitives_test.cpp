#include "decode/primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "decode/rle_stream.h"
#include "support/archive_builder.h"

namespace qva {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

// Destinations start with a marker so that tests see which elements a decoder left alone.
constexpr std::uint16_t kUntouchedWord = 0xBEEF;
constexpr std::uint8_t kUntouchedByte = 0xEE;

struct Rle16Case {
    std::string name;
    Bytes stream;
    std::size_t destinationWords;
    Words expected;
    std::size_t written;
};

class RleDecode16Test : public testing::TestWithParam<Rle16Case> {};

TEST_P(RleDecode16Test, Expands) {
    Words destination(GetParam().destinationWords, kUntouchedWord);
    EXPECT_EQ(RleDecode16(GetParam().stream, destination), GetParam().written);
    EXPECT_EQ(destination, GetParam().expected);
}

// Short form for the expected lists, marking words that must keep their old value.
constexpr std::uint16_t U = kUntouchedWord;

INSTANTIATE_TEST_SUITE_P(
    Cases, RleDecode16Test,
    testing::Values(Rle16Case{"Repeat", {0x03, 0x34, 0x12}, 3, {0x1234, 0x1234, 0x1234}, 3},
                    Rle16Case{"Literal", {0x82, 0x01, 0x00, 0x02, 0x00}, 2, {0x0001, 0x0002}, 2},
                    Rle16Case{"EmptyRunsConsumeTheirBytes",
                              {0x80, 0x00, 0xAA, 0xBB, 0x01, 0x07, 0x00},
                              2,
                              {0x0007, U}, 1},
                    Rle16Case{"RepeatCutAtDestinationEnd", {0x7F, 0x11, 0x22}, 2, {0x2211, 0x2211}, 2},
                    Rle16Case{"LiteralCutAtDestinationEnd", {0x83, 1, 0, 2, 0, 3, 0}, 2, {0x0001, 0x0002}, 2},
                    // The second run's value lies past the chunk: decoding ends before it.
                    Rle16Case{"RepeatPastChunkEnds", {0x01, 0x05, 0x00, 0x02, 0x09}, 3, {0x0005, U, U}, 1},
                    Rle16Case{"LiteralPastChunkEnds", {0x01, 0x05, 0x00, 0x82, 0x01, 0x00, 0x02}, 3,
                              {0x0005, U, U}, 1},
                    Rle16Case{"EmptyStream", {}, 2, {U, U}, 0}),
    [](const auto& param) { return param.param.name; });

struct Rle8Case {
    std::string name;
    bool pairs;
    Bytes stream;
    std::size_t destinationBytes;
    Bytes expected;
    std::size_t written;
};

class RleDecode8Test : public testing::TestWithParam<Rle8Case> {};

TEST_P(RleDecode8Test, Expands) {
    Bytes destination(GetParam().destinationBytes, kUntouchedByte);
    const std::size_t written = GetParam().pairs ? RleDecode8Pairs(GetParam().stream, destination)
                                                 : RleDecode8(GetParam().stream, destination);
    EXPECT_EQ(written, GetParam().written);
    EXPECT_EQ(destination, GetParam().expected);
}

constexpr std::uint8_t E = kUntouchedByte;

INSTANTIATE_TEST_SUITE_P(
    Cases, RleDecode8Test,
    testing::Values(Rle8Case{"RepeatCutAtDestinationEnd", false, {0x07, 0xAA}, 5, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, 5},
                    Rle8Case{"LiteralThenRepeat", false, {0x82, 0x10, 0x20, 0x02, 0x30}, 4, {0x10, 0x20, 0x30, 0x30}, 4},
                    Rle8Case{"EmptyRuns", false, {0x00, 0x55, 0x80, 0x01, 0x66}, 2, {0x66, E}, 1},
                    Rle8Case{"LiteralPastChunkEnds", false, {0x01, 0x11, 0x83, 0x22, 0x33}, 4, {0x11, E, E, E}, 1},
                    Rle8Case{"PairsRepeat", true, {0x02, 0x7F}, 4, {0x7F, 0x7F, 0x7F, 0x7F}, 4},
                    Rle8Case{"PairsLiteral", true, {0x82, 0x10, 0x20}, 4, {0x10, 0x10, 0x20, 0x20}, 4},
                    // An odd destination cuts the last pair in half.
                    Rle8Case{"PairsCutInsideAPair", true, {0x82, 0x10, 0x20}, 3, {0x10, 0x10, 0x20}, 3},
                    Rle8Case{"PairsRepeatPastChunkEnds", true, {0x01, 0x44, 0x01}, 4, {0x44, 0x44, E, E}, 2}),
    [](const auto& param) { return param.param.name; });

// Every pixel of a width x height area decoded from `blocks`, row by row, of which the decoder
// says it wrote `written`.
Words DecodeArea(const Bytes& blocks, int width, int height, std::size_t written) {
    Words destination(static_cast<std::size_t>(width * height), kUntouchedWord);
    EXPECT_EQ(DecodeBlocks4x4(blocks, destination, width, height), written) << width << "x" << height;
    return destination;
}

Words Rows(std::initializer_list<std::uint16_t> rowColours) {
    Words pixels;
    // Each colour fills one row of four pixels, so the result fits only areas four pixels wide.
    for (std::uint16_t colour : rowColours) pixels.insert(pixels.end(), 4, colour);
    return pixels;
}

TEST(DecodeBlocks4x4, RowsTakeTheirIndexFromSuccessiveBytes) {
    EXPECT_EQ(DecodeArea({0x1F, 0x2E, 0x3D, 0x00, 0x55, 0xAA, 0xFF}, 4, 4, 16),
              Rows({0xF321, 0xFDEF, 0xF666, 0xFAAA}));
}

TEST(DecodeBlocks4x4, ColumnsTakeTheirIndexFromSuccessiveBitPairs) {
    const Words row = {0xFFFF, 0xF000, 0xFAAA, 0xF555};
    Words expected;
    for (int y = 0; y < 4; ++y) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(DecodeArea({0xF0, 0xF0, 0xF0, 0xE4, 0xE4, 0xE4, 0xE4}, 4, 4, 16), expected);
}

TEST(DecodeBlocks4x4, BlocksFillRowsLeftToRightThenDown) {
    // An 8x8 area: four single-colour blocks (all indices 0), colours 1, 2, 3, 4 in blue.
    Bytes blocks;
    for (std::uint8_t blue = 1; blue <= 4; ++blue) qvatest::PutBytes(blocks, std::array<std::uint8_t, 7>{std::uint8_t(blue << 4), 0, 0, 0, 0, 0, 0});
    const Words pixels = DecodeArea(blocks, 8, 8, 64);
    EXPECT_EQ(pixels[0], 0xF001);
    EXPECT_EQ(pixels[7], 0xF002);
    EXPECT_EQ(pixels[4 * 8], 0xF003);
    EXPECT_EQ(pixels[7 * 8 + 7], 0xF004);
}

TEST(DecodeBlocks4x4, LeavesPartialBlocksUnwritten) {
    const Bytes block = {0xF0, 0xF0, 0xF0, 0, 0, 0, 0};  // all white
    const Words six = DecodeArea(block, 6, 6, 16);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(six[static_cast<std::size_t>(y * 6 + x)], x < 4 && y < 4 ? 0xFFFF : kUntouchedWord)
                << x << "," << y;
        }
    }
    EXPECT_EQ(DecodeArea(block, 3, 8, 0), Words(24, kUntouchedWord));
    EXPECT_EQ(DecodeArea(block, 8, 3, 0), Words(24, kUntouchedWord));
}

TEST(DecodeBlocks4x4, StopsAtABlockCutShortByTheChunk) {
    Bytes blocks = {0xF0, 0xF0, 0xF0, 0, 0, 0, 0, 0xF0, 0xF0, 0xF0, 0, 0, 0};  // second block one byte short
    const Words pixels = DecodeArea(blocks, 8, 4, 16);
    EXPECT_EQ(pixels[0], 0xFFFF);
    EXPECT_EQ(pixels[4], kUntouchedWord);
}

TEST(DecodeBlocks4x4, NeverWritesPastASmallDestination) {
    const Bytes blocks(7 * 4, 0xFF);
    Words destination(8 * 5, kUntouchedWord);  // room for one block row of an 8x8 area
    EXPECT_EQ(DecodeBlocks4x4(blocks, destination, 8, 8), 32u);
    EXPECT_EQ(destination[8 * 4 - 1], 0xFFFF);
    EXPECT_EQ(destination[8 * 4], kUntouchedWord);
}

// Decoding a byte stream while writing ahead gives, piece by piece, what Decode gives: the same
// counts and elements, and the next piece goes on where the last stopped, also in a run that a
// piece cut. Streams of runs of every length up to the longest (empty ones too), cut short inside
// their last run or not, in pieces shorter and longer than a run.
TEST(RleStreamTest, DecodingWhileWritingAheadGivesWhatDecodeGives) {
    std::mt19937 random(3);
    for (int trial = 0; trial < 40; ++trial) {
        Bytes stream;
        while (stream.size() < 3000) {
            const auto units = static_cast<std::uint8_t>(random() % 4 == 0 ? 127 - random() % 3 : random() % 128);
            const bool literal = random() % 2 == 0;
            stream.push_back(static_cast<std::uint8_t>(units | (literal ? 0x80 : 0)));
            for (std::size_t i = 0; i < (literal ? units : 1u); ++i) stream.push_back(static_cast<std::uint8_t>(random()));
        }
        if (trial % 2 == 1) stream.resize(stream.size() - 1 - random() % 100);
        const std::size_t piece = std::array<std::size_t, 6>{1, 100, 128, 129, 700, 100000}[trial % 6];
        TRle8Stream plain(stream);
        TRle8Stream ahead(stream);
        for (std::size_t decoded = 1; decoded > 0;) {
            Bytes expected(piece, kUntouchedByte);
            Bytes got(piece, kUntouchedByte);
            decoded = plain.Decode(expected);
            ASSERT_EQ(ahead.DecodeWritingAhead(got), decoded) << "trial " << trial;
            ASSERT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(decoded), got.begin()))
                << "trial " << trial;
        }
    }
}

}  // namespace
}  // namespace qva
