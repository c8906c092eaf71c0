/*
 * Checks the texts built for an export: file names, the image ID of a TGA file and the status
 * line. The tests pass plain strings and numbers and open no archive. Numbers in names are padded
 * to the width of a count, so the digit counter tested first explains the widths in the later
 * cases.
 */
#include "export/export_names.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qva::TImageFileType;

TEST(Digits, CountsDecimalCharacters) {
    // Values on both sides of a power of ten, where the width changes. Zero still takes one digit.
    for (const auto& [n, digits] : {std::pair<std::int64_t, int>{0, 1}, {9, 1}, {10, 2}, {99, 2}, {100, 3},
                                    {65535, 5}, {2147483647, 10}}) {
        EXPECT_EQ(qva::Digits(n), digits) << n;
    }
}

struct NameCase {
    std::string Name;
    std::string Expected;
};

// The width comes from the count and not from the highest index: 10 images reach only index 9, yet
// image 4 becomes 04. A frame export is given no image count, so its image number has no padding.
TEST(ExportFileNames, WorkedExamples) {
    const NameCase cases[] = {
        // 120 images, frame 3 of image 7 with 12 frames.
        {qva::ImageExportFileName("P", 120, 7, 12, 3, TImageFileType::Bmp), "P_007_03.bmp"},
        {qva::FrameExportFileName("P", 7, 12, 3, TImageFileType::Bmp), "P_7_03.bmp"},
        // 9 images: one digit for the image in both exports.
        {qva::ImageExportFileName("P", 9, 4, 10, 0, TImageFileType::Bmp), "P_4_00.bmp"},
        {qva::FrameExportFileName("P", 4, 10, 9, TImageFileType::Bmp), "P_4_09.bmp"},
        // 10 images, an image of fewer than 10 frames.
        {qva::ImageExportFileName("P", 10, 4, 5, 1, TImageFileType::Bmp), "P_04_1.bmp"},
        {qva::FrameExportFileName("P", 4, 5, 1, TImageFileType::Bmp), "P_4_1.bmp"},
        // Image 0 unpadded is still the digit 0.
        {qva::FrameExportFileName("P", 0, 10, 0, TImageFileType::Tga), "P_0_00.tga"},
        // The archive's extension stays inside the name.
        {qva::ImageExportFileName("/d/abc.qva", 10, 3, 10, 7, TImageFileType::Bmp), "/d/abc.qva_03_07.bmp"},
        // Padding never cuts a number.
        {qva::ImageExportFileName("P", 5, 12, 1, 0, TImageFileType::Png), "P_12_0.png"},
        // Composites: row padded to the row count.
        {qva::CompositeFileName("walk", 12, 0, TImageFileType::Bmp), "walk_00.bmp"},
        {qva::CompositeFileName("walk", 12, 11, TImageFileType::Bmp), "walk_11.bmp"},
        {qva::CompositeFileName("walk", 9, 8, TImageFileType::Bmp), "walk_8.bmp"},
        {qva::CompositeFileName("walk", 100, 99, TImageFileType::Tga), "walk_099.tga"},
        {qva::CompositeFileName("walk.bmp", 12, 0, TImageFileType::Bmp), "walk.bmp_00.bmp"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(c.Name, c.Expected);
}

// The trailing space belongs to the text, and an empty archive name keeps its quotes.
TEST(TgaImageId, FrameAndCompositeTexts) {
    EXPECT_EQ(qva::TgaImageId("abc.qva", 3, 12, -20, -45, 40, 50), "\"abc.qva\" I:3 F:12 X:-20 Y:-45 W:40 H:50 ");
    EXPECT_EQ(qva::TgaImageId("", 0, 3, 40, 95, 120, 130), "\"\" I:0 F:3 X:40 Y:95 W:120 H:130 ");
}

TEST(PictureFileNames, ExtensionsAndAnimationNames) {
    // The extension is matched without regard to case, so walk.PNG is left alone. A different
    // extension is kept and the new one added behind it. Animation names pad the image like the
    // exports do: 120 images make image 7 into 007.
    EXPECT_EQ(qva::WithExtension("/d/walk", "png"), "/d/walk.png");
    EXPECT_EQ(qva::WithExtension("/d/walk.PNG", "png"), "/d/walk.PNG");
    EXPECT_EQ(qva::WithExtension("/d/abc.qva", "png"), "/d/abc.qva.png");  // never the archive itself
    EXPECT_EQ(qva::AnimationFileName("/d/abc.qva", 120, 7, "webp"), "/d/abc.qva_007.webp");
    EXPECT_EQ(qva::AnimationFileName("P", 9, 0, "gif"), "P_0.gif");
}

TEST(SavingStatusText, NamesTheFile) {
    EXPECT_EQ(qva::SavingStatusText(TImageFileType::Bmp, "P_0_0.bmp"), "保存位图：P_0_0.bmp");
    EXPECT_EQ(qva::SavingStatusText(TImageFileType::Tga, "P_0_0.tga"), "保存TGA图形：P_0_0.tga");
    EXPECT_EQ(qva::SavingStatusText(TImageFileType::Png, "P_0_0.png"), "保存PNG图形：P_0_0.png");
    // The folder appears as it was passed, with its trailing slash.
    EXPECT_EQ(qva::FilesWrittenStatusText(12, "/tmp/out/"), "已保存 12 个文件到 /tmp/out/");
}

}  // namespace
