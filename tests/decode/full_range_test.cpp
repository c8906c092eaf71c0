#include "decode/full_range.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decode/render.h"
#include "render_fixture.h"
#include "support/case_names.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;

// 0xAARRGGBB words as RenderFrame32 stores them, and as they are widened.
struct WidenCase {
    std::string Name;
    std::uint8_t Format;
    Pixels32 Stored;
    Pixels32 Widened;
};

class WidenToFullRangeTest : public testing::TestWithParam<WidenCase> {};

TEST_P(WidenToFullRangeTest, RepeatsTheStoredBits) {
    const WidenCase& c = GetParam();
    Pixels32 pixels = c.Stored;
    WidenToFullRange(c.Format, reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
    EXPECT_EQ(pixels, c.Widened);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WidenToFullRangeTest,
    testing::Values(
        // 4 bits: 15 -> 255, 8 -> 0x88, 4 -> 0x44; transparent black stays 0.
        WidenCase{"Argb4444", fmtTiled4444, {0xF0F0F0F0, 0x80F040C0, 0x00000000}, {0xFFFFFFFF, 0x88FF44CC, 0}},
        WidenCase{"Rle4444", fmtTiledRle4444Alt, {0xF0102030}, {0xFF112233}},
        WidenCase{"Block", fmtTiledBlock, {0xF0302010}, {0xFF332211}},
        // Colour from 4 bits, alpha from its own 8-bit plane, kept.
        WidenCase{"BlockAlpha", fmtTiledBlockAlpha, {0x80F0F0F0, 0x01102030}, {0x80FFFFFF, 0x01112233}},
        // 5 bits: 31 -> 255, 16 -> 132; 6 bits: 63 -> 255, 32 -> 130, 1 -> 4.
        WidenCase{"Raw565Key", fmtRaw565Key, {0xFFF8FCF8, 0xFF808080, 0xFF080408}, {0xFFFFFFFF, 0xFF848284, 0xFF080408}},
        WidenCase{"Rle565Key", fmtRle565Key, {0xFF000000}, {0xFF000000}},
        WidenCase{"Raw565Alpha", fmtRaw565Alpha, {0x80F80000, 0x00F80000, 0x7F00FC00}, {0x80FF0000, 0x00FF0000, 0x7F00FF00}},
        WidenCase{"Rle565Alpha", fmtRle565Alpha, {0x00000000, 0xFE0000F8}, {0x00000000, 0xFE0000FF}},
        // Formats that are not drawn have nothing to widen.
        WidenCase{"Chunk", fmtChunk, {0xF0F0F0F0}, {0xF0F0F0F0}}),
    qvatest::CaseName());

// Every 4-, 5- and 6-bit value, as the renderer stores it, widens by bit replication.
TEST(WidenToFullRange, MatchesBitReplicationForEveryValue) {
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned c4 = c & 15;
        const unsigned c5 = c & 31;
        Pixels32 argb = {(c4 << 4) * 0x01010101u};
        Pixels32 rgb = {0xFF000000u | (c5 << 3) << 16 | (c << 2) << 8 | (c5 << 3)};
        WidenToFullRange(fmtTiled4444, reinterpret_cast<std::uint8_t*>(argb.data()), 1);
        WidenToFullRange(fmtRaw565Key, reinterpret_cast<std::uint8_t*>(rgb.data()), 1);
        EXPECT_EQ(argb[0], (c4 << 4 | c4) * 0x01010101u) << c;
        const unsigned r5 = c5 << 3 | c5 >> 2;
        const unsigned g6 = c << 2 | c >> 4;
        EXPECT_EQ(rgb[0], 0xFF000000u | r5 << 16 | g6 << 8 | r5) << c;
    }
}

// What the renderer stores, widened: an opaque 4-bit white frame comes out as 255 everywhere.
TEST(WidenToFullRange, RenderedOpaqueWhiteBecomesFullWhite) {
    const Words white = {0xFFFF, 0xFFFF};
    for (const std::uint8_t format : {fmtTiled4444, fmtRaw565Key}) {
        const Frame frame = format == fmtTiled4444 ? MakeFrameTiled4444(white, 2, 1) : MakeFrameRaw565Key(white, 2, 1);
        auto file = OpenWithImageSelected(SingleImageArchive(format, {frame}));
        ASSERT_TRUE(file);
        Pixels32 pixels(2, 0);
        ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, pixels.data(), 8));
        WidenToFullRange(format, reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
        EXPECT_EQ(pixels, (Pixels32{0xFFFFFFFF, 0xFFFFFFFF})) << int{format};
    }
}

}  // namespace
}  // namespace qva::rendertest
