// RenderFrame32Covering over any destination gives what RenderFrame32 gives over a cleared one,
// and RenderFrame16OverBackground what RenderFrame16 gives over the background.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "archive/errors.h"
#include "decode/pixel.h"
#include "decode/render.h"
#include "render_fixture.h"

namespace qva::rendertest {
namespace {

using namespace qvatest;

constexpr std::uint32_t kGarbage = 0xA5C3E1F7;

Words Gradient(int count) {
    Words words;
    for (int i = 0; i < count; ++i) words.push_back(static_cast<std::uint16_t>(0x8000 | (i * 37 & 0x7FFF)));
    return words;
}

// A tiled 4444 frame of 300 x 300 whose four tiles are all smaller than their slots of the
// 256-pixel grid, so that gaps lie to the right of and below each.
Frame FrameOfSmallTiles() {
    Frame frame;
    frame.Width = 300;
    frame.Height = 300;
    frame.BlocksX = 2;
    frame.BlocksY = 2;
    for (const auto& [width, height] : {std::pair{200, 100}, std::pair{44, 256}, std::pair{256, 44}, std::pair{10, 10}}) {
        PutBytes(frame.Payload, MakeTile4444(Gradient(width * height), width, height));
    }
    return frame;
}

// A frame 600 pixels wide with only one column of tiles: the slots right of it get none.
Frame FrameMissingTileColumns() {
    Frame frame = MakeFrameTiled4444(Gradient(256 * 20), 256, 20);
    frame.Width = 600;
    return frame;
}

struct CoverCase {
    std::string name;
    std::uint8_t format;
    std::function<Frame()> makeFrame;
    std::size_t cutBytes = 0;  // taken off the archive's end
};

void PrintTo(const CoverCase& c, std::ostream* out) { *out << c.name; }

class RenderFrame32Covering : public testing::TestWithParam<CoverCase> {};

TEST_P(RenderFrame32Covering, EqualsRenderingOverAClearedRectangle) {
    const CoverCase& c = GetParam();
    const Frame frame = c.makeFrame();
    Bytes bytes = SingleImageArchive(c.format, {frame});
    bytes.resize(bytes.size() - c.cutBytes);
    auto file = OpenWithImageSelected(bytes);
    TCanvas<std::uint32_t> cleared(frame.Width, frame.Height, 0);
    TCanvas<std::uint32_t> covered(frame.Width, frame.Height, kGarbage);
    const bool expected = RenderFrame32(file->Reader(), *file->CurrentTable(), 0, cleared.Pixels.data(), cleared.Pitch());
    EXPECT_EQ(qva::RenderFrame32Covering(file->Reader(), *file->CurrentTable(), 0, covered.Pixels.data(), covered.Pitch()),
              expected);
    for (std::size_t i = 0; i < cleared.Pixels.size(); ++i) ASSERT_EQ(covered.Pixels[i], cleared.Pixels[i]) << i;
}

// Tinted and not: the blends and the fills of whole runs both meet the background.
TEST_P(RenderFrame32Covering, SixteenBitsEqualRenderingOverTheBackground) {
    const CoverCase& c = GetParam();
    const Frame frame = c.makeFrame();
    Bytes bytes = SingleImageArchive(c.format, {frame});
    bytes.resize(bytes.size() - c.cutBytes);
    auto file = OpenWithImageSelected(bytes);
    constexpr std::uint32_t kBackground = 0x3080C0;
    for (const std::uint32_t tint : {0xFFFFFFu, 0x40A0E0u}) {
        TCanvas<std::uint16_t> filled(frame.Width, frame.Height, ColorToRgb565(kBackground));
        TCanvas<std::uint16_t> covered(frame.Width, frame.Height, 0xA5C3);
        const bool expected =
            RenderFrame16(file->Reader(), *file->CurrentTable(), 0, filled.Pixels.data(), filled.Pitch(), tint);
        EXPECT_EQ(RenderFrame16OverBackground(file->Reader(), *file->CurrentTable(), 0, covered.Pixels.data(),
                                              covered.Pitch(), tint, kBackground),
                  expected);
        for (std::size_t i = 0; i < filled.Pixels.size(); ++i) ASSERT_EQ(covered.Pixels[i], filled.Pixels[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, RenderFrame32Covering,
    testing::Values(
        CoverCase{"SmallTiles", kFormatTiled4444, FrameOfSmallTiles},
        CoverCase{"MissingTileColumns", kFormatTiled4444, FrameMissingTileColumns},
        CoverCase{"CutInTheThirdTile", kFormatTiled4444, FrameOfSmallTiles, 300},
        CoverCase{"RleTiles", kFormatTiledRle4444, [] { return MakeFrameTiledRle4444(Gradient(520 * 270), 520, 270); }},
        CoverCase{"RleRunsOfEveryAlpha", kFormatTiledRle4444,
                  [] {
                      Words words = Gradient(300 * 30);
                      for (std::size_t i = 0; i < words.size(); ++i) {
                          if (i / 50 % 3 == 0) words[i] = 0x0ABC;
                          if (i / 50 % 3 == 1) words[i] = 0xF456;
                      }
                      return MakeFrameTiledRle4444(words, 300, 30);
                  }},
        CoverCase{"BlockTileOf6x6", kFormatTiledBlock, [] { return MakeFrameTiledBlock(Words(36, 0xFFFF), 6, 6); }},
        CoverCase{"WholeFrameWiderThanATile", kFormatRaw565Alpha,
                  [] { return MakeFrameRaw565Alpha(Gradient(700 * 300), std::vector<std::uint8_t>(700 * 300, 0x80), 700, 300); }},
        CoverCase{"WholeFrameCutShort", kFormatRaw565Key, [] { return MakeFrameRaw565Key(Gradient(300 * 20), 300, 20); }, 2},
        CoverCase{"KeyedRuns", kFormatRle565Key,
                  [] {
                      Words words = Gradient(300 * 40);
                      for (std::size_t i = 0; i < words.size(); i += 7) words[i] = kColorKey565;
                      return MakeFrameRle565Key(words, 300, 40);
                  }},
        CoverCase{"UndrawnFormat", kFormatChunk, [] { return MakeFrameChunk(Bytes(16, 0xFF), 30, 20); }}),
    [](const auto& param) { return param.param.name; });

// A tile header past the end of the file throws, with what the tiles before it drew kept and
// the rest of the rectangle cleared.
TEST(RenderFrame32CoveringFaults, ReadErrorStillClearsWhatWasNotDrawn) {
    Frame frame = MakeFrameTiled4444(Gradient(256 * 4), 256, 4);
    frame.Width = 300;
    frame.BlocksX = 2;  // a second tile the payload does not hold
    auto file = OpenWithImageSelected(SingleImageArchive(kFormatTiled4444, {frame}));
    TCanvas<std::uint32_t> covered(300, 4, kGarbage);
    EXPECT_THROW(qva::RenderFrame32Covering(file->Reader(), *file->CurrentTable(), 0, covered.Pixels.data(), covered.Pitch()),
                 StreamReadError);
    EXPECT_NE(covered.At(255, 3), 0u);
    EXPECT_EQ(covered.At(256, 0), 0u);
    EXPECT_EQ(covered.At(299, 3), 0u);
}

}  // namespace
}  // namespace qva::rendertest
