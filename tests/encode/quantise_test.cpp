// Narrowing 8-bit channels must invert the exports' widening exactly and otherwise pick the
// nearest stored value; checked on every input of every width.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "archive/formats.h"
#include "decode/full_range.h"
#include "encode/quantise.h"

namespace {

using qva::TColourRange;

struct TWidth {
    unsigned Bits;
    TColourRange Range;
};

constexpr std::array kWidths = {TWidth{4, TColourRange::Full},   TWidth{5, TColourRange::Full},
                                TWidth{6, TColourRange::Full},   TWidth{4, TColourRange::Stored},
                                TWidth{5, TColourRange::Stored}, TWidth{6, TColourRange::Stored}};

int Distance(unsigned stored, unsigned value, const TWidth& width) {
    return std::abs(static_cast<int>(qva::WidenChannel(static_cast<std::uint8_t>(stored), width.Bits, width.Range)) -
                    static_cast<int>(value));
}

TEST(QuantiseTest, EveryWidenedValueGoesBackAndEveryInputToTheNearestStoredValue) {
    for (const TWidth& width : kWidths) {
        SCOPED_TRACE(testing::Message() << width.Bits << " bits, " << (width.Range == TColourRange::Full ? "full" : "stored"));
        for (unsigned stored = 0; stored < (1u << width.Bits); ++stored) {
            const auto widened = qva::WidenChannel(static_cast<std::uint8_t>(stored), width.Bits, width.Range);
            EXPECT_EQ(qva::QuantiseChannel(widened, width.Bits, width.Range), stored);
        }
        for (unsigned value = 0; value < 256; ++value) {
            const unsigned chosen = qva::QuantiseChannel(static_cast<std::uint8_t>(value), width.Bits, width.Range);
            ASSERT_LT(chosen, 1u << width.Bits);
            for (unsigned other = 0; other < (1u << width.Bits); ++other) {
                const int chosenDistance = Distance(chosen, value, width);
                const int otherDistance = Distance(other, value, width);
                EXPECT_TRUE(chosenDistance < otherDistance || (chosenDistance == otherDistance && chosen >= other))
                    << "value " << value << " went to " << chosen << ", not " << other;
            }
        }
    }
}

TEST(QuantiseTest, WorkedValues) {
    // Full range: 4 bits widen to multiples of 17, 5 bits to 0, 8, 16, 24, 33, ...
    EXPECT_EQ(qva::QuantiseChannel(255, 4, TColourRange::Full), 15);
    EXPECT_EQ(qva::QuantiseChannel(8, 4, TColourRange::Full), 0);
    EXPECT_EQ(qva::QuantiseChannel(9, 4, TColourRange::Full), 1);
    EXPECT_EQ(qva::QuantiseChannel(4, 5, TColourRange::Full), 1);  // halfway between 0 and 8: the larger
    EXPECT_EQ(qva::QuantiseChannel(28, 5, TColourRange::Full), 3);  // 24 is nearer than 33
    EXPECT_EQ(qva::QuantiseChannel(29, 5, TColourRange::Full), 4);
    // Stored range: plain multiples; what lies above the largest goes to the largest.
    EXPECT_EQ(qva::QuantiseChannel(240, 4, TColourRange::Stored), 15);
    EXPECT_EQ(qva::QuantiseChannel(255, 4, TColourRange::Stored), 15);
    EXPECT_EQ(qva::QuantiseChannel(231, 4, TColourRange::Stored), 14);
    EXPECT_EQ(qva::QuantiseChannel(232, 4, TColourRange::Stored), 15);
    EXPECT_EQ(qva::QuantiseChannel(254, 6, TColourRange::Stored), 63);
}

// The full-range widening the quantiser inverts is the one the exports use.
TEST(QuantiseTest, PixelsWidenedByTheExportsComeBackAsTheirWords) {
    for (unsigned word = 0; word < 0x10000; ++word) {
        const auto argb = static_cast<std::uint16_t>(word);
        std::array<std::uint8_t, 4> pixel = {static_cast<std::uint8_t>((argb & 0xF) << 4),
                                             static_cast<std::uint8_t>(argb & 0xF0),
                                             static_cast<std::uint8_t>((argb >> 4) & 0xF0),
                                             static_cast<std::uint8_t>((argb >> 8) & 0xF0)};
        EXPECT_EQ(qva::QuantiseToArgb4444(pixel.data(), TColourRange::Stored), argb);
        qva::ToShownColours(qva::fmtTiled4444, pixel.data(), 1);
        ASSERT_EQ(qva::QuantiseToArgb4444(pixel.data(), TColourRange::Full), argb) << std::hex << word;

        const auto rgb = static_cast<std::uint16_t>(word);
        std::array<std::uint8_t, 4> rgbPixel = {static_cast<std::uint8_t>((rgb & 0x1F) << 3),
                                                static_cast<std::uint8_t>(((rgb >> 5) & 0x3F) << 2),
                                                static_cast<std::uint8_t>((rgb >> 11) << 3), 0xFF};
        EXPECT_EQ(qva::QuantiseToRgb565(rgbPixel.data(), TColourRange::Stored), rgb);
        // Under an alpha plane, where 0xFF00 is a colour and not the key.
        qva::ToShownColours(qva::fmtRaw565Alpha, rgbPixel.data(), 1);
        ASSERT_EQ(qva::QuantiseToRgb565(rgbPixel.data(), TColourRange::Full), rgb) << std::hex << word;
    }
}

}  // namespace
