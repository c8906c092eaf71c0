#include "decode/pixel.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qva {
namespace {

TEST(ColorToRgb565, KeepsTopBitsOfEachChannel) {
    EXPECT_EQ(ColorToRgb565(0xFFFFFF), 0xFFFF);
    EXPECT_EQ(ColorToRgb565(0x0000FF), 0xF800);  // red lives in the low byte
    EXPECT_EQ(ColorToRgb565(0xFF0000), 0x001F);
    EXPECT_EQ(ColorToRgb565(0x070307), 0x0000);
    EXPECT_EQ(ColorToRgb565(0xFF000000), 0x0000);  // the top byte is ignored
}

struct TintCase {
    std::uint16_t tint;
    std::uint16_t pixel;
    std::uint16_t expected;
};

class TintArgb4444Test : public testing::TestWithParam<TintCase> {};

TEST_P(TintArgb4444Test, MatchesWorkedValue) {
    EXPECT_EQ(TintArgb4444(GetParam().tint, GetParam().pixel), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TintArgb4444Test,
                         testing::Values(TintCase{0x0000, 0xFFFF, 0x0000},  // even opaque pixels vanish
                                         TintCase{0xFFFF, 0x8F4C, 0x8F4C},
                                         TintCase{0x8410, 0xF8CE, 0xF467},
                                         // tint nibbles 15, 0, 15: green drops, alpha stays
                                         TintCase{0xF81F, 0x7ABC, 0x7A0C},
                                         // 0xFFFE is not the white shortcut but every nibble is 15
                                         TintCase{0xFFFE, 0x1234, 0x1234}));

class TintRgb565Test : public testing::TestWithParam<TintCase> {};

TEST_P(TintRgb565Test, MatchesWorkedValue) {
    EXPECT_EQ(TintRgb565(GetParam().tint, GetParam().pixel), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TintRgb565Test,
                         testing::Values(TintCase{0x0000, 0xFFFF, 0x0000},
                                         TintCase{0xFFFF, 0x1234, 0x1234},
                                         // red 31*16/31 = 16, green 63*32/63 = 32, blue 31*8/31 = 8
                                         TintCase{0x8408, 0xFFFF, 0x8408},
                                         // red 20*10/31 = 6, green 40*20/63 = 12, blue 7*3/31 = 0
                                         TintCase{0x5283, 0xA507, 0x3180}));

struct BlendCase {
    const char* name;
    std::uint8_t alpha;  // ignored by BlendArgb4444
    std::uint16_t source;
    std::uint16_t destination;
    std::uint16_t expected;
};

std::string CaseName(const testing::TestParamInfo<BlendCase>& info) { return info.param.name; }

class BlendArgb4444Test : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendArgb4444Test, MatchesWorkedValue) {
    std::uint16_t destination = GetParam().destination;
    BlendArgb4444(GetParam().source, destination);
    EXPECT_EQ(destination, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendArgb4444Test,
                         testing::Values(BlendCase{"OpaqueWhite", 0, 0xFFFF, 0x1234, 0xF79E},
                                         BlendCase{"TransparentKeeps", 0, 0x0FFF, 0x1234, 0x1234},
                                         BlendCase{"HalfRedOverBlack", 0, 0x8F00, 0x0000, 0x7800},
                                         // falling channels: 31 + floor((0 - 31) * 8 / 16) = 15
                                         BlendCase{"HalfBlackOverWhite", 0, 0x8000, 0xFFFF, 0x7BEF},
                                         // floor rounds down also when negative: 31 + floor(-31/16) = 29
                                         BlendCase{"OneSixteenthOverWhite", 0, 0x1000, 0xFFFF, 0xEF7D}),
                         CaseName);

class BlendArgb4444Alpha8Test : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendArgb4444Alpha8Test, MatchesWorkedValue) {
    std::uint16_t destination = GetParam().destination;
    BlendArgb4444Alpha8(GetParam().alpha, GetParam().source, destination);
    EXPECT_EQ(destination, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendArgb4444Alpha8Test,
                         testing::Values(BlendCase{"IgnoresOwnAlphaNibble", 255, 0x0FFF, 0x1234, 0xF79E},
                                         BlendCase{"ZeroKeeps", 0, 0xFFFF, 0x1234, 0x1234},
                                         // red 30*128/256 = 15
                                         BlendCase{"HalfRedOverBlack", 128, 0x0F00, 0x0000, 0x7800},
                                         // 31 + floor(-31 * 1 / 256) = 30, 63 -> 62
                                         BlendCase{"FaintBlackOverWhite", 1, 0xF000, 0xFFFF, 0xF7DE}),
                         CaseName);

class BlendRgb565Alpha8Test : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendRgb565Alpha8Test, MatchesWorkedValue) {
    std::uint16_t destination = GetParam().destination;
    BlendRgb565Alpha8(GetParam().alpha, GetParam().source, destination);
    EXPECT_EQ(destination, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlendRgb565Alpha8Test,
                         testing::Values(BlendCase{"Half", 128, 0xF800, 0x0000, 0x7800},
                                         BlendCase{"Opaque", 255, 0xF800, 0x0000, 0xF800},
                                         BlendCase{"Faint", 15, 0xF800, 0x0000, 0x0800},
                                         BlendCase{"ZeroKeeps", 0, 0xF800, 0x1234, 0x1234},
                                         // 31 + floor(-31 * 254 / 256) = 0, 63 + floor(-63 * 254 / 256) = 0
                                         BlendCase{"AlmostOpaqueBlackOverWhite", 254, 0x0000, 0xFFFF, 0x0000}),
                         CaseName);

}  // namespace
}  // namespace qva
