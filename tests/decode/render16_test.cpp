/*
 * Draws frames onto RGB565 words with RenderFrame16 and checks the blended result, the placement
 * of tiles, clipping and the behaviour on damaged data. Each test builds a one-image archive in
 * memory, sometimes patches or truncates its bytes, opens it, and passes the reader and current
 * table to the renderer with a frame index, a destination, a stride in bytes and a tint. Patching
 * and truncating come before opening, so that the renderer meets the damaged data. Destinations
 * start with known words, because blending reads them and untouched pixels must keep them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "decode/render.h"
#include "archive/errors.h"
#include "decode/pixel.h"
#include "render_fixture.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0;
// Its lowest blue bit is set. A 4-bit channel shifted left leaves that bit clear, so an opaque
// ARGB4444 pixel cannot be mistaken for the background.
constexpr std::uint16_t kBackground = 0x5555;

// kBlockRows as RGB565: each 4-bit channel shifted left, never rounded up.
const Words kBlockRows565 = RowsOf<std::uint16_t>({0x3102, 0xD71E, 0x630C, 0xA514}, 4);

// One frame drawn over given destination words.
struct DrawCase {
    std::string name;
    std::uint8_t format;
    // Called in the test body, so a frame is built when its own case runs.
    std::function<Frame()> makeFrame;
    std::uint32_t tint;
    Words before;  // the destination rectangle, row by row
    Words after;
};

class RenderFrame16Draw : public testing::TestWithParam<DrawCase> {};

TEST_P(RenderFrame16Draw, BlendsTintedPixelsOverTheDestination) {
    const DrawCase& c = GetParam();
    const Frame frame = c.makeFrame();
    auto file = OpenWithImageSelected(SingleImageArchive(c.format, {frame}));
    // The file is dereferenced below, so a failed open must end the test here.
    ASSERT_TRUE(file);
    Words destination = c.before;
    // The stride counts bytes, hence two per pixel, although the destination is an array of words.
    EXPECT_TRUE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, destination.data(), 2 * frame.Width, c.tint));
    EXPECT_EQ(destination, c.after);
}

const Words kArgb = {0xFFFF, 0x0FFF, 0x8F00, 0xF8CE};  // opaque white, transparent, half red, opaque
// 0xFF00 is the colour key; the alpha formats receive the same words and hide that pixel through
// its alpha of 0 instead.
const Words kRgb = {0xFFFF, 0xFF00, 0x1234, 0xF800};
const std::vector<std::uint8_t> kAlpha = {255, 0, 255, 128};

// These functions take no arguments so that a DrawCase can hold them. The frames are one row of
// four pixels, except the block formats, which need a full 4 x 4 block.
Frame Tiled4444() { return MakeFrameTiled4444(kArgb, 4, 1); }
Frame TiledRle() { return MakeFrameTiledRle4444(kArgb, 4, 1); }
Frame Raw565Key() { return MakeFrameRaw565Key(kRgb, 4, 1); }
Frame Rle565Key() { return MakeFrameRle565Key(kRgb, 4, 1); }
Frame Raw565Alpha() { return MakeFrameRaw565Alpha(kRgb, kAlpha, 4, 1); }
Frame Rle565Alpha() { return MakeFrameRle565Alpha(kRgb, kAlpha, 4, 1); }
Frame TiledBlock() { return MakeFrameTiledBlock(kBlockRows, 4, 4); }
// White blocks; alpha 255, 0, 128 and 255 row by row.
Frame TiledBlockAlpha() {
    const std::vector<std::uint8_t> alpha = {255, 255, 255, 255, 0, 0, 0, 0, 128, 128, 128, 128, 255, 255, 255, 255};
    return MakeFrameTiledBlockAlpha(Words(16, 0xFFFF), alpha, 4, 4);
}

// Words pair up with kArgb by position: the transparent second pixel must let 0x1234 through, and
// the half-red third needs black below it to give a plain half. The opaque 0xF8CE replaces its
// word: its channels 8, 12 and 14 shift to 16, 48 and 28, packed as 0x861C.
const Words kArgbBefore = {0x1234, 0x1234, 0x0000, 0x0000};
// 0xFFFF expands to 0xF79E; 0x8F00 at alpha 8 over black gives red 15.
const Words kArgbWhite = {0xF79E, 0x1234, 0x7800, 0x861C};
// Background lies under the pixel that is keyed out or has alpha 0, and white under the last one,
// so that alpha 128 visibly mixes two colours.
const Words kRgbBefore = {0x0000, kBackground, 0xFFFF, 0xFFFF};

// Tinting comes before blending. Grey turns 0x8F00 into red 8, which widens to 16 and, at alpha 8
// over black, ends as 8: 0x4000. White through the alpha plane at 128 over black halves the
// channels 30, 60 and 30 to 15, 30 and 15: 0x7BCF. Each raw format and its run-length twin share
// expected words, since only the storage differs.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderFrame16Draw,
    testing::Values(
        DrawCase{"Tiled4444White", kFormatTiled4444, Tiled4444, kWhite, kArgbBefore, kArgbWhite},
        DrawCase{"TiledRle17White", kFormatTiledRle4444, TiledRle, kWhite, kArgbBefore, kArgbWhite},
        DrawCase{"TiledRle18White", kFormatTiledRle4444Alt, TiledRle, kWhite, kArgbBefore, kArgbWhite},
        // A black tint makes every ARGB4444 pixel transparent.
        DrawCase{"Tiled4444Black", kFormatTiled4444, Tiled4444, kBlack, kArgbBefore, kArgbBefore},
        // Grey 0x808080 gives tint nibbles 8: 0xF8CE becomes 0xF467, then 0x430E on screen.
        DrawCase{"Tiled4444Grey", kFormatTiled4444, Tiled4444, 0x808080, kArgbBefore, {0x8410, 0x1234, 0x4000, 0x430E}},
        // The key 0xFF00 keeps the destination; everything else is stored unblended.
        DrawCase{"Raw565KeyWhite", kFormatRaw565Key, Raw565Key, kWhite, kRgbBefore, {0xFFFF, kBackground, 0x1234, 0xF800}},
        DrawCase{"Rle565KeyWhite", kFormatRle565Key, Rle565Key, kWhite, kRgbBefore, {0xFFFF, kBackground, 0x1234, 0xF800}},
        DrawCase{"Raw565KeyBlack", kFormatRaw565Key, Raw565Key, kBlack, kRgbBefore, {0x0000, kBackground, 0x0000, 0x0000}},
        DrawCase{"Rle565KeyBlack", kFormatRle565Key, Rle565Key, kBlack, kRgbBefore, {0x0000, kBackground, 0x0000, 0x0000}},
        // Red at alpha 128 over white: red stays 31, green and blue fall to 31 and 15.
        DrawCase{"Raw565AlphaWhite", kFormatRaw565Alpha, Raw565Alpha, kWhite, kRgbBefore, {0xFFFF, kBackground, 0x1234, 0xFBEF}},
        DrawCase{"Rle565AlphaWhite", kFormatRle565Alpha, Rle565Alpha, kWhite, kRgbBefore, {0xFFFF, kBackground, 0x1234, 0xFBEF}},
        DrawCase{"Raw565AlphaBlack", kFormatRaw565Alpha, Raw565Alpha, kBlack, kRgbBefore, {0x0000, kBackground, 0x0000, 0x7BEF}},
        DrawCase{"Rle565AlphaBlack", kFormatRle565Alpha, Rle565Alpha, kBlack, kRgbBefore, {0x0000, kBackground, 0x0000, 0x7BEF}},
        DrawCase{"TiledBlockWhite", kFormatTiledBlock, TiledBlock, kWhite, Words(16, kBackground), kBlockRows565},
        DrawCase{"TiledBlockBlack", kFormatTiledBlock, TiledBlock, kBlack, Words(16, kBackground), Words(16, kBackground)},
        DrawCase{"TiledBlockAlphaWhite", kFormatTiledBlockAlpha, TiledBlockAlpha, kWhite, Words(16, 0x0000),
                 RowsOf<std::uint16_t>({0xF79E, 0x0000, 0x7BCF, 0xF79E}, 4)},
        // Black through the alpha plane, although a black tint clears the alpha nibble.
        DrawCase{"TiledBlockAlphaBlack", kFormatTiledBlockAlpha, TiledBlockAlpha, kBlack, Words(16, 0xFFFF),
                 RowsOf<std::uint16_t>({0x0000, 0xFFFF, 0x7BEF, 0x0000}, 4)}),
    [](const auto& param) { return param.param.name; });

// A 300 x 2 frame of two tiles, 256 x 2 and 44 x 2, each pixel opaque and different.
Words Gradient300x2() {
    Words pixels;
    // i stays below 600, so it fits the three colour nibbles and no two pixels share a word.
    for (int i = 0; i < 600; ++i) pixels.push_back(static_cast<std::uint16_t>(0xF000 | (i & 0x0FFF)));
    return pixels;
}

TEST(RenderFrame16, TilesSitOnA256PixelGrid) {
    const Words pixels = Gradient300x2();
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiled4444, {MakeFrameTiled4444(pixels, 300, 2)}));
    TCanvas<std::uint16_t> canvas(300, 2, kBackground);
    EXPECT_TRUE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch(), kWhite));
    for (int y = 0; y < 2; ++y) {
        // Columns 255 and 256 are the two sides of the tile edge, and 299 ends the narrow tile.
        // The second row shows that a tile advances by the canvas stride and not by its own width.
        for (int x : {0, 255, 256, 299}) {
            EXPECT_EQ(canvas.At(x, y), Argb4444ToRgb565(pixels[static_cast<std::size_t>(y * 300 + x)])) << x << "," << y;
        }
    }
}

TEST(RenderFrame16, NegativeStrideDrawsTopRowAtTheHighestAddress) {
    const Words pixels = {0xF00F, 0xF0F0, 0xFF00, 0xFFFF};  // 2 x 2: blue, green / red, white
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiled4444, {MakeFrameTiled4444(pixels, 2, 2)}));
    Words bottomUp(4, kBackground);
    // With a negative stride the pointer must address the top row, here word 2. Going back 4
    // bytes, or two words, puts the second row at word 0, so red and white come first in memory.
    EXPECT_TRUE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, bottomUp.data() + 2, -4, kWhite));
    EXPECT_EQ(bottomUp, (Words{0xF000, 0xF79E, 0x001E, 0x0780}));
}

TEST(RenderFrame16, UndrawnFormatAndFrameIndexOutsideTheTableChangeNothing) {
    const std::vector<std::uint8_t> chunk(8, 0xAB);
    auto chunkFile = OpenWithImageSelected(SingleImageArchive(kFormatChunk, {MakeFrameChunk(chunk, 2, 2)}));
    auto rawFile = OpenWithImageSelected(SingleImageArchive(kFormatRaw565Key, {MakeFrameRaw565Key(Words(4, 0), 2, 2)}));
    Words destination(4, kBackground);
    // All three calls share one destination that is compared once at the end. The raw image has a
    // single frame, so 1 is just past its table and -1 just before it.
    EXPECT_FALSE(RenderFrame16(chunkFile->Reader(), *chunkFile->CurrentTable(), 0, destination.data(), 4, kWhite));
    EXPECT_FALSE(RenderFrame16(rawFile->Reader(), *rawFile->CurrentTable(), 1, destination.data(), 4, kWhite));
    EXPECT_FALSE(RenderFrame16(rawFile->Reader(), *rawFile->CurrentTable(), -1, destination.data(), 4, kWhite));
    EXPECT_EQ(destination, Words(4, kBackground));
}

// A frame whose header announces a smaller rectangle than its tiles cover, drawn into a
// larger canvas: nothing outside the announced rectangle may change.
struct ClipCase {
    std::string name;
    // Signed, as in the frame header, so a case can announce a negative size.
    std::int16_t width;
    std::int16_t height;
};

class RenderFrame16Clip : public testing::TestWithParam<ClipCase> {};

TEST_P(RenderFrame16Clip, WritesOnlyTheFrameRectangle) {
    const Words pixels = Gradient300x2();
    // Built at full size so that the tiles really hold 300 x 2 pixels; only the header is changed
    // afterwards.
    std::vector<Frame> frames = {MakeFrameTiled4444(pixels, 300, 2)};
    Bytes bytes = SingleImageArchive(kFormatTiled4444, frames);
    // The offset is computed from the same format and frames as the archive, and must stay so, or
    // the patches would hit other bytes.
    const std::size_t header = FrameOffsetIn(kFormatTiled4444, frames, 0);
    PatchI16(bytes, header + kFrameWidthAt, GetParam().width);
    PatchI16(bytes, header + kFrameHeightAt, GetParam().height);
    auto file = OpenWithImageSelected(bytes);

    TCanvas<std::uint16_t> canvas(300, 2, kBackground);
    // Success is expected even when the announced rectangle is empty.
    EXPECT_TRUE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, canvas.Pixels.data(), canvas.Pitch(), kWhite));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 300; ++x) {
            // A zero width or negative height makes this false for every pixel, so the whole
            // canvas must stay background.
            const bool inside = x < GetParam().width && y < GetParam().height;
            const std::uint16_t expected =
                inside ? Argb4444ToRgb565(pixels[static_cast<std::size_t>(y * 300 + x)]) : kBackground;
            ASSERT_EQ(canvas.At(x, y), expected) << x << "," << y;
        }
    }
}

// At 270 x 1 the second tile shows 14 of its 44 columns and both tiles lose their lower row. At
// 256 the frame ends exactly on the tile edge, and at 100 inside the first tile.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderFrame16Clip,
                         testing::Values(ClipCase{"OversizedTilesCut", 270, 1},
                                         ClipCase{"SecondTileOutside", 256, 2},
                                         ClipCase{"FirstTileCutInside", 100, 2},
                                         ClipCase{"ZeroWidth", 0, 2},
                                         ClipCase{"NegativeHeight", 300, -2}),
                         [](const auto& param) { return param.param.name; });

TEST(RenderFrame16, WholeFrameWithNegativeSizesDrawsNothing) {
    std::vector<Frame> frames = {MakeFrameRaw565Key(Words(6, 0x1234), 2, 3)};
    Bytes bytes = SingleImageArchive(kFormatRaw565Key, frames);
    const std::size_t header = FrameOffsetIn(kFormatRaw565Key, frames, 0);
    // Both sizes change sign together: with only one negative the product would be negative and no
    // longer match the payload.
    PatchI16(bytes, header + kFrameWidthAt, -2);  // (-2) x (-3) still gives the 12-byte payload
    PatchI16(bytes, header + kFrameHeightAt, -3);
    auto file = OpenWithImageSelected(bytes);
    Words canvas(6, kBackground);
    RenderFrame16(file->Reader(), *file->CurrentTable(), 0, canvas.data(), 4, kWhite);
    EXPECT_EQ(canvas, Words(6, kBackground));
}

// Two 300 x 1 tiles' worth of bytes with the file cut at `cut` bytes before its end.
struct TruncatedTiles {
    std::unique_ptr<TQvaFile> file;
    // The default value lets CutTiledFrame build the struct from the file alone.
    TCanvas<std::uint16_t> canvas{300, 1, kBackground};
};

TruncatedTiles CutTiledFrame(std::size_t bytesCut) {
    Words pixels(300, 0xFFFF);
    Bytes bytes = SingleImageArchive(kFormatTiled4444, {MakeFrameTiled4444(pixels, 300, 1)});
    // The second tile's pixels are the last bytes of the archive, so a cut from the end reaches
    // them first.
    Truncate(bytes, bytes.size() - bytesCut);
    return TruncatedTiles{OpenWithImageSelected(bytes)};
}

TEST(RenderFrame16, SecondTileCutShortKeepsTheFirstTileAndFails) {
    // One missing byte spoils only the last pixel, yet the whole second tile stays undrawn.
    TruncatedTiles cut = CutTiledFrame(1);
    EXPECT_FALSE(RenderFrame16(cut.file->Reader(), *cut.file->CurrentTable(), 0, cut.canvas.Pixels.data(), cut.canvas.Pitch(), kWhite));
    EXPECT_EQ(cut.canvas.At(255, 0), 0xF79E);
    EXPECT_EQ(cut.canvas.At(256, 0), kBackground);
}

TEST(RenderFrame16, SecondTileHeaderMissingThrowsWithTheFirstTileDrawn) {
    // Removes the second tile entirely: its two size bytes and 44 pixels of two bytes, 90 bytes in
    // all. A missing tile header throws, while missing pixel data returns false, so a caller has
    // to handle both.
    TruncatedTiles cut = CutTiledFrame(2 + 2 * 44);
    EXPECT_THROW(RenderFrame16(cut.file->Reader(), *cut.file->CurrentTable(), 0, cut.canvas.Pixels.data(), cut.canvas.Pitch(), kWhite), StreamReadError);
    EXPECT_EQ(cut.canvas.At(0, 0), 0xF79E);
    EXPECT_EQ(cut.canvas.At(256, 0), kBackground);
}

TEST(RenderFrame16, AlphaChunkCutShortLeavesTheDestinationUntouched) {
    const Words colours(4, 0xF800);
    Bytes bytes = SingleImageArchive(kFormatRle565Alpha,
                                     {MakeFrameRle565Alpha(colours, std::vector<std::uint8_t>(4, 255), 4, 1)});
    // The alpha plane follows the colours, so the cut hits alpha while the colour stream stays
    // complete. No pixel may be drawn from colours alone.
    Truncate(bytes, bytes.size() - 1);
    auto file = OpenWithImageSelected(bytes);
    Words destination(4, kBackground);
    EXPECT_FALSE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, destination.data(), 8, kWhite));
    EXPECT_EQ(destination, Words(4, kBackground));
}

// Stored lengths that no file can hold, a negative one among them, fail the data check.
TEST(RenderFrame16, StoredLengthPastTheEndFails) {
    for (std::uint32_t length : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
        std::vector<Frame> frames = {MakeFrameRle565Key(Words(4, 0x1234), 4, 1)};
        Bytes bytes = SingleImageArchive(kFormatRle565Key, frames);
        // The payload begins right after the frame header, and its first four bytes are the length
        // of the colour stream. 0xFFFFFFFF reads as -1 when taken as signed.
        PatchU32(bytes, FrameOffsetIn(kFormatRle565Key, frames, 0) + kFrameHeaderSize, length);
        auto file = OpenWithImageSelected(bytes);
        Words destination(4, kBackground);
        EXPECT_FALSE(RenderFrame16(file->Reader(), *file->CurrentTable(), 0, destination.data(), 8, kWhite)) << length;
        EXPECT_EQ(destination, Words(4, kBackground));
    }
}

}  // namespace
}  // namespace qva::rendertest
