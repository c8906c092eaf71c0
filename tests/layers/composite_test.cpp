#include "layers/composite.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "decode/pixel.h"
#include "layers/row_texts.h"
#include "support/bitmap_pixel.h"
#include "support/layer_fixture.h"

namespace {

using qvatest::PixelAt;

using qva::TCompositeBounds;
using qva::TMyImage;
using qvatest::SolidFrame;
using qvatest::kBlue;
using qvatest::kBlue565;
using qvatest::kRed;
using qvatest::kRed565;
using qvatest::kWhite565;

void ExpectBounds(const TCompositeBounds& bounds, std::int32_t left, std::int32_t top, std::int32_t width,
                  std::int32_t height) {
    EXPECT_EQ(bounds.Left, left);
    EXPECT_EQ(bounds.Top, top);
    EXPECT_EQ(bounds.Width, width);
    EXPECT_EQ(bounds.Height, height);
}

TEST(CompositeBounds, HoldEveryFramePlacedByItsCentre) {
    // The first frame spans x -20 to 20 and y -25 to 5, so Left is 20 and Top 25. The second ends
    // at x 15, inside that, but at y 10, so only the height grows: 25 + 10 = 35.
    auto fixture = qvatest::MakeOneImageLayer({{40, 30, -20, -25, kRed}, {10, 10, 5, 0, kBlue}});
    TMyImage first{"", 0xFFFFFF, {fixture.Layer.Frames[0]}};
    ExpectBounds(qva::ComputeCompositeBounds(first), 20, 25, 40, 30);

    const TCompositeBounds bounds = qva::ComputeCompositeBounds(fixture.Layer);
    ExpectBounds(bounds, 20, 25, 40, 35);

    // The second frame's top-left pixel lands at (25, 25).
    qva::TBitmap16 canvas;
    qva::PrepareCanvas16(canvas, bounds, 0xFFFFFF);
    qva::DrawEntry16(canvas, bounds, fixture.Layer.Frames[1], 0xFFFFFF);
    // The frame starts at 20 + 5 across and 25 + 0 down and ends at 34; the pixels just before it
    // must stay background.
    EXPECT_EQ(PixelAt(canvas, 25, 25), kBlue565);
    EXPECT_EQ(PixelAt(canvas, 34, 34), kBlue565);
    EXPECT_EQ(PixelAt(canvas, 24, 25), kWhite565);
    EXPECT_EQ(PixelAt(canvas, 25, 24), kWhite565);
}

// Layer a covers -4 to 0 both ways, b covers x 0 to 6 and y 3 to 5: together 4 + 6 = 10 wide and 4
// + 5 = 9 high.
TEST(CompositeBounds, SpanAllLayersGiven) {
    auto a = qvatest::MakeOneImageLayer({{4, 4, -4, -4}});
    auto b = qvatest::MakeOneImageLayer({{6, 2, 0, 3}});
    TMyImage* const layers[] = {&a.Layer, &b.Layer};
    ExpectBounds(qva::ComputeCompositeBounds(layers), 4, 4, 10, 9);
}

// The sums leave the 16-bit range of the offsets: the right edge is 32767 + 32767 = 65534, and
// adding Left, 32768, gives the width 98302.
TEST(CompositeBounds, ExtremeCentresNeedNoWrap) {
    auto fixture = qvatest::MakeOneImageLayer({{32767, 1, -32768, 32767}, {32767, 1, 32767, -32768}});
    ExpectBounds(qva::ComputeCompositeBounds(fixture.Layer), 32768, 32768, 98302, 65536);
}

TEST(CompositeBounds, WithoutContributingFramesTheCanvasIsEmpty) {
    // Left and Top hold this lowest value when no frame contributed, so test IsEmpty() before
    // computing with them.
    constexpr std::int32_t kStart = std::numeric_limits<std::int32_t>::min();
    qvatest::ArchiveBuilder builder;
    builder.AddEmptySlot();
    qvatest::AddSolidImage(builder, {{3, 3}});
    auto archive = qvatest::OpenArchive(builder);
    TMyImage placeholders;
    qva::AppendImage(placeholders, *archive, 0);
    TMyImage beyondTable{"", 0xFFFFFF, {{archive.get(), 1, 5}}};
    TMyImage withoutArchive{"", 0xFFFFFF, {{nullptr, 1, 0}}};
    TMyImage none;

    // Four ways to contribute nothing: a placeholder, frame index 5 in a table of one, no archive,
    // and no entries. They are skipped without an error.
    TMyImage* const layers[] = {&placeholders, &beyondTable, &withoutArchive, &none};
    const TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
    ExpectBounds(bounds, kStart, kStart, 0, 0);
    EXPECT_TRUE(bounds.IsEmpty());
    ExpectBounds(qva::ComputeCompositeBounds(std::span<TMyImage* const>()), kStart, kStart, 0, 0);

    qva::TBitmap16 canvas;
    qva::PrepareCanvas16(canvas, bounds, 0xFFFFFF);
    EXPECT_TRUE(canvas.Empty());
    // Drawing on an empty canvas must do nothing.
    qva::DrawCompositeRow16(canvas, bounds, layers, 0);
    EXPECT_TRUE(canvas.Empty());
}

TEST(CompositeBounds, AZeroWidthGivesAnEmptyCanvas) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, {{4, 4}});
    // Changed before the archive is built. The height stays 4: one zero side is enough to make the
    // bounds empty.
    builder.ImageAt(0).Frames[0].Width = 0;
    auto archive = qvatest::OpenArchive(builder);
    TMyImage layer{"", 0xFFFFFF, {{archive.get(), 0, 0}}};
    EXPECT_TRUE(qva::ComputeCompositeBounds(layer).IsEmpty());
}

struct CurrentLayerCase {
    std::vector<int> Counts;
    int Expected;  // index into Counts, -1 for none
};

class ChooseCurrentLayerTest : public testing::TestWithParam<CurrentLayerCase> {};

// A later layer wins only with more frames, so {8, 8} gives index 0 and {3, 0, 9, 9, 2} the first
// 9, index 2. A layer without frames can still be chosen; an empty list gives null.
TEST_P(ChooseCurrentLayerTest, TakesTheFirstStrictMaximum) {
    std::vector<TMyImage> layers;
    for (int count : GetParam().Counts) layers.push_back({"", 0xFFFFFF, std::vector<qva::TMyFrame>(count)});
    std::vector<TMyImage*> selected;
    // Pointers are taken once the vector is complete, since a push_back could move the layers and
    // leave them dangling.
    for (TMyImage& layer : layers) selected.push_back(&layer);
    TMyImage* expected = GetParam().Expected < 0 ? nullptr : &layers[GetParam().Expected];
    EXPECT_EQ(qva::ChooseCurrentLayer(selected), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChooseCurrentLayerTest,
                         testing::Values(CurrentLayerCase{{5, 8}, 1}, CurrentLayerCase{{8, 8}, 0},
                                         CurrentLayerCase{{0}, 0}, CurrentLayerCase{{0, 0}, 0},
                                         CurrentLayerCase{{3, 0, 9, 9, 2}, 2}, CurrentLayerCase{{}, -1}),
                         [](const auto& test) {
                             // gtest needs a different name for each case: counts 5 and 8 give
                             // Frames_5_8.
                             std::string name = "Frames";
                             for (int count : test.param.Counts) name += "_" + std::to_string(count);
                             return test.param.Counts.empty() ? std::string("NoLayers") : name;
                         });

// Layer a: three red 4 x 4 frames; layer b: five blue 2 x 2 frames inside them.
class StackingTest : public testing::Test {
protected:
    qvatest::OneImageLayer A = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(3, {4, 4, 0, 0, kRed}));
    qvatest::OneImageLayer B = qvatest::MakeOneImageLayer(std::vector<SolidFrame>(5, {2, 2, 1, 1, kBlue}));

    // Bounds come from all frames of the given layers, not only those of the row, so with layer a
    // present the canvas is 4 x 4 in each row.
    qva::TBitmap16 Draw(std::vector<TMyImage*> layers, int row) {
        const TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
        qva::TBitmap16 canvas;
        qva::PrepareCanvas16(canvas, bounds, 0xFFFFFF);
        qva::DrawCompositeRow16(canvas, bounds, layers, row);
        return canvas;
    }
};

TEST_F(StackingTest, LaterLayersDrawOverEarlierOnes) {
    for (int row = 0; row < 3; ++row) {
        const qva::TBitmap16 canvas = Draw({&A.Layer, &B.Layer}, row);
        EXPECT_EQ(PixelAt(canvas, 0, 0), kRed565) << row;
        EXPECT_EQ(PixelAt(canvas, 1, 1), kBlue565) << row;
        EXPECT_EQ(PixelAt(canvas, 2, 2), kBlue565) << row;
        EXPECT_EQ(PixelAt(canvas, 3, 3), kRed565) << row;
    }
    // Layer a has no entry here, so its pixels show background. In row 5 layer b has ended too,
    // which is no error.
    for (int row = 3; row < 5; ++row) {
        const qva::TBitmap16 canvas = Draw({&A.Layer, &B.Layer}, row);
        EXPECT_EQ(PixelAt(canvas, 0, 0), kWhite565) << row;
        EXPECT_EQ(PixelAt(canvas, 1, 1), kBlue565) << row;
        EXPECT_EQ(PixelAt(canvas, 3, 3), kWhite565) << row;
    }
    const qva::TBitmap16 past = Draw({&A.Layer, &B.Layer}, 5);
    EXPECT_EQ(PixelAt(past, 1, 1), kWhite565);
}

// Layer a covers the whole of b, so drawn last it leaves no blue.
TEST_F(StackingTest, ReorderedLayersSwapWhatIsOnTop) {
    const qva::TBitmap16 canvas = Draw({&B.Layer, &A.Layer}, 0);
    EXPECT_EQ(PixelAt(canvas, 1, 1), kRed565);
    EXPECT_EQ(PixelAt(canvas, 0, 0), kRed565);
}

TEST_F(StackingTest, EachLayerHasItsOwnTint) {
    A.Layer.Tint = 0x00FF00;  // green
    const qva::TBitmap16 canvas = Draw({&A.Layer, &B.Layer}, 0);
    const std::uint16_t tintedRed = qva::TintRgb565(qva::ColorToRgb565(0x00FF00), kRed565);
    // A tint that changed nothing would make the next check meaningless.
    ASSERT_NE(tintedRed, kRed565);
    EXPECT_EQ(PixelAt(canvas, 0, 0), tintedRed);
    EXPECT_EQ(PixelAt(canvas, 1, 1), kBlue565);
}

TEST_F(StackingTest, EntriesOfAClosedArchiveDrawNothing) {
    qva::TLayerList owned;
    owned.push_back(std::make_unique<TMyImage>(A.Layer));
    owned.push_back(std::make_unique<TMyImage>(B.Layer));
    std::vector<TMyImage*> layers{owned[0].get(), owned[1].get()};
    const TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
    qva::DetachArchive(owned, A.Archive.get(), nullptr);
    A.Archive.reset();

    qva::TBitmap16 canvas;
    qva::PrepareCanvas16(canvas, bounds, 0xFFFFFF);
    qva::DrawCompositeRow16(canvas, bounds, layers, 0);
    EXPECT_EQ(PixelAt(canvas, 0, 0), kWhite565);
    EXPECT_EQ(PixelAt(canvas, 1, 1), kBlue565);
}

// Composition reads frame tables of its own: the image the window made current stays current,
// with its frames, whatever images the layers draw from.
TEST(CompositeDrawing, BoundsDrawingAndRowTextsLeaveTheCurrentImage) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, {{4, 4, 0, 0, kRed}, {4, 4, 0, 0, kRed}, {4, 4, 0, 0, kRed}});
    qvatest::AddSolidImage(builder, {{2, 2, 1, 1, kBlue}, {2, 2, 1, 1, kBlue}});
    const auto archive = qvatest::OpenArchive(builder);
    TMyImage first{"", 0xFFFFFF, {}};
    TMyImage second{"", 0xFFFFFF, {}};
    // Layer first gets two entries of image 1 and then three of image 0; second has three of image
    // 0. Rows 0 and 1 thus need both images at once, and rows 3 and 4 run past the end of second.
    qva::AppendImage(first, *archive, 1);
    qva::AppendImage(first, *archive, 0);
    qva::AppendImage(second, *archive, 0);
    TMyImage* const layers[] = {&first, &second};
    archive->SelectImage(0);
    // Image 1 has two frames of width 2, so a changed frame table is noticed even if the index
    // still says 0.
    const auto expectImageZeroCurrent = [&](const char* after) {
        EXPECT_EQ(archive->CurrentImage(), 0) << after;
        EXPECT_EQ(archive->GetFrameCount(), 3) << after;
        EXPECT_EQ(archive->GetFrameHeader(2)->Width, 4) << after;
    };

    const TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
    ExpectBounds(bounds, 0, 0, 4, 4);
    expectImageZeroCurrent("bounds");
    qva::TBitmap16 canvas;
    qva::PrepareCanvas16(canvas, bounds, 0xFFFFFF);
    for (int row = 0; row < first.Count(); ++row) {
        qva::DrawCompositeRow16(canvas, bounds, layers, row);
        expectImageZeroCurrent("a composite row");
        // Text 9 holds the image index of the row's entry: image 1 for rows 0 and 1, image 0 after
        // that.
        EXPECT_EQ(qva::CompositeRowTexts(&first, row, 1, bounds).at(9), row < 2 ? "1" : "0");
        expectImageZeroCurrent("a row's texts");
    }
    qva::TCanvas32 canvas32;
    qva::PrepareCanvas32(canvas32, bounds);
    qva::DrawEntry32(canvas32, bounds, first.Frames[0]);
    expectImageZeroCurrent("a 32-bit entry");
}

// A frame table that ran short holds the frames read so far, and bounds kept from before may
// not hold them: such frames are left out, not drawn outside.
TEST(CompositeDrawing, FramesOutsideStaleBoundsAreLeftOut) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, {{4, 4, 0, 0, kRed}, {4, 4, 0, 0, kRed}});
    qvatest::Bytes bytes = builder.Build();
    // Cuts the data five bytes into the second frame's header. Open still succeeds and the first
    // frame stays usable.
    qvatest::Truncate(bytes, builder.Layout().Images[0].FrameOffsets[1] + 5);
    auto archive = std::make_unique<qva::TQvaFile>();
    ASSERT_TRUE(archive->Open(qva::MakeMemoryStream(bytes), "damaged.qva"));
    TMyImage layer{"", 0xFFFFFF, {{archive.get(), 0, 0}, {archive.get(), 0, 1}}};
    TMyImage* const layers[] = {&layer};

    // The frame table ran short: frame 0 is known, frame 1, whose header is cut, is not.
    ExpectBounds(qva::ComputeCompositeBounds(layers), 0, 0, 4, 4);

    // With these bounds the 4 x 4 frame would start at (1, 1) of a 2 x 2 canvas, where one of its
    // pixels would fit. The frame is not clipped but left out whole, so that pixel stays
    // background too.
    const TCompositeBounds stale{1, 1, 2, 2};
    qva::TBitmap16 canvas;
    qva::PrepareCanvas16(canvas, stale, 0xFFFFFF);
    qva::DrawCompositeRow16(canvas, stale, layers, 0);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelAt(canvas, x, y), kWhite565);
    }
    qva::TCanvas32 canvas32;
    qva::PrepareCanvas32(canvas32, stale);
    qva::DrawEntry32(canvas32, stale, layer.Frames[0]);
    EXPECT_EQ(canvas32.Pixels, std::vector<std::uint8_t>(16, 0));
}

TEST(CompositeDrawing, Canvas32TakesStoredColoursAtThePlacement) {
    auto fixture = qvatest::MakeOneImageLayer({{1, 1, 0, 0, kRed}, {1, 1, 2, 1, kBlue}});
    // Set to show that it has no effect: the expected bytes are plain blue.
    fixture.Layer.Tint = 0x00FF00;
    const TCompositeBounds bounds = qva::ComputeCompositeBounds(fixture.Layer);
    ExpectBounds(bounds, 0, 0, 3, 2);
    qva::TCanvas32 canvas;
    qva::PrepareCanvas32(canvas, bounds);
    qva::DrawEntry32(canvas, bounds, fixture.Layer.Frames[1]);
    std::vector<std::uint8_t> expected(3 * 2 * 4, 0);
    const std::uint8_t blue[] = {0xF8, 0x00, 0x00, 0xFF};  // B, G, R, A
    // The frame lands at (2, 1) on a canvas 3 wide, which is pixel 1 * 3 + 2 = 5, byte 20. Rows
    // follow each other without padding.
    std::memcpy(&expected[(1 * 3 + 2) * 4], blue, 4);
    EXPECT_EQ(canvas.Pixels, expected);
}

// 98302 squared is about 9.7 billion pixels, more than 32 bits can count. The refusal must leave
// the 16-bit canvas empty, not half prepared.
TEST(CompositeDrawing, OversizedCanvasesAreRefusedBeforeAllocation) {
    const TCompositeBounds huge{0, 0, 98302, 98302};
    qva::TBitmap16 canvas;
    EXPECT_THROW(qva::PrepareCanvas16(canvas, huge, 0xFFFFFF), qva::Error);
    EXPECT_TRUE(canvas.Empty());
    qva::TCanvas32 canvas32;
    EXPECT_THROW(qva::PrepareCanvas32(canvas32, huge), qva::Error);
}

}  // namespace
