/*
 * Checks the column texts of the archive, image and frame lists, using archives built in memory. A
 * row's length tells its state: all columns when the data could be read, the index alone for an
 * empty slot or unreadable header, and no text for an index out of range.
 */
#include "export/list_texts.h"

#include <memory>

#include <gtest/gtest.h>

#include "archive/stream.h"
#include "support/archive_builder.h"

namespace qvatest {
namespace {

using qva::TRowTexts;

std::unique_ptr<qva::TQvaFile> OpenBytes(Bytes bytes) {
    auto archive = std::make_unique<qva::TQvaFile>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and so needs a void function.
    EXPECT_TRUE(archive->Open(qva::MakeMemoryStream(std::move(bytes)), "a.qva"));
    return archive;
}

TEST(ListTexts, ArchiveRowNamesFileFolderImagesAndTableOffset) {
    ArchiveBuilder builder;
    builder.AddEmptySlot();
    builder.AddEmptySlot();
    const ArchiveLayout layout = builder.Layout();
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(qva::MakeMemoryStream(builder.Build()), "/data/sprites/hero.qva"));
    // The row number comes from the caller. The path is split into name and folder, empty slots
    // count as images, and the table offset is decimal, unlike the hex offsets of the other lists.
    EXPECT_EQ(qva::ArchiveRowTexts(3, archive),
              (TRowTexts{"3", "hero.qva", "2", std::to_string(layout.ImageTableOffset), "/data/sprites/"}));
}

TEST(ListTexts, ImageRowsShowHexFormatAndOffsetUnsignedCountsAndEmptySlots) {
    ArchiveBuilder builder;
    builder.SetTablePlacement(ArchiveBuilder::TablePlacement::AfterImages);
    builder.SetGapAfterHeader(0x1A2F0 - kHeaderSize);  // the first image lands at 0x1A2F0
    Image blockImage;
    blockImage.Unknown1 = 200;
    blockImage.Format = kFormatTiledBlockAlpha;
    blockImage.Unknown2 = 65535;
    builder.AddImage(blockImage);
    builder.AddEmptySlot();
    Image keyImage;
    keyImage.Format = kFormatRle565Alpha;
    // 40000 would turn into -25536 if read as a signed 16-bit number. No frames stand behind it;
    // the row takes the count from the image header.
    keyImage.FrameCount = 40000;  // stored count, read as unsigned
    builder.AddImage(keyImage);
    const auto owner = OpenBytes(builder.Build());
    qva::TQvaFile& archive = *owner;

    EXPECT_EQ(qva::ImageRowTexts(archive, 0), (TRowTexts{"0", "200", "62", "0", "65535", "0001A2F0"}));
    EXPECT_EQ(qva::ImageRowTexts(archive, 1), (TRowTexts{"1"}));
    const TRowTexts third = qva::ImageRowTexts(archive, 2);
    ASSERT_EQ(third.size(), 6u);
    EXPECT_EQ(third[2], "06");
    EXPECT_EQ(third[3], "40000");
    EXPECT_TRUE(qva::ImageRowTexts(archive, 3).empty());
    EXPECT_TRUE(qva::ImageRowTexts(archive, -1).empty());
}

TEST(ListTexts, ImageRowWhoseHeaderCannotBeReadShowsItsIndexOnly) {
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, {});
    Bytes bytes = builder.Build();
    const std::uint32_t table = ReadU32At(bytes, kHeaderImageTableOffsetAt);
    // Points the image 100 bytes past the end of the file. Opening still succeeds, and the failure
    // shows when the row reads the header.
    PatchU32(bytes, table + 4, static_cast<std::uint32_t>(bytes.size() + 100));
    const auto owner = OpenBytes(std::move(bytes));
    qva::TQvaFile& archive = *owner;
    EXPECT_EQ(qva::ImageRowTexts(archive, 0), (TRowTexts{"0"}));
}

TEST(ListTexts, FrameRowsShowSignedSizesAndCentresAndUnsignedBlockCounts) {
    Picture picture{2, 1, {0xFFFF0000, 0xFF00FF00}};
    Frame frame = MakeFrame(kFormatRaw565Key, picture);
    frame.CenterX = -12;
    frame.CenterY = 7;
    // 255 would show as -1 if read as a signed byte, while the centre of -12 has to keep its sign.
    frame.BlocksX = 255;
    frame.BlocksY = 0;
    ArchiveBuilder builder;
    builder.AddImage(kFormatRaw565Key, {frame});
    const ArchiveLayout layout = builder.Layout();
    const auto owner = OpenBytes(builder.Build());
    const auto table = owner->FrameTable(0);

    char offset[16];
    std::snprintf(offset, sizeof offset, "%08X", static_cast<unsigned>(layout.Images[0].FrameOffsets[0]));
    EXPECT_EQ(qva::FrameRowTexts(*table, 0), (TRowTexts{"0", "2", "1", "-12", "7", "255", "0", offset}));
    EXPECT_TRUE(qva::FrameRowTexts(*table, 1).empty());
}

TEST(ListTexts, FrameRowsAFrameTableDidNotReachShowTheirIndexOnly) {
    ArchiveBuilder builder;
    const Frame frame = MakeFrame(kFormatRaw565Key, Picture{1, 1, {0xFF000000}});
    builder.AddImage(kFormatRaw565Key, {frame, frame});
    const ArchiveLayout layout = builder.Layout();
    Bytes bytes = builder.Build();
    Truncate(bytes, layout.Images[0].FrameOffsets[1] + 4);  // into frame 1's header
    const auto owner = OpenBytes(std::move(bytes));
    const auto table = owner->FrameTable(0);
    ASSERT_TRUE(table->RanShort());
    EXPECT_EQ(qva::FrameRowTexts(*table, 0).size(), 8u);
    // Frame 1 is counted but was not read, so its row exists with the index alone. The empty table
    // has no frame 0, so that row has no text.
    EXPECT_EQ(qva::FrameRowTexts(*table, 1), (TRowTexts{"1"}));
    EXPECT_TRUE(qva::FrameRowTexts(*qva::EmptyFrameTable(), 0).empty());
}

}  // namespace
}  // namespace qvatest
