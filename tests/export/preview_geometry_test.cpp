/*
 * Checks the arithmetic behind the preview: stepping and fitting the zoom, keeping a picture point
 * under the pointer while zooming, and timing and stepping the frames of a playback. The functions
 * are plain calculations, so the tests compare returned values, with tables of named cases for the
 * zoom.
 */
#include "export/preview_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/case_names.h"

namespace {

struct ZoomStepCase {
    std::string Name;
    double Zoom;
    int Direction;
    double Expected;
};

class StepZoomTest : public testing::TestWithParam<ZoomStepCase> {};

TEST_P(StepZoomTest, GoesToTheNeighbouringStep) {
    const ZoomStepCase& c = GetParam();
    EXPECT_DOUBLE_EQ(qva::StepZoom(c.Zoom, c.Direction), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StepZoomTest,
                         testing::Values(ZoomStepCase{"InFromFullSize", 1, 1, 2}, ZoomStepCase{"OutFromFullSize", 1, -1, 0.5},
                                         ZoomStepCase{"InFromBetweenSteps", 5, 1, 6},
                                         ZoomStepCase{"OutFromBetweenSteps", 5, -1, 4},
                                         ZoomStepCase{"InFromAFittedShrink", 0.3, 1, 0.5},
                                         ZoomStepCase{"OutFromAFittedShrink", 0.3, -1, 0.25},
                                         ZoomStepCase{"LargestStays", 32, 1, 32}, ZoomStepCase{"SmallestStays", 0.125, -1, 0.125},
                                         ZoomStepCase{"InPastTheLastStepStays", 44, 1, 44},
                                         ZoomStepCase{"OutFromPastTheLastStep", 44, -1, 32}),
                         qvatest::CaseName());

struct FitCase {
    std::string Name;
    int Width;
    int Height;
    double AreaWidth;
    double AreaHeight;
    // Device pixels that one picture pixel covers at 100 %; the expected zoom is relative to it.
    int FullSize;
    double Expected;
};

class FitZoomTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitZoomTest, LargestZoomThatFitsWholePixelsAboveFullSize) {
    const FitCase& c = GetParam();
    EXPECT_DOUBLE_EQ(qva::FitZoom(c.Width, c.Height, c.AreaWidth, c.AreaHeight, c.FullSize), c.Expected);
}

// The tighter direction decides. 300 x 200 in 150 x 150 gives 0.5 and 0.75, so 0.5, which is kept
// as a fraction because it is below full size; above it the zoom is rounded down, 2.5 to 2. An
// empty picture or area gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, FitZoomTest,
                         testing::Values(FitCase{"SpeckFillsThePane", 5, 3, 226, 400, 1, 45},  // 45.2 x, 133 y
                                         FitCase{"HeightLimits", 10, 40, 226, 100, 1, 2},       // 2.5 y
                                         FitCase{"LargeFrameShrinks", 300, 200, 150, 150, 1, 0.5},
                                         // Two device pixels a pixel at 100 %: 450 / 200 = 2.25, so 200 %.
                                         FitCase{"HighDensityScreen", 100, 100, 450, 450, 2, 2},
                                         FitCase{"EmptyPicture", 0, 3, 226, 400, 1, 1},
                                         FitCase{"NoArea", 5, 3, 0, 400, 1, 1}),
                         qvatest::CaseName());

// Halves round up, so 1.5 gives 2 and 0.5 still gives one whole pixel.
TEST(PreviewGeometry, FullSizeIsTheNearestWholeNumberOfDevicePixels) {
    EXPECT_EQ(qva::DevicePixelsAtFullSize(1), 1);
    EXPECT_EQ(qva::DevicePixelsAtFullSize(1.25), 1);
    EXPECT_EQ(qva::DevicePixelsAtFullSize(1.5), 2);
    EXPECT_EQ(qva::DevicePixelsAtFullSize(2), 2);
    EXPECT_EQ(qva::DevicePixelsAtFullSize(0.5), 1);
}

TEST(PreviewGeometry, AnchoredScrollKeepsThePointUnderThePointer) {
    // Scrolled 100 in, the pointer 50 further: picture point 75 at scale 2; at scale 4 it is at 300.
    EXPECT_DOUBLE_EQ(qva::AnchoredScroll(100, 50, 2, 4), 250);
    // The way back undoes the zoom: (250 + 50) / 4 * 2 - 50 = 100.
    EXPECT_DOUBLE_EQ(qva::AnchoredScroll(250, 50, 4, 2), 100);
    // Zooming in at the top-left corner stays there.
    EXPECT_DOUBLE_EQ(qva::AnchoredScroll(0, 0, 1, 8), 0);
}

TEST(PreviewGeometry, PlaybackRatesAndSteps) {
    EXPECT_EQ(qva::FrameIntervalMs(qva::kDefaultRate), 100);
    EXPECT_EQ(qva::FrameIntervalMs(0), 1000);   // below the slowest rate
    // 1000 / 60 is 16.7 ms, rounded to 17.
    EXPECT_EQ(qva::FrameIntervalMs(500), 17);   // above the fastest
    EXPECT_EQ(qva::StepFrame(3, 1, 4), 0);      // the last frame goes on to the first
    EXPECT_EQ(qva::StepFrame(0, -1, 4), 3);
    // Steps wrap however long they are: (2 + 9) % 4 = 3.
    EXPECT_EQ(qva::StepFrame(2, 9, 4), 3);
    // With no frames there is nothing to wrap around, and the answer is 0.
    EXPECT_EQ(qva::StepFrame(5, 1, 0), 0);
}

}  // namespace
