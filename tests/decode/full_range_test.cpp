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

// 0xAARRGGBB words as RenderFrame32 stores them, and as they are shown.
struct ShownCase {
    std::string Name;
    std::uint8_t Format;
    Pixels32 Stored;
    Pixels32 Shown;
};

class ToShownColoursTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ToShownColoursTest, RepeatsTheStoredBitsAndClearsTheKey) {
    const ShownCase& c = GetParam();
    Pixels32 pixels = c.Stored;
    ToShownColours(c.Format, reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
    EXPECT_EQ(pixels, c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ToShownColoursTest,
    testing::Values(
        // 4 bits: 15 -> 255, 8 -> 0x88, 4 -> 0x44; transparent black stays 0.
        ShownCase{"Argb4444", fmtTiled4444, {0xF0F0F0F0, 0x80F040C0, 0x00000000}, {0xFFFFFFFF, 0x88FF44CC, 0}},
        ShownCase{"Rle4444", fmtTiledRle4444Alt, {0xF0102030}, {0xFF112233}},
        ShownCase{"Block", fmtTiledBlock, {0xF0302010}, {0xFF332211}},
        // Colour from 4 bits, alpha from its own 8-bit plane, kept.
        ShownCase{"BlockAlpha", fmtTiledBlockAlpha, {0x80F0F0F0, 0x01102030}, {0x80FFFFFF, 0x01112233}},
        // 5 bits: 31 -> 255, 16 -> 132; 6 bits: 63 -> 255, 32 -> 130, 1 -> 4.
        ShownCase{"Raw565Key", fmtRaw565Key, {0xFFF8FCF8, 0xFF808080, 0xFF080408}, {0xFFFFFFFF, 0xFF848284, 0xFF080408}},
        // The key 0xFF00 (stored 0xFFF8E000) is transparent black; its neighbours are colours.
        ShownCase{"Rle565KeyClearsTheKey",
                  fmtRle565Key,
                  {0xFF000000, 0xFFF8E000, 0xFFF8E008, 0xFFF8E400, 0xFFF0E000},
                  {0xFF000000, 0, 0xFFFFE308, 0xFFFFE700, 0xFFF7E300}},
        ShownCase{"Raw565KeyClearsTheKey", fmtRaw565Key, {0xFFF8E000, 0}, {0, 0}},
        // Only the keyed formats have a key: the same colour under an alpha plane is a colour.
        ShownCase{"Raw565AlphaHasNoKey", fmtRaw565Alpha, {0xFFF8E000}, {0xFFFFE300}},
        ShownCase{"Raw565Alpha", fmtRaw565Alpha, {0x80F80000, 0x00F80000, 0x7F00FC00}, {0x80FF0000, 0x00FF0000, 0x7F00FF00}},
        ShownCase{"Rle565Alpha", fmtRle565Alpha, {0x00000000, 0xFE0000F8}, {0x00000000, 0xFE0000FF}},
        // Formats that are not drawn have nothing to show.
        ShownCase{"Chunk", fmtChunk, {0xF0F0F0F0}, {0xF0F0F0F0}}),
    qvatest::CaseName());

// Every 4-, 5- and 6-bit value, as the renderer stores it, widens by bit replication.
TEST(ToShownColours, MatchesBitReplicationForEveryValue) {
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned c4 = c & 15;
        const unsigned c5 = c & 31;
        Pixels32 argb = {(c4 << 4) * 0x01010101u};
        Pixels32 rgb = {0xFF000000u | (c5 << 3) << 16 | (c << 2) << 8 | (c5 << 3)};
        ToShownColours(fmtTiled4444, reinterpret_cast<std::uint8_t*>(argb.data()), 1);
        ToShownColours(fmtRaw565Key, reinterpret_cast<std::uint8_t*>(rgb.data()), 1);
        EXPECT_EQ(argb[0], (c4 << 4 | c4) * 0x01010101u) << c;
        const unsigned r5 = c5 << 3 | c5 >> 2;
        const unsigned g6 = c << 2 | c >> 4;
        EXPECT_EQ(rgb[0], 0xFF000000u | r5 << 16 | g6 << 8 | r5) << c;
    }
}

// What the renderer stores, widened: an opaque 4-bit white frame comes out as 255 everywhere.
TEST(ToShownColours, RenderedOpaqueWhiteBecomesFullWhite) {
    const Words white = {0xFFFF, 0xFFFF};
    for (const std::uint8_t format : {fmtTiled4444, fmtRaw565Key}) {
        const Frame frame = format == fmtTiled4444 ? MakeFrameTiled4444(white, 2, 1) : MakeFrameRaw565Key(white, 2, 1);
        auto file = OpenWithImageSelected(SingleImageArchive(format, {frame}));
        ASSERT_TRUE(file);
        Pixels32 pixels(2, 0);
        ASSERT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, pixels.data(), 8));
        ToShownColours(format, reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size());
        EXPECT_EQ(pixels, (Pixels32{0xFFFFFFFF, 0xFFFFFFFF})) << int{format};
    }
}

}  // namespace
}  // namespace qva::rendertest
