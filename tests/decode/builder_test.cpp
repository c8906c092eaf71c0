// The test archive builder's encoders must give streams that the decoders expand back to the
// input; every other suite builds its fixtures on them.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/archive_builder.h"
#include "support/case_names.h"
#include "decode/primitives.h"

namespace {

using qvatest::Bytes;

std::vector<std::uint16_t> Words(std::initializer_list<int> runs) {
    // runs: pairs of (count, value)
    std::vector<std::uint16_t> words;
    for (auto it = runs.begin(); it != runs.end(); it += 2) words.insert(words.end(), static_cast<std::size_t>(*it),
                                                                        static_cast<std::uint16_t>(*(it + 1)));
    return words;
}

std::vector<std::uint16_t> Counting(std::size_t count) {
    std::vector<std::uint16_t> words(count);
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(i * 977);
    return words;
}

TEST(BuilderEncoderTest, Rle16RoundTripsRunsLiteralsAndLongStretches) {
    for (const auto& words : {Words({}), Words({1, 5}), Words({3, 0x1234, 1, 1, 1, 2}), Words({300, 0xFF00}),
                              Counting(400), Words({2, 7, 1, 8, 2, 7, 130, 9, 1, 0})}) {
        const Bytes stream = qvatest::EncodeRle16(words);
        std::vector<std::uint16_t> decoded(words.size(), 0xDEAD);
        EXPECT_EQ(qva::RleDecode16(stream, decoded), words.size());
        EXPECT_EQ(decoded, words) << "size " << words.size();
    }
    EXPECT_EQ(qvatest::EncodeRle16(Words({3, 0x1234})), (Bytes{0x03, 0x34, 0x12}));
}

TEST(BuilderEncoderTest, Rle8AndPairsRoundTrip) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<std::uint8_t>(i < 300 ? 0x80 : (i * 31) >> (i % 3)));
    std::vector<std::uint8_t> decoded(bytes.size());
    EXPECT_EQ(qva::RleDecode8(qvatest::EncodeRle8(bytes), decoded), bytes.size());
    EXPECT_EQ(decoded, bytes);

    std::vector<std::uint8_t> pairs;
    for (std::uint8_t b : bytes) pairs.insert(pairs.end(), 2, b);
    pairs.push_back(0x42);  // an odd last byte
    std::vector<std::uint8_t> decodedPairs(pairs.size());
    EXPECT_EQ(qva::RleDecode8Pairs(qvatest::EncodeRle8Pairs(pairs), decodedPairs), pairs.size());
    EXPECT_EQ(decodedPairs, pairs);

    EXPECT_THROW(qvatest::EncodeRle8Pairs(std::vector<std::uint8_t>{1, 2}), std::invalid_argument);
}

TEST(BuilderEncoderTest, BlocksRoundTripEveryPaletteEntryAndRejectTheRest) {
    // 8x4: a block using all four entries of the palette 0x321 / 0xDEF, and a flat block.
    const std::uint16_t c0 = 0x321;
    const std::uint16_t c1 = 0xDEF;
    std::vector<std::uint16_t> pixels(8 * 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            pixels[static_cast<std::size_t>(y * 8 + x)] =
                x < 4 ? qvatest::BlockPaletteEntry(c0, c1, (x + y) % 4) : std::uint16_t{0xF5A5};
        }
    }
    EXPECT_EQ(qvatest::BlockPaletteEntry(c0, c1, 2), 0xF666);
    EXPECT_EQ(qvatest::BlockPaletteEntry(c0, c1, 3), 0xFAAA);
    const Bytes blocks = qvatest::EncodeBlocks4x4(pixels, 8, 4);
    ASSERT_EQ(blocks.size(), 14u);
    std::vector<std::uint16_t> decoded(pixels.size());
    EXPECT_EQ(qva::DecodeBlocks4x4(blocks, decoded, 8, 4), pixels.size());
    EXPECT_EQ(decoded, pixels);

    pixels[0] = 0xF001;  // a fifth colour in the first block
    EXPECT_THROW(qvatest::EncodeBlocks4x4(pixels, 8, 4), std::invalid_argument);
}

// The frame makers lay every format out as the archive stores it. The makers, the frame-table
// walk and the payload reader all take the layouts from one format table, so these payloads,
// written out by hand, are what pins that table.
struct LayoutCase {
    const char* Name;
    std::uint8_t Format;
    int Width;
    int Height;
    bool Tiled;
    Bytes Payload;
};

class BuilderLayoutTest : public testing::TestWithParam<LayoutCase> {};

// 2 x 1 pixels: an opaque one (ARGB4444 0xF123, RGB565 0x1106) and a transparent one (0x0456,
// 0x42AC); 4 x 4 pixels all of the opaque colour for the block formats.
qvatest::Picture LayoutPicture(int width, int height) {
    qvatest::Picture picture{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0xFF112233)};
    if (height == 1) picture.Argb[1] = 0x00445566;
    return picture;
}

TEST_P(BuilderLayoutTest, WritesThePayloadAsStored) {
    const LayoutCase& c = GetParam();
    const qvatest::Frame frame = qvatest::MakeFrame(c.Format, LayoutPicture(c.Width, c.Height));
    EXPECT_EQ(frame.Payload, c.Payload);
    EXPECT_EQ(frame.BlocksX, c.Tiled ? 1 : 0);
    EXPECT_EQ(frame.BlocksY, c.Tiled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormat, BuilderLayoutTest,
    testing::Values(
        // Tile header (width - 1, height - 1), then the tile's planes.
        LayoutCase{"Tiled4444", 2, 2, 1, true, {0x01, 0x00, 0x23, 0xF1, 0x56, 0x04}},
        LayoutCase{"TiledRle17", 17, 2, 1, true, {0x01, 0x00, 5, 0, 0, 0, 0x82, 0x23, 0xF1, 0x56, 0x04}},
        LayoutCase{"TiledRle18", 18, 2, 1, true, {0x01, 0x00, 5, 0, 0, 0, 0x82, 0x23, 0xF1, 0x56, 0x04}},
        LayoutCase{"TiledBlock", 34, 4, 4, true, {0x03, 0x03, 7, 0, 0, 0, 0x33, 0x22, 0x11, 0, 0, 0, 0}},
        // The alpha plane in pairs: 8 units of 0xFF for 16 pixels.
        LayoutCase{"TiledBlockAlpha", 98, 4, 4, true,
                   {0x03, 0x03, 7, 0, 0, 0, 0x33, 0x22, 0x11, 0, 0, 0, 0, 2, 0, 0, 0, 0x08, 0xFF}},
        LayoutCase{"Rle565Alpha", 6, 2, 1, false,
                   {5, 0, 0, 0, 0x82, 0x06, 0x11, 0xAC, 0x42, 3, 0, 0, 0, 0x82, 0xFF, 0x00}},
        // The transparent pixel becomes the colour key 0xFF00.
        LayoutCase{"Rle565Key", 24, 2, 1, false, {5, 0, 0, 0, 0x82, 0x06, 0x11, 0x00, 0xFF}},
        LayoutCase{"Chunk", 40, 2, 1, false, {8, 0, 0, 0, 0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x00}},
        // Colours, alpha, then the unused plane.
        LayoutCase{"Raw565Alpha", 130, 2, 1, false, {0x06, 0x11, 0xAC, 0x42, 0xFF, 0x00, 0xEE, 0xEE}},
        LayoutCase{"Raw565Key", 136, 2, 1, false, {0x06, 0x11, 0x00, 0xFF}}),
    qvatest::CaseName());

}  // namespace
