/*
 * Renders frames into 32-bit pixels with RenderFrame32 and checks that stored colours are widened,
 * not blended. As in the 16-bit tests, an archive is built in memory and opened, then its reader
 * and table go to the renderer, but there is no tint. One table covers the drawable formats, and
 * later tests cover byte order, tile placement, cut payloads and pixels that the data never
 * reaches. Those last pixels are written as zero, whereas a tile whose payload is cut short is not
 * written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "decode/render.h"
#include "render_fixture.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;

// What the caller's buffer holds before the call, so that every stored pixel shows.
constexpr std::uint32_t kUnwritten = 0x12345678;

struct StoreCase {
    std::string name;
    std::uint8_t format;
    std::function<Frame()> makeFrame;
    Pixels32 expected;  // the frame rectangle, row by row
};

class RenderFrame32Store : public testing::TestWithParam<StoreCase> {};

TEST_P(RenderFrame32Store, WidensEveryPixel) {
    const StoreCase& c = GetParam();
    const Frame frame = c.makeFrame();
    auto file = OpenWithImageSelected(SingleImageArchive(c.format, {frame}));
    ASSERT_TRUE(file);
    // Sized from the expected list, which therefore must hold exactly width times height pixels.
    Pixels32 destination(c.expected.size(), kUnwritten);
    // The stride is in bytes, four per pixel.
    EXPECT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, destination.data(), 4 * frame.Width));
    EXPECT_EQ(destination, c.expected);
}

const Words kArgb = {0xFFFF, 0x8F4C, 0x0000};
// Each nibble becomes the high half of a byte with a zero low half, so 0x8F4C gives 0x80F040C0.
// Red stays 0xF0 at alpha 0x80: colours are not multiplied by alpha.
const Pixels32 kArgbStored = {0xF0F0F0F0, 0x80F040C0, 0x00000000};
const Words kRgb = {0xFFFF, 0xFF00, 0x001F};
// Five-bit channels shift left by 3 and six-bit green by 2, so full white reaches only 0xF8, 0xFC,
// 0xF8. In 0xFF00 green is 56 and becomes 0xE0.
const Pixels32 kRgbOpaque = {0xFFF8FCF8, 0xFFF8E000, 0xFF0000F8};  // the colour key is opaque here
const Words kRgbWithAlpha = {0xF800, 0xF800, 0x07E0};
const std::vector<std::uint8_t> kAlpha = {0x80, 0x00, 0xFF};
// The second pixel keeps its red although its alpha is 0.
const Pixels32 kRgbAlphaStored = {0x80F80000, 0x00F80000, 0xFF00FC00};

// Both tiled run-length format values take the same frame and expect the same pixels.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFrame32Store,
    testing::Values(
        StoreCase{"Tiled4444", kFormatTiled4444, [] { return MakeFrameTiled4444(kArgb, 3, 1); }, kArgbStored},
        StoreCase{"TiledRle17", kFormatTiledRle4444, [] { return MakeFrameTiledRle4444(kArgb, 3, 1); }, kArgbStored},
        StoreCase{"TiledRle18", kFormatTiledRle4444Alt, [] { return MakeFrameTiledRle4444(kArgb, 3, 1); },
                  kArgbStored},
        StoreCase{"Raw565Key", kFormatRaw565Key, [] { return MakeFrameRaw565Key(kRgb, 3, 1); }, kRgbOpaque},
        StoreCase{"Rle565Key", kFormatRle565Key, [] { return MakeFrameRle565Key(kRgb, 3, 1); }, kRgbOpaque},
        StoreCase{"Raw565Alpha", kFormatRaw565Alpha, [] { return MakeFrameRaw565Alpha(kRgbWithAlpha, kAlpha, 3, 1); },
                  kRgbAlphaStored},
        StoreCase{"Rle565Alpha", kFormatRle565Alpha, [] { return MakeFrameRle565Alpha(kRgbWithAlpha, kAlpha, 3, 1); },
                  kRgbAlphaStored},
        // Block pixels carry the alpha nibble 15, so alpha 240.
        StoreCase{"TiledBlock", kFormatTiledBlock, [] { return MakeFrameTiledBlock(kBlockRows, 4, 4); },
                  RowsOf<std::uint32_t>({0xF0302010, 0xF0D0E0F0, 0xF0606060, 0xF0A0A0A0}, 4)},
        // Alpha comes from the alpha plane unchanged, whatever the colour word's nibble says.
        StoreCase{"TiledBlockAlpha", kFormatTiledBlockAlpha,
                  [] { return MakeFrameTiledBlockAlpha(Words(16, 0x3ABC), std::vector<std::uint8_t>(16, 0x7F), 4, 4); },
                  Pixels32(16, 0x7FA0B0C0)}),
    [](const auto& param) { return param.param.name; });

TEST(RenderFrame32, StoresBlueGreenRedAlphaBytes) {
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiled4444, {MakeFrameTiled4444(Words{0x8F4C}, 1, 1)}));
    // Reading the result as bytes pins the memory order itself, which comparing 32-bit values
    // would leave to the machine's byte order.
    std::uint8_t bytes[4] = {};
    EXPECT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, bytes, 4));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 4), (std::vector<std::uint8_t>{0xC0, 0x40, 0xF0, 0x80}));
}

TEST(RenderFrame32, UndrawnFormatLeavesTheBufferAsItWas) {
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatChunk, {MakeFrameChunk(Bytes(16, 0xFF), 2, 2)}));
    // The payload is all 0xFF, so bytes copied from it would stand out against zeros.
    Pixels32 destination(4, 0);
    EXPECT_FALSE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, destination.data(), 8));
    EXPECT_FALSE(RenderFrame32(file->Reader(), *file->CurrentTable(), 1, destination.data(), 8));
    EXPECT_EQ(destination, Pixels32(4, 0));
}

// Pixel i of a 300 x h gradient: opaque, with i in its colour nibbles.
std::uint16_t GradientWord(int i) { return static_cast<std::uint16_t>(0xF000 | (i & 0x0FFF)); }
// Moves the three colour nibbles to the high halves of their bytes. For i = 299, or 0x12B, the
// word 0xF12B becomes 0xF01020B0.
std::uint32_t GradientPixel(int i) {
    const auto c = static_cast<std::uint32_t>(i & 0x0FFF);
    return 0xF0000000u | ((c & 0xF00u) << 12) | ((c & 0x0F0u) << 8) | ((c & 0x00Fu) << 4);
}

Frame GradientFrame(int height) {
    Words words;
    // Pixels count on from row to row, so (x, y) has index y * 300 + x. The pattern repeats after
    // 4096 pixels, which leaves frames of up to 13 rows without duplicates.
    for (int i = 0; i < 300 * height; ++i) words.push_back(GradientWord(i));
    return MakeFrameTiled4444(words, 300, height);
}

TEST(RenderFrame32, SecondTileColumnStartsAtX256) {
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiled4444, {GradientFrame(2)}));
    TCanvas<std::uint32_t> canvas(300, 2, kUnwritten);
    EXPECT_TRUE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
    for (int y = 0; y < 2; ++y) {
        // Checks the first and last column of each tile, in both rows.
        for (int x : {0, 255, 256, 299}) EXPECT_EQ(canvas.At(x, y), GradientPixel(y * 300 + x)) << x << "," << y;
    }
}

TEST(RenderFrame32, PayloadEndingInsideTheSecondTileKeepsTheFirst) {
    Bytes bytes = SingleImageArchive(kFormatTiled4444, {GradientFrame(2)});
    // Ten bytes are the last five pixels of the second tile's lower row.
    Truncate(bytes, bytes.size() - 10);
    auto file = OpenWithImageSelected(bytes);
    TCanvas<std::uint32_t> canvas(300, 2, kUnwritten);
    EXPECT_FALSE(RenderFrame32(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch()));
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(canvas.At(255, y), GradientPixel(y * 300 + 255));
        // The upper row's data is complete in the file, but a tile is stored only when all of its
        // payload is there.
        EXPECT_EQ(canvas.At(256, y), kUnwritten);
    }
}

// Pixels that no run or block reached come out as 0, also in a tile after a full one.
TEST(RenderFrame32, UnreachedPixelsAreTransparentBlack) {
    Frame shortRun;
    shortRun.Width = 300;
    shortRun.Height = 1;
    // 300 pixels need two tile columns, one of 256 and one of 44.
    shortRun.BlocksX = 2;
    shortRun.BlocksY = 1;
    shortRun.Payload = MakeTileRle4444(Words(256, 0xFFFF), 256, 1);
    // A tile header stores width and height less one, so 43 and 0 mean 44 x 1.
    PutBytes(shortRun.Payload, Bytes{43, 0});  // a 44 x 1 tile whose stream gives only 4 words
    PutU32(shortRun.Payload, 3);
    // One repeat run of four words 0x1234, covering columns 256 to 259 of the frame.
    PutBytes(shortRun.Payload, Bytes{0x04, 0x34, 0x12});
    auto rleFile = OpenWithImageSelected(SingleImageArchive(kFormatTiledRle4444, {shortRun}));
    TCanvas<std::uint32_t> rle(300, 1, kUnwritten);
    // A complete stream that gives too few words still counts as success, unlike a payload with
    // bytes missing.
    EXPECT_TRUE(RenderFrame32(rleFile->Reader(), *rleFile->CurrentTable(), 0, rle.Pixels.data(), rle.Pitch()));
    EXPECT_EQ(rle.At(255, 0), 0xF0F0F0F0);
    EXPECT_EQ(rle.At(259, 0), 0x10203040);
    // Zero shows that neither the caller's old value nor the opaque white of the first tile
    // remains here.
    EXPECT_EQ(rle.At(260, 0), 0u);
    EXPECT_EQ(rle.At(299, 0), 0u);

    // A 6 x 6 block tile holds one block; its last two columns and rows have none.
    auto blockFile = OpenWithImageSelected(SingleImageArchive(kFormatTiledBlock, {MakeFrameTiledBlock(Words(36, 0xFFFF), 6, 6)}));
    TCanvas<std::uint32_t> block(6, 6, kUnwritten);
    EXPECT_TRUE(RenderFrame32(blockFile->Reader(), *blockFile->CurrentTable(), 0, block.Pixels.data(), block.Pitch()));
    EXPECT_EQ(block.At(3, 3), 0xF0F0F0F0);
    // Columns and rows 4 and 5 belong to no whole block, and they too are overwritten with zero.
    EXPECT_EQ(block.At(4, 0), 0u);
    EXPECT_EQ(block.At(0, 5), 0u);
}

}  // namespace
}  // namespace qva::rendertest
