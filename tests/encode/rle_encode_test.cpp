// The run-length encoders: streams the real decoders expand back to the input, as short as an
// exhaustive parse makes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "decode/primitives.h"
#include "encode/rle_encode.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fewest bytes any parse takes, trying every run at every place.
template <typename Unit>
std::size_t FewestBytes(const std::vector<Unit>& units) {
    const std::size_t unitBytes = sizeof(Unit);
    std::vector<std::size_t> best(units.size() + 1, std::numeric_limits<std::size_t>::max());
    best[0] = 0;
    for (std::size_t from = 0; from < units.size(); ++from) {
        bool allEqual = true;
        for (std::size_t length = 1; length <= 127 && from + length <= units.size(); ++length) {
            best[from + length] = std::min(best[from + length], best[from] + 1 + unitBytes * length);
            allEqual = allEqual && units[from + length - 1] == units[from];
            if (allEqual) best[from + length] = std::min(best[from + length], best[from] + 1 + unitBytes);
        }
    }
    return best.back();
}

// Runs of random lengths (mostly short, some past 127) of a few values, so that repeats and
// literals alternate in every way.
template <typename Unit>
std::vector<Unit> RunsOfFewValues(std::mt19937& random, std::size_t count) {
    std::vector<Unit> units;
    std::uniform_int_distribution<int> value(0, 5);
    std::geometric_distribution<int> length(0.35);
    while (units.size() < count) {
        const auto unit = static_cast<Unit>(value(random) * 0x1111);
        const std::size_t run = random() % 40 == 0 ? 100 + random() % 200 : 1 + static_cast<std::size_t>(length(random));
        units.insert(units.end(), std::min(run, count - units.size()), unit);
    }
    return units;
}

TEST(RleEncodeTest, WorkedStreams) {
    EXPECT_EQ(qva::RleEncode16(std::vector<std::uint16_t>{0x1234, 0x1234, 0x1234}), (Bytes{0x03, 0x34, 0x12}));
    EXPECT_EQ(qva::RleEncode16(std::vector<std::uint16_t>{1, 2}), (Bytes{0x82, 0x01, 0x00, 0x02, 0x00}));
    EXPECT_EQ(qva::RleEncode16(std::vector<std::uint16_t>{}), Bytes{});
    // Two equal bytes in the middle of a literal do not pay for a repeat run of their own.
    EXPECT_EQ(qva::RleEncode8(Bytes{1, 2, 2, 3}), (Bytes{0x84, 1, 2, 2, 3}));
    const Bytes longRun = qva::RleEncode8(Bytes(130, 9));  // two repeat runs, 127 + 3 in some order
    ASSERT_EQ(longRun.size(), 4u);
    EXPECT_EQ(longRun[0] + longRun[2], 130);
    EXPECT_EQ(qva::RleEncode8Pairs(Bytes{0x7F}), (Bytes{0x81, 0x7F}));
}

TEST(RleEncodeTest, StreamsDecodeToTheInputAndAreAsShortAsAnyParse) {
    std::mt19937 random(21);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t count = 1 + random() % 700;
        const auto words = RunsOfFewValues<std::uint16_t>(random, count);
        const Bytes stream16 = qva::RleEncode16(words);
        std::vector<std::uint16_t> decodedWords(words.size(), 0xDEAD);
        qva::RleDecode16(stream16, decodedWords);
        ASSERT_EQ(decodedWords, words);
        EXPECT_EQ(stream16.size(), FewestBytes(words)) << "trial " << trial;

        const auto bytes = RunsOfFewValues<std::uint8_t>(random, count);
        const Bytes stream8 = qva::RleEncode8(bytes);
        Bytes decodedBytes(bytes.size(), 0xEE);
        qva::RleDecode8(stream8, decodedBytes);
        ASSERT_EQ(decodedBytes, bytes);
        EXPECT_EQ(stream8.size(), FewestBytes(bytes)) << "trial " << trial;
    }
}

// Past one stretch of the parse the stream still decodes whole, and stays close to optimal.
TEST(RleEncodeTest, LongStreamsDecodeWholeAcrossStretches) {
    std::mt19937 random(5);
    const auto words = RunsOfFewValues<std::uint16_t>(random, 200'000);
    const Bytes stream = qva::RleEncode16(words);
    std::vector<std::uint16_t> decoded(words.size());
    qva::RleDecode16(stream, decoded);
    EXPECT_EQ(decoded, words);
    EXPECT_LE(stream.size(), FewestBytes(words) + 16);
}

TEST(RleEncodeTest, PairsTakeTheRoundedMeanAndCountTheBytesChanged) {
    const qva::TPairedBytes paired = qva::PairUp(Bytes{10, 10, 0, 255, 7, 8, 200});
    EXPECT_EQ(paired.Units, (Bytes{10, 128, 8, 200}));
    EXPECT_EQ(paired.Changed, 3);  // 0, 255 and 7

    Bytes decoded(7);
    qva::RleDecode8Pairs(qva::RleEncode8Pairs(paired.Units), decoded);
    EXPECT_EQ(decoded, (Bytes{10, 10, 128, 128, 8, 8, 200}));
}

}  // namespace
