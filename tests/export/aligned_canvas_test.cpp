#include "export/aligned_canvas.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "archive/qva_file.h"
#include "support/archive_builder.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace qva {
// Lives in the namespace of TAlignedCanvas because gtest finds PrintTo by argument-dependent
// lookup; elsewhere a failed comparison would not print through it.
void PrintTo(const TAlignedCanvas& canvas, std::ostream* out) {
    *out << canvas.Width << " x " << canvas.Height << ", reference (" << canvas.Reference.X << ", "
         << canvas.Reference.Y << ")";
}
}  // namespace qva

namespace {

using qva::TAlignedCanvas;
using qva::TQvaFrameHeader;

// The header fields are 16 bits wide, so arguments must lie within -32768 to 32767 to survive the
// casts.
TQvaFrameHeader Rect(int width, int height, int centerX, int centerY) {
    TQvaFrameHeader frame;
    frame.Width = static_cast<std::int16_t>(width);
    frame.Height = static_cast<std::int16_t>(height);
    frame.CenterX = static_cast<std::int16_t>(centerX);
    frame.CenterY = static_cast<std::int16_t>(centerY);
    return frame;
}

struct AlignCase {
    std::string Name;
    std::vector<TQvaFrameHeader> Frames;
    TAlignedCanvas Expected;
};

class AlignFramesTest : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignFramesTest, CanvasIsTheUnionAroundTheReferencePoint) {
    const AlignCase& c = GetParam();
    EXPECT_EQ(qva::AlignFrames(c.Frames), c.Expected);
}

// In FramesSpreadTheCanvas the union runs from -30 to 20 across and -40 to 10 down: left and top
// come from the third frame, right from the first, bottom from the second. That gives 50 x 50 with
// the reference at (30, 40). LargestCanvas reaches from -32768 to 32767 + 32767 = 65534, a width
// of 98302, so the sums need more than 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlignFramesTest,
    testing::Values(
        AlignCase{"OneFrameIsItsOwnCanvas", {Rect(40, 30, -20, -25)}, {40, 30, {20, 25}}},
        // A frame wider to the right and lower than the first one, and one further up-left.
        AlignCase{"FramesSpreadTheCanvas",
                  {Rect(40, 30, -20, -25), Rect(10, 10, 5, 0), Rect(4, 4, -30, -40)},
                  {50, 50, {30, 40}}},
        // Every frame lies right of and below the reference point: it lies outside the canvas.
        AlignCase{"ReferencePointOutside", {Rect(8, 8, 10, 20), Rect(8, 8, 12, 20)}, {10, 8, {-10, -20}}},
        AlignCase{"FramesWithoutPixelsTakeNoPart",
                  {Rect(0, 50, -500, -500), Rect(6, 4, -3, -2), Rect(50, -1, 900, 900)},
                  {6, 4, {3, 2}}},
        AlignCase{"NoPixelsGiveAnEmptyCanvas", {Rect(0, 0, -5, -5), Rect(3, 0, 0, 0)}, {0, 0, {0, 0}}},
        AlignCase{"NoFrames", {}, {0, 0, {0, 0}}},
        // The extremes of the 16-bit fields.
        AlignCase{"LargestCanvas", {Rect(32767, 32767, -32768, -32768), Rect(32767, 32767, 32767, 32767)},
                  {98302, 98302, {32768, 32768}}}),
    qvatest::CaseName());

struct GrowCase {
    std::string Name;
    TAlignedCanvas Canvas;
    std::int32_t Reach;
    TAlignedCanvas Expected;
};

class WithRoomAroundReferenceTest : public testing::TestWithParam<GrowCase> {};

TEST_P(WithRoomAroundReferenceTest, CanvasGrowsJustEnoughToHoldTheReferencePixelAndItsReach) {
    const GrowCase& c = GetParam();
    EXPECT_EQ(qva::WithRoomAroundReference(c.Canvas, c.Reach), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WithRoomAroundReferenceTest,
    testing::Values(GrowCase{"InsideStays", {40, 30, {20, 25}}, 0, {40, 30, {20, 25}}},
                    GrowCase{"OnTheLastPixelStays", {40, 30, {39, 29}}, 0, {40, 30, {39, 29}}},
                    GrowCase{"JustRightAndBelow", {40, 30, {40, 30}}, 0, {41, 31, {40, 30}}},
                    // Frames right of and below the reference point: the canvas grows up and left.
                    GrowCase{"UpAndLeft", {10, 8, {-10, -20}}, 0, {20, 28, {0, 0}}},
                    GrowCase{"LeftOnly", {10, 8, {-3, 4}}, 0, {13, 8, {0, 4}}},
                    GrowCase{"EmptyStaysEmpty", {0, 0, {0, 0}}, 8, {0, 0, {0, 0}}},
                    GrowCase{"ReachInsideStays", {40, 30, {20, 15}}, 8, {40, 30, {20, 15}}},
                    // A sprite standing on its reference point: room below it and on both sides.
                    GrowCase{"ReachBelowAndBeside", {4, 10, {2, 10}}, 8, {17, 19, {8, 10}}},
                    GrowCase{"ReachUpAndLeft", {10, 8, {-10, -20}}, 8, {28, 36, {8, 8}}}),
    qvatest::CaseName());

// The first frame, for instance, lands at (30 - 20, 40 - 25) = (10, 15) and ends at column 50,
// exactly the canvas's right edge.
TEST(AlignedCanvas, EveryFrameKeepsTheReferencePointOnOnePixel) {
    const std::vector<TQvaFrameHeader> frames = {Rect(40, 30, -20, -25), Rect(10, 10, 5, 0), Rect(4, 4, -30, -40)};
    const TAlignedCanvas canvas = qva::AlignFrames(frames);
    for (const TQvaFrameHeader& frame : frames) {
        const qva::TCanvasPoint at = canvas.FrameOffset(frame);
        // The frame's own reference pixel, (-CenterX, -CenterY) inside it, lands on the canvas's.
        EXPECT_EQ(at.X - frame.CenterX, canvas.Reference.X);
        EXPECT_EQ(at.Y - frame.CenterY, canvas.Reference.Y);
        EXPECT_GE(at.X, 0);
        EXPECT_GE(at.Y, 0);
        EXPECT_LE(at.X + frame.Width, canvas.Width);
        EXPECT_LE(at.Y + frame.Height, canvas.Height);
    }
}

// With the far frame the union spans -1 to 103 across and -1 to 2 down, hence 104 x 3. Without it
// the two equal frames leave their own 3 x 2. The reference is (1, 1) both times, as the far frame
// extends only right and down.
TEST(AlignedCanvas, TableOfAnImageLeavesOutTheFramesItDoesNotKnow) {
    qvatest::Frame first = qvatest::MakeFrameRaw565Key(std::vector<std::uint16_t>(6, 0x1234), 3, 2);
    first.CenterX = -1;
    first.CenterY = -1;
    qvatest::Frame far = qvatest::MakeFrameRaw565Key(std::vector<std::uint16_t>(6, 0x1234), 3, 2);
    far.CenterX = 100;
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {first, first, far});
    qvatest::Bytes bytes = builder.Build();
    const qvatest::TempDir dir;
    qvatest::WriteBytesToFile(bytes, dir.File("whole.qva"));
    // Cut inside the third frame's header: the walk knows only the first two frames.
    qvatest::Truncate(bytes, builder.Layout().Images[0].FrameOffsets[2] + 4);
    qvatest::WriteBytesToFile(bytes, dir.File("cut.qva"));

    qva::TQvaFile whole;
    ASSERT_TRUE(whole.Open(dir.File("whole.qva")));
    EXPECT_EQ(qva::AlignFrames(*whole.FrameTable(0)), (TAlignedCanvas{104, 3, {1, 1}}));
    qva::TQvaFile cut;
    ASSERT_TRUE(cut.Open(dir.File("cut.qva")));
    // Makes sure the cut really shortened the table before the smaller canvas is put down to it.
    ASSERT_TRUE(cut.FrameTable(0)->RanShort());
    EXPECT_EQ(qva::AlignFrames(*cut.FrameTable(0)), (TAlignedCanvas{3, 2, {1, 1}}));
}

}  // namespace
