#include "layers/preview_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "decode/full_range.h"
#include "decode/pixel.h"
#include "export/export_frame.h"
#include "export/sourced_error.h"
#include "support/bitmap_pixel.h"
#include "support/layer_fixture.h"
#include "support/temp_dir.h"

namespace {

using qvatest::PixelAt;

using qva::TAlignedCanvas;
using qva::TPreviewPicture;

// One image of one raw 565-with-alpha frame of `picture`, placed by its centre.
std::unique_ptr<qva::TQvaFile> OneFrameArchive(const qvatest::Picture& picture, int centerX, int centerY) {
    qvatest::Frame frame = qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, picture);
    frame.CenterX = static_cast<std::int16_t>(centerX);
    frame.CenterY = static_cast<std::int16_t>(centerY);
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Alpha, {frame});
    return qvatest::OpenArchive(builder);
}

TPreviewPicture FramePicture(qva::TQvaFile& archive, std::uint32_t tint, bool showReference) {
    const auto table = archive.FrameTable(0);
    TPreviewPicture picture;
    qva::DrawFramePicture(archive, 0, *table, 0, false, tint, {0xFFFFFF, showReference}, picture);
    return picture;
}

// Three pixels: transparent (with a colour under it), half transparent and opaque.
const qvatest::Picture kThreeAlphas{3, 1, {0x00FF0000, 0x8000FF00, 0xFF0000FF}};

TEST(FramePicture, IsWhatTheTwoRenderersDrawOnTheFramesOwnCanvas) {
    const auto archive = OneFrameArchive(kThreeAlphas, -1, 0);
    const TPreviewPicture picture = FramePicture(*archive, 0xFFFFFF, false);
    EXPECT_EQ(picture.Canvas, (TAlignedCanvas{3, 1, {1, 0}}));

    const auto table = archive->FrameTable(0);
    qva::TBitmap16 flat;
    qva::DrawFrame16(archive->Reader(), *table, 0, {0xFFFFFF, 0xFFFFFF}, flat);
    EXPECT_EQ(picture.Bitmap.Storage(), flat.Storage());
    std::vector<std::uint8_t> full;
    qva::DrawFrame32(archive->Reader(), *table, 0, full);
    qva::ToShownColours(qvatest::kFormatRaw565Alpha, full.data(), full.size() / 4);
    EXPECT_EQ(picture.Pixels.Pixels, full);  // alpha 0 keeps the colour stored under it
    EXPECT_EQ(picture.Pixels.Pixels[4 * 2], 255);  // the opaque pixel's full blue
}

TEST(FramePicture, ReferencePointOutsideTheFrameGrowsTheCanvasWhenShown) {
    const auto archive = OneFrameArchive({2, 2, std::vector<std::uint32_t>(4, 0xFF0000FF)}, 2, 3);
    EXPECT_EQ(FramePicture(*archive, 0xFFFFFF, false).Canvas, (TAlignedCanvas{2, 2, {-2, -3}}));

    // Room for the reference pixel and the marker's reach round it.
    const TPreviewPicture shown = FramePicture(*archive, 0xFFFFFF, true);
    ASSERT_EQ(shown.Canvas, (TAlignedCanvas{17, 17, {8, 8}}));
    EXPECT_EQ(PixelAt(shown.Bitmap, 8, 8), qvatest::kWhite565);
    EXPECT_EQ(PixelAt(shown.Bitmap, 10, 11), qvatest::kBlue565);
    const auto reference = qva::ReadPixel(shown, {8, 8});
    ASSERT_TRUE(reference.has_value());
    EXPECT_EQ(reference->FromReference, (qva::TCanvasPoint{0, 0}));
    EXPECT_EQ(reference->Alpha, 0);
    const auto corner = qva::ReadPixel(shown, {11, 12});
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(corner->FromReference, (qva::TCanvasPoint{3, 4}));
    EXPECT_EQ(corner->Alpha, 255);
    EXPECT_FALSE(qva::ReadPixel(shown, {17, 0}).has_value());
    EXPECT_FALSE(qva::ReadPixel(shown, {0, -1}).has_value());
}

TEST(FramePicture, TintReachesBothPictures) {
    const auto archive = OneFrameArchive({1, 1, {0xFFFFFFFF}}, 0, 0);
    const TPreviewPicture picture = FramePicture(*archive, 0x0000FF, false);  // red in the low byte
    // White takes on the tint unchanged, so pure red is expected from both pictures: in 565 form
    // here, in eight bits per channel below.
    EXPECT_EQ(PixelAt(picture.Bitmap, 0, 0), qva::TintRgb565(qva::ColorToRgb565(0x0000FF), 0xFFFF));
    const auto pixel = qva::ReadPixel(picture, {0, 0});
    ASSERT_TRUE(pixel.has_value());
    EXPECT_EQ(pixel->Red, 255);
    EXPECT_EQ(pixel->Green, 0);
    EXPECT_EQ(pixel->Blue, 0);
}

TEST(FramePicture, AReadErrorNamesTheArchiveImageAndFrame) {
    const qvatest::TempDir dir;
    qvatest::ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Alpha,
                     {qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, {64, 64, std::vector<std::uint32_t>(64 * 64, 0xFF00FF00)})});
    builder.WriteFile(dir.File("cut.qva"));
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(dir.File("cut.qva")));
    // The table has to be read while the file is whole. The cut below leaves 100 bytes of the
    // frame's data, far too few for 64 * 64 pixels, so the error comes from drawing and not from
    // opening.
    const auto table = archive.FrameTable(0);
    std::filesystem::resize_file(dir.File("cut.qva"), builder.Layout().Images[0].PayloadOffsets[0] + 100);

    TPreviewPicture picture;
    try {
        qva::DrawFramePicture(archive, 0, *table, 0, false, 0xFFFFFF, {}, picture);
        FAIL() << "no error";
    } catch (const qva::SourcedError& error) {
        EXPECT_EQ(std::string(error.what()), "Stream read error\n\nQVA 文件：" + dir.File("cut.qva") + "\n图象：0，帧：0");
    }
}

TEST(CompositePicture, StacksTheLayersWithFullAlphaAndTheirTints) {
    qvatest::ArchiveBuilder builder;
    qvatest::AddSolidImage(builder, {{2, 2, 0, 0, qvatest::kRed}});
    // Alpha 0x80 is 128 of 255, which gives blue 128 and leaves 127 of the red beneath; the
    // tolerance of 1 allows for rounding.
    qvatest::Frame half = qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, {2, 2, std::vector<std::uint32_t>(4, 0x800000FF)});
    builder.AddImage(qvatest::kFormatRaw565Alpha, {half});
    const auto archive = qvatest::OpenArchive(builder);
    qva::TMyImage red{"red", 0xFFFFFF, {}};
    qva::TMyImage blue{"blue", 0xFFFFFF, {}};
    qva::AppendImage(red, *archive, 0);
    qva::AppendImage(blue, *archive, 1);
    qva::TMyImage* layers[] = {&red, &blue};
    // One set of bounds serves both draws, as a tint changes colours and not positions.
    const qva::TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);

    TPreviewPicture picture;
    qva::DrawCompositePicture(bounds, layers, 0, {0x000000, false}, picture);
    const auto pixel = qva::ReadPixel(picture, {1, 1});
    ASSERT_TRUE(pixel.has_value());
    // Half of the full blue over the full red, the result opaque.
    EXPECT_NEAR(pixel->Red, 127, 1);
    EXPECT_NEAR(pixel->Blue, 128, 1);
    EXPECT_EQ(pixel->Alpha, 255);

    red.Tint = 0x000000;  // black: the red layer turns black, in both pictures
    // The same picture is drawn into again, so this also shows that old contents are replaced: red
    // falls from about 127 to 0.
    qva::DrawCompositePicture(bounds, layers, 0, {0x000000, false}, picture);
    EXPECT_NEAR(qva::ReadPixel(picture, {1, 1})->Red, 0, 1);
    qva::TBitmap16 flat;
    flat.SetFillColor(0x000000);
    flat.SetSize(2, 2);
    qva::DrawCompositeRow16(flat, bounds, layers, 0);
    EXPECT_EQ(picture.Bitmap.Storage(), flat.Storage());
}

TEST(CompositePicture, ShownReferencePointGrowsTheCompositeCanvas) {
    // Every frame lies right of and below the reference point.
    auto layer = qvatest::MakeOneImageLayer({{2, 2, 3, 1, qvatest::kBlue}});
    qva::TMyImage* layers[] = {&layer.Layer};
    const qva::TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
    TPreviewPicture picture;
    qva::DrawCompositePicture(bounds, layers, 0, {0xFFFFFF, true}, picture);
    EXPECT_EQ(picture.Canvas, (TAlignedCanvas{17, 17, {8, 8}}));
    EXPECT_EQ(PixelAt(picture.Bitmap, 8, 8), qvatest::kWhite565);
    EXPECT_EQ(PixelAt(picture.Bitmap, 11, 9), qvatest::kBlue565);
    EXPECT_EQ(qva::ReadPixel(picture, {12, 10})->FromReference, (qva::TCanvasPoint{4, 2}));
}

}  // namespace
