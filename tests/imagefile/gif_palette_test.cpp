/*
 * Checks how a BGRA frame is turned into GIF indices and a palette of at most 256 entries. Each
 * test builds its pixels with Put or as a zeroed buffer, quantises them, and looks colours up
 * through Indices, so the order of the colour entries is left open. Frames with few colours must
 * come back exactly, while frames with too many need only come back close. A transparent pixel
 * costs one palette entry, placed last.
 */
#include "imagefile/gif_palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using qva::TGifFrameColors;
using Bytes = std::vector<std::uint8_t>;

// Takes the channels as red, green, blue, alpha but appends them in the BGRA order that the
// quantiser reads.
void Put(Bytes& bgra, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    bgra.insert(bgra.end(), {b, g, r, a});
}

TEST(QuantizeGifFrame, FewColoursStayExactWithOneEntryForTransparency) {
    Bytes bgra;
    Put(bgra, 255, 255, 255, 255);
    Put(bgra, 1, 2, 3, 128);  // opaque from 128 up
    Put(bgra, 9, 9, 9, 127);  // transparent below
    Put(bgra, 255, 255, 255, 200);
    const TGifFrameColors colors = qva::QuantizeGifFrame(bgra.data(), 4);
    // White, (1, 2, 3) and the transparent entry make three. The two white pixels differ only in
    // alpha, 255 and 200, and must share one entry.
    ASSERT_EQ(colors.Palette.size(), 3u);
    ASSERT_EQ(colors.Transparent, 2);
    ASSERT_EQ(colors.Indices.size(), 4u);
    EXPECT_EQ(colors.Palette[colors.Indices[0]], (TGifFrameColors::TRgb{255, 255, 255}));
    EXPECT_EQ(colors.Palette[colors.Indices[1]], (TGifFrameColors::TRgb{1, 2, 3}));
    EXPECT_EQ(colors.Indices[2], 2);
    EXPECT_EQ(colors.Indices[3], colors.Indices[0]);
}

TEST(QuantizeGifFrame, OpaqueFramesUseAll256EntriesExactly) {
    Bytes bgra;
    for (int i = 0; i < 256; ++i) Put(bgra, static_cast<std::uint8_t>(i), 0, 0, 255);
    const TGifFrameColors colors = qva::QuantizeGifFrame(bgra.data(), 256);
    // With no transparent pixel no entry is set aside, and -1 says so. Setting one aside would
    // leave 255 entries for 256 colours, and one of them could not stay exact.
    EXPECT_EQ(colors.Transparent, -1);
    ASSERT_EQ(colors.Palette.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(colors.Palette[colors.Indices[static_cast<std::size_t>(i)]].Red, i);
}

TEST(QuantizeGifFrame, ManyColoursGoThroughTheQuantiserAndKeepTheirRange) {
    // 4096 colours of a 4-bit grid, each widened to 8 bits, and a transparent pixel.
    Bytes bgra;
    // Multiplying by 17 spreads 0..15 evenly over 0..255, as 15 * 17 = 255.
    for (int c = 0; c < 4096; ++c) {
        Put(bgra, static_cast<std::uint8_t>((c >> 8) * 17), static_cast<std::uint8_t>(((c >> 4) & 15) * 17),
            static_cast<std::uint8_t>((c & 15) * 17), 255);
    }
    for (int i = 0; i < 4096; ++i) Put(bgra, 255, 255, 255, 255);  // a large white area
    Put(bgra, 0, 0, 0, 0);
    const std::size_t count = bgra.size() / 4;
    const TGifFrameColors colors = qva::QuantizeGifFrame(bgra.data(), count);
    ASSERT_LE(colors.Palette.size(), 256u);
    ASSERT_EQ(colors.Transparent, static_cast<int>(colors.Palette.size()) - 1);
    EXPECT_EQ(colors.Indices[count - 1], colors.Transparent);
    // White is not the quantiser's 5-bit 248 but white.
    EXPECT_EQ(colors.Palette[colors.Indices[count - 2]], (TGifFrameColors::TRgb{255, 255, 255}));
    // Every pixel stays near its colour: 4096 colours in 255 entries is a box of about 16 a side.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto& entry = colors.Palette[colors.Indices[i]];
        EXPECT_LE(std::abs(entry.Red - bgra[4 * i + 2]), 40) << i;
        EXPECT_LE(std::abs(entry.Green - bgra[4 * i + 1]), 40) << i;
        EXPECT_LE(std::abs(entry.Blue - bgra[4 * i]), 40) << i;
    }
}

// Without an opaque pixel the palette still has one entry, the transparent one, and all six pixels
// point to it.
TEST(QuantizeGifFrame, AllTransparent) {
    const Bytes bgra(4 * 6, 0);
    const TGifFrameColors colors = qva::QuantizeGifFrame(bgra.data(), 6);
    ASSERT_EQ(colors.Palette.size(), 1u);
    EXPECT_EQ(colors.Transparent, 0);
    EXPECT_EQ(colors.Indices, std::vector<std::uint8_t>(6, 0));
}

}  // namespace
