/*
 * Checks the single-pixel colour conversion, tinting and blending functions against results worked
 * out by hand. Tint and blend cases are table rows that carry a pointer to the function under
 * test, so one test body per operation serves several pixel formats. Tints return the new pixel,
 * while blends rewrite the destination through a reference.
 */
#include "decode/pixel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qva {
namespace {

TEST(ColorToRgb565, KeepsTopBitsOfEachChannel) {
    EXPECT_EQ(ColorToRgb565(0xFFFFFF), 0xFFFF);
    EXPECT_EQ(ColorToRgb565(0x0000FF), 0xF800);  // red lives in the low byte
    EXPECT_EQ(ColorToRgb565(0xFF0000), 0x001F);
    // Red and blue lose their low three bits and green its low two, without rounding, so 7, 3 and
    // 7 are the largest values that still give 0.
    EXPECT_EQ(ColorToRgb565(0x070307), 0x0000);
    EXPECT_EQ(ColorToRgb565(0xFF000000), 0x0000);  // the top byte is ignored
}

using TintFunction = std::uint16_t (*)(std::uint16_t tint, std::uint16_t pixel);

struct TintCase {
    TintFunction tintFunction;
    std::uint16_t tint;
    std::uint16_t pixel;
    std::uint16_t expected;
};

class TintTest : public testing::TestWithParam<TintCase> {};

// Takes the nibbles from the top down and keeps leading zeros, so 0x0001 gives "0001" and each
// value has exactly four digits.
std::string Hex4(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
    return text;
}

// GoogleTest needs names that are unique within an instantiation, so two rows there may not share
// both tint and pixel.
std::string TintCaseName(const testing::TestParamInfo<TintCase>& test) {
    return "Tint" + Hex4(test.param.tint) + "_Pixel" + Hex4(test.param.pixel);
}

TEST_P(TintTest, MatchesWorkedValue) {
    EXPECT_EQ(GetParam().tintFunction(GetParam().tint, GetParam().pixel), GetParam().expected);
}

// The RGB565 tint is cut to four bits per channel, then each product is divided by 15 and rounded
// down. Tint 0x8410 gives nibbles 8, 8, 8, so pixel channels 8, 12, 14 become 4, 6, 7 under an
// unchanged alpha of 15.
INSTANTIATE_TEST_SUITE_P(Argb4444, TintTest,
                         testing::Values(TintCase{TintArgb4444, 0x0000, 0xFFFF, 0x0000},  // even opaque pixels vanish
                                         TintCase{TintArgb4444, 0xFFFF, 0x8F4C, 0x8F4C},
                                         TintCase{TintArgb4444, 0x8410, 0xF8CE, 0xF467},
                                         // tint nibbles 15, 0, 15: green drops, alpha stays
                                         TintCase{TintArgb4444, 0xF81F, 0x7ABC, 0x7A0C},
                                         // 0xFFFE is not the white shortcut but every nibble is 15
                                         TintCase{TintArgb4444, 0xFFFE, 0x1234, 0x1234}),
                         TintCaseName);

INSTANTIATE_TEST_SUITE_P(Rgb565, TintTest,
                         testing::Values(TintCase{TintRgb565, 0x0000, 0xFFFF, 0x0000},
                                         TintCase{TintRgb565, 0xFFFF, 0x1234, 0x1234},
                                         // red 31*16/31 = 16, green 63*32/63 = 32, blue 31*8/31 = 8
                                         TintCase{TintRgb565, 0x8408, 0xFFFF, 0x8408},
                                         // red 20*10/31 = 6, green 40*20/63 = 12, blue 7*3/31 = 0
                                         TintCase{TintRgb565, 0x5283, 0xA507, 0x3180}),
                         TintCaseName);

using BlendFunction = void (*)(std::uint8_t alpha, std::uint16_t source, std::uint16_t& destination);

// Adapts the two-argument blend to BlendFunction; the weight comes from the source's top nibble,
// so the alpha argument is dropped.
void BlendByNibble(std::uint8_t, std::uint16_t source, std::uint16_t& destination) {
    BlendArgb4444(source, destination);
}

struct BlendCase {
    // Becomes the test name's suffix, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    BlendFunction blend;
    std::uint8_t alpha;  // unused by BlendByNibble
    std::uint16_t source;
    std::uint16_t destination;
    std::uint16_t expected;
};

class BlendTest : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendTest, MatchesWorkedValue) {
    // The parameter is const, so the blend gets a local copy to overwrite.
    std::uint16_t destination = GetParam().destination;
    GetParam().blend(GetParam().alpha, GetParam().source, destination);
    EXPECT_EQ(destination, GetParam().expected);
}

// Full alpha must store the source exactly: weighting by 255/256 would turn red 31 into 30.
// Four-bit colours widen by a plain shift, so white's 15s become 30, 60, 30, which is 0xF79E and
// not 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlendTest,
    testing::Values(
        BlendCase{"Nibble_OpaqueWhite", BlendByNibble, 0, 0xFFFF, 0x1234, 0xF79E},
        BlendCase{"Nibble_TransparentKeeps", BlendByNibble, 0, 0x0FFF, 0x1234, 0x1234},
        BlendCase{"Nibble_HalfRedOverBlack", BlendByNibble, 0, 0x8F00, 0x0000, 0x7800},
        // falling channels: 31 + floor((0 - 31) * 8 / 16) = 15
        BlendCase{"Nibble_HalfBlackOverWhite", BlendByNibble, 0, 0x8000, 0xFFFF, 0x7BEF},
        // floor rounds down also when negative: 31 + floor(-31 / 16) = 29
        BlendCase{"Nibble_OneSixteenthOverWhite", BlendByNibble, 0, 0x1000, 0xFFFF, 0xEF7D},
        BlendCase{"Argb8_IgnoresOwnAlphaNibble", BlendArgb4444Alpha8, 255, 0x0FFF, 0x1234, 0xF79E},
        BlendCase{"Argb8_ZeroKeeps", BlendArgb4444Alpha8, 0, 0xFFFF, 0x1234, 0x1234},
        // red 30 * 128 / 256 = 15
        BlendCase{"Argb8_HalfRedOverBlack", BlendArgb4444Alpha8, 128, 0x0F00, 0x0000, 0x7800},
        // 31 + floor(-31 * 1 / 256) = 30, 63 -> 62
        BlendCase{"Argb8_FaintBlackOverWhite", BlendArgb4444Alpha8, 1, 0xF000, 0xFFFF, 0xF7DE},
        BlendCase{"Rgb8_Half", BlendRgb565Alpha8, 128, 0xF800, 0x0000, 0x7800},
        BlendCase{"Rgb8_Opaque", BlendRgb565Alpha8, 255, 0xF800, 0x0000, 0xF800},
        BlendCase{"Rgb8_Faint", BlendRgb565Alpha8, 15, 0xF800, 0x0000, 0x0800},
        BlendCase{"Rgb8_ZeroKeeps", BlendRgb565Alpha8, 0, 0xF800, 0x1234, 0x1234},
        // 31 + floor(-31 * 254 / 256) = 0, 63 + floor(-63 * 254 / 256) = 0
        BlendCase{"Rgb8_AlmostOpaqueBlackOverWhite", BlendRgb565Alpha8, 254, 0x0000, 0xFFFF, 0x0000}),
    [](const testing::TestParamInfo<BlendCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qva
