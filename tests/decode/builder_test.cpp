// The test archive builder's encoders must give streams that the decoders expand back to the
// input; every other suite builds its fixtures on them.

#include <gtest/gtest.h>

#include <stdexcept>

#include "support/archive_builder.h"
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
        qva::RleDecode16(stream, decoded);
        EXPECT_EQ(decoded, words) << "size " << words.size();
    }
    EXPECT_EQ(qvatest::EncodeRle16(Words({3, 0x1234})), (Bytes{0x03, 0x34, 0x12}));
}

TEST(BuilderEncoderTest, Rle8AndPairsRoundTrip) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<std::uint8_t>(i < 300 ? 0x80 : (i * 31) >> (i % 3)));
    std::vector<std::uint8_t> decoded(bytes.size());
    qva::RleDecode8(qvatest::EncodeRle8(bytes), decoded);
    EXPECT_EQ(decoded, bytes);

    std::vector<std::uint8_t> pairs;
    for (std::uint8_t b : bytes) pairs.insert(pairs.end(), 2, b);
    pairs.push_back(0x42);  // an odd last byte
    std::vector<std::uint8_t> decodedPairs(pairs.size());
    qva::RleDecode8Pairs(qvatest::EncodeRle8Pairs(pairs), decodedPairs);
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
    qva::DecodeBlocks4x4(blocks, decoded, 8, 4);
    EXPECT_EQ(decoded, pixels);

    pixels[0] = 0xF001;  // a fifth colour in the first block
    EXPECT_THROW(qvatest::EncodeBlocks4x4(pixels, 8, 4), std::invalid_argument);
}

}  // namespace
