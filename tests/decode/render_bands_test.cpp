// Frames much larger than the renderers' decoding bands: runs, planes and block rows that cross
// band edges must come out exactly as they would decoded in one piece.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "decode/pixel_rows.h"
#include "render_fixture.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;
using Alpha = std::vector<std::uint8_t>;

constexpr std::uint32_t kUnwritten = 0x12345678;

// Bands of five rows in one flat colour (runs spanning many rows) alternate with bands of
// noise (short runs and literals). Block formats get one flat colour per 4 x 4 block, which
// the block coder stores exactly.
std::uint16_t PatternWord(int x, int y, bool blocks) {
    if (blocks) return static_cast<std::uint16_t>(0xF000 | (((x / 4) * 37 + (y / 4) * 101) & 0x0FFF));
    if ((y / 5) % 2 == 0) return static_cast<std::uint16_t>(0x1111 * (y / 5 % 15));
    const auto noise = static_cast<unsigned>(x * 2654435761u ^ y * 40503u);
    return static_cast<std::uint16_t>(noise >> 16 & 0xFFE7);  // some neighbours repeat
}

// Alpha equal in pixel pairs, as the block-alpha plane stores it.
std::uint8_t PatternAlpha(int x, int y) { return static_cast<std::uint8_t>((x / 2) * 3 + y * 7); }

struct BandCase {
    std::string name;
    std::uint8_t format;
    int width;
    int height;
    std::function<Frame(const Words&, const Alpha&, int, int)> make;
    std::function<std::uint32_t(std::uint16_t, std::uint8_t)> expected;
};

void PrintTo(const BandCase& c, std::ostream* out) { *out << c.name; }

class RenderInBands : public testing::TestWithParam<BandCase> {};

TEST_P(RenderInBands, MatchesEveryPixel) {
    const BandCase& c = GetParam();
    const bool blocks = c.format == kFormatTiledBlock || c.format == kFormatTiledBlockAlpha;
    Words words;
    Alpha alpha;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            words.push_back(PatternWord(x, y, blocks));
            alpha.push_back(PatternAlpha(x, y));
        }
    }
    auto file = OpenWithImageSelected(SingleImageArchive(c.format, {c.make(words, alpha, c.width, c.height)}));
    TCanvas<std::uint32_t> canvas(c.width, c.height, kUnwritten);
    ASSERT_TRUE(file->RenderFrame32(0, canvas.Pixels.data(), canvas.Pitch()));
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const auto i = static_cast<std::size_t>(y * c.width + x);
            ASSERT_EQ(canvas.At(x, y), c.expected(words[i], alpha[i])) << "x " << x << ", y " << y;
        }
    }
}

std::uint32_t Stored4444(std::uint16_t word, std::uint8_t) { return ((word & 0xF000u) << 16) | Rgb4ToPixel32(word); }
std::uint32_t Stored4444Alpha8(std::uint16_t word, std::uint8_t alpha) {
    return Alpha8ToPixel32(alpha) | Rgb4ToPixel32(word);
}
std::uint32_t Stored565Alpha8(std::uint16_t word, std::uint8_t alpha) {
    return Alpha8ToPixel32(alpha) | Rgb565ToPixel32(word);
}
std::uint32_t Stored565Opaque(std::uint16_t word, std::uint8_t) { return 0xFF000000u | Rgb565ToPixel32(word); }

Frame WithoutAlpha(Frame (*make)(std::span<const std::uint16_t>, int, int), const Words& words, int w, int h) {
    return make(words, w, h);
}

// 300 pixels wide: whole-frame bands end inside a row's runs; 260 wide: a full tile column
// with bands of whole block rows, and a 4-pixel one.
INSTANTIATE_TEST_SUITE_P(
    Formats, RenderInBands,
    testing::Values(
        BandCase{"Rle565Alpha", kFormatRle565Alpha, 300, 90,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameRle565Alpha(w, a, x, y); },
                 Stored565Alpha8},
        BandCase{"Rle565Key", kFormatRle565Key, 300, 90,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameRle565Key, w, x, y); },
                 Stored565Opaque},
        BandCase{"Raw565Alpha", kFormatRaw565Alpha, 300, 90,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameRaw565Alpha(w, a, x, y); },
                 Stored565Alpha8},
        BandCase{"Raw565Key", kFormatRaw565Key, 300, 90,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameRaw565Key, w, x, y); },
                 Stored565Opaque},
        BandCase{"Tiled4444", kFormatTiled4444, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameTiled4444, w, x, y); },
                 Stored4444},
        BandCase{"TiledRle", kFormatTiledRle4444, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) {
                     return WithoutAlpha(MakeFrameTiledRle4444, w, x, y);
                 },
                 Stored4444},
        BandCase{"TiledBlock", kFormatTiledBlock, 260, 300,
                 [](const Words& w, const Alpha&, int x, int y) { return WithoutAlpha(MakeFrameTiledBlock, w, x, y); },
                 Stored4444},
        BandCase{"TiledBlockAlpha", kFormatTiledBlockAlpha, 260, 300,
                 [](const Words& w, const Alpha& a, int x, int y) { return MakeFrameTiledBlockAlpha(w, a, x, y); },
                 Stored4444Alpha8}),
    [](const auto& param) { return param.param.name; });

// A frame one row shorter than its block tile: the last visible row lies in a block row the
// frame cuts, which is still decoded.
TEST(RenderInBands, FrameCuttingABlockRowStillShowsItsFirstRows) {
    Frame frame = MakeFrameTiledBlock(Words(256 * 68, 0xF48C), 256, 68);
    frame.Height = 67;
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiledBlock, {frame}));
    TCanvas<std::uint32_t> canvas(256, 67, kUnwritten);
    ASSERT_TRUE(file->RenderFrame32(0, canvas.Pixels.data(), canvas.Pitch()));
    EXPECT_EQ(canvas.At(255, 66), Stored4444(0xF48C, 0));
    EXPECT_EQ(canvas.At(0, 64), Stored4444(0xF48C, 0));
}

// A stream that ends early leaves every later band at the widened zero word.
TEST(RenderInBands, StreamEndingEarlyLeavesLaterBandsZero) {
    constexpr int kWidth = 300;
    constexpr int kHeight = 90;
    constexpr int kGiven = 9000;  // inside the second band
    Frame frame;
    frame.Width = kWidth;
    frame.Height = kHeight;
    const Bytes stream = EncodeRle16(Words(kGiven, 0x07E0));
    PutU32(frame.Payload, static_cast<std::uint32_t>(stream.size()));
    PutBytes(frame.Payload, stream);
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatRle565Key, {frame}));
    TCanvas<std::uint32_t> canvas(kWidth, kHeight, kUnwritten);
    ASSERT_TRUE(file->RenderFrame32(0, canvas.Pixels.data(), canvas.Pitch()));
    for (int i = 0; i < kWidth * kHeight; ++i) {
        ASSERT_EQ(canvas.Pixels[static_cast<std::size_t>(i)], Stored565Opaque(i < kGiven ? 0x07E0 : 0, 0)) << i;
    }
}

}  // namespace
}  // namespace qva::rendertest
