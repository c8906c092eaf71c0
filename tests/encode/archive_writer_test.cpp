// The archive writer: copying every image of a base gives the base back byte for byte when the
// base is laid out as the writer lays files out, and every image's bytes in any case; images
// made anew read back through the reader; what cannot be stored is refused.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "archive/stream.h"
#include "encode/archive_writer.h"
#include "encode_fixture.h"
#include "support/archive_builder.h"
#include "support/case_names.h"

namespace {

using qvatest::ArchiveBuilder;
using qvatest::Bytes;
using Placement = ArchiveBuilder::TablePlacement;

qvatest::Frame FrameOf(std::uint8_t format, int width, int height, std::int16_t centreX, std::uint32_t seed) {
    qvatest::Frame frame = qvatest::MakeFrame(format, qvatest::BlockyPicture(width, height, seed));
    frame.CenterX = centreX;
    frame.CenterY = static_cast<std::int16_t>(-height);
    return frame;
}

// A frame of a code the format table does not know: its payload cannot be stepped over.
qvatest::Frame UnknownFrame() {
    qvatest::Frame frame;
    frame.Width = 3;
    frame.Height = 2;
    frame.Payload = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    return frame;
}

// Every image copied as stored.
std::pair<Bytes, qva::TArchiveWriteReport> CopyAll(const Bytes& base) {
    qvatest::OpenArchive archive(base);
    qva::TMemoryArchiveSink sink;
    qva::TArchiveWriter writer(archive.File, *archive.Reader, sink);
    while (writer.Next() < writer.Images().size()) writer.CopyImage();
    qva::TArchiveWriteReport report = writer.Finish();
    return {sink.Bytes(), report};
}

// The bytes of image `index` as the reader walks them: header, frame headers and payloads.
Bytes ImageBytes(const Bytes& archive, std::int32_t index) {
    qvatest::OpenArchive open(archive);
    const auto table = open.File.FrameTable(index);
    if (!table->End()) throw std::runtime_error("image not walkable");
    const auto offset = open.File.GetImageOffset(index);
    return Bytes(archive.begin() + offset, archive.begin() + *table->End());
}

struct TLayoutCase {
    const char* Name;
    std::uint8_t Format;
    Placement Table;
};

class ArchiveWriterLayoutTest : public testing::TestWithParam<TLayoutCase> {};

TEST_P(ArchiveWriterLayoutTest, CopyingEveryImageGivesTheBaseBackByteForByte) {
    const TLayoutCase& param = GetParam();
    ArchiveBuilder builder;
    builder.SetTablePlacement(param.Table).SetHeaderUnknown(0xA1B2C3D4).SetMagicText(std::string("Morvek Game Lib.\0tail", 21));
    builder.AddImage(param.Format, {FrameOf(param.Format, 300, 5, -150, 1), FrameOf(param.Format, 10, 7, 4, 2)});
    builder.AddEmptySlot();
    builder.AddImage(qvatest::kFormatChunk, {qvatest::MakeFrameChunk(Bytes{9, 8, 7}, 1, 1)});
    builder.AddImage(param.Format, {});
    builder.ImageAt(3).Unknown1 = 0x5A;
    builder.ImageAt(3).Unknown2 = 0xBEEF;
    builder.AddImage(0x77, {UnknownFrame()});
    const Bytes base = builder.Build();

    const auto [copy, report] = CopyAll(base);
    EXPECT_EQ(copy, base);
    EXPECT_EQ(report.Size, base.size());
    ASSERT_EQ(report.CopiedAsStored.size(), 1u);
    EXPECT_NE(report.CopiedAsStored[0].find("Image 4 (format 0x77) copied as stored"), std::string::npos)
        << report.CopiedAsStored[0];
}

constexpr TLayoutCase kLayoutCases[] = {
    {"Tiled4444First", qvatest::kFormatTiled4444, Placement::AfterHeader},
    {"Tiled4444Last", qvatest::kFormatTiled4444, Placement::AfterImages},
    {"Rle565AlphaFirst", qvatest::kFormatRle565Alpha, Placement::AfterHeader},
    {"Rle565AlphaLast", qvatest::kFormatRle565Alpha, Placement::AfterImages},
    {"TiledRle4444First", qvatest::kFormatTiledRle4444, Placement::AfterHeader},
    {"TiledRle4444AltLast", qvatest::kFormatTiledRle4444Alt, Placement::AfterImages},
    {"Rle565KeyFirst", qvatest::kFormatRle565Key, Placement::AfterHeader},
    {"Rle565KeyLast", qvatest::kFormatRle565Key, Placement::AfterImages},
    {"TiledBlockFirst", qvatest::kFormatTiledBlock, Placement::AfterHeader},
    {"TiledBlockLast", qvatest::kFormatTiledBlock, Placement::AfterImages},
    {"TiledBlockAlphaFirst", qvatest::kFormatTiledBlockAlpha, Placement::AfterHeader},
    {"TiledBlockAlphaLast", qvatest::kFormatTiledBlockAlpha, Placement::AfterImages},
    {"Raw565AlphaFirst", qvatest::kFormatRaw565Alpha, Placement::AfterHeader},
    {"Raw565AlphaLast", qvatest::kFormatRaw565Alpha, Placement::AfterImages},
    {"Raw565KeyFirst", qvatest::kFormatRaw565Key, Placement::AfterHeader},
    {"Raw565KeyLast", qvatest::kFormatRaw565Key, Placement::AfterImages},
};
INSTANTIATE_TEST_SUITE_P(Formats, ArchiveWriterLayoutTest, testing::ValuesIn(kLayoutCases), qvatest::CaseName{});

// A base laid out otherwise (a gap after the header, images out of index order, a table between
// them, two entries naming one image): the new file differs, but every image reads back as the
// same bytes, and the entries that shared an image still do.
TEST(ArchiveWriterTest, OtherLayoutsKeepEveryImagesBytes) {
    ArchiveBuilder builder;
    builder.SetGapAfterHeader(13);
    for (int i = 0; i < 4; ++i) builder.AddImage(qvatest::kFormatRle565Alpha, {FrameOf(qvatest::kFormatRle565Alpha, 6, 3, 0, static_cast<std::uint32_t>(i))});
    Bytes base = builder.Build();
    const qvatest::ArchiveLayout layout = builder.Layout();
    const std::size_t table = layout.ImageTableOffset;
    // Entries 0 and 1 swap their images; entry 3 names image 2's bytes.
    qvatest::PatchU32(base, table + 4, layout.Images[1].Offset);
    qvatest::PatchU32(base, table + 8, layout.Images[0].Offset);
    qvatest::PatchU32(base, table + 16, layout.Images[2].Offset);

    const auto [copy, report] = CopyAll(base);
    EXPECT_LT(copy.size(), base.size());  // the gap and image 3's own bytes are gone
    EXPECT_TRUE(report.CopiedAsStored.empty());
    for (std::int32_t image = 0; image < 4; ++image) EXPECT_EQ(ImageBytes(copy, image), ImageBytes(base, image));
    qvatest::OpenArchive reread(copy);
    EXPECT_EQ(reread.File.GetImageOffset(3), reread.File.GetImageOffset(2));
    EXPECT_LT(reread.File.GetImageOffset(1), reread.File.GetImageOffset(0));  // the base's file order
}

// An image whose frames run past a length the walk cannot follow is copied up to the next
// image, which follows it unharmed; one named past the end of the file still points past it.
TEST(ArchiveWriterTest, ImagesTheWalkCannotStepOverAreCopiedUpToWhatFollows) {
    ArchiveBuilder builder;
    builder.SetTablePlacement(Placement::AfterImages);
    builder.AddImage(qvatest::kFormatRle565Key, {FrameOf(qvatest::kFormatRle565Key, 5, 5, 0, 1)});
    builder.AddImage(qvatest::kFormatRle565Key, {FrameOf(qvatest::kFormatRle565Key, 5, 5, 0, 2)});
    builder.AddImage(qvatest::kFormatRle565Key, {FrameOf(qvatest::kFormatRle565Key, 5, 5, 0, 3)});
    Bytes base = builder.Build();
    const qvatest::ArchiveLayout layout = builder.Layout();
    qvatest::PatchI32(base, layout.Images[0].PayloadOffsets[0], std::numeric_limits<std::int32_t>::max());
    qvatest::PatchI32(base, layout.Images[1].PayloadOffsets[0], -5);
    qvatest::PatchU32(base, layout.ImageTableOffset + 12, 0x7FFF0000);

    const auto [copy, report] = CopyAll(base);
    ASSERT_EQ(report.CopiedAsStored.size(), 3u);
    EXPECT_EQ(report.CopiedAsStored[0],
              "Image 0 (format 0x18) copied as stored: its frames cannot be stepped over (" +
                  std::to_string(layout.Images[1].Offset - layout.Images[0].Offset) + " bytes)");
    qvatest::OpenArchive reread(copy);
    for (std::int32_t image = 0; image < 2; ++image) {
        const std::uint32_t from = reread.File.GetImageOffset(image);
        const std::uint32_t baseFrom = layout.Images[static_cast<std::size_t>(image)].Offset;
        const std::size_t size = layout.Images[static_cast<std::size_t>(image) + 1].Offset - baseFrom;
        EXPECT_EQ(Bytes(copy.begin() + from, copy.begin() + from + size),
                  Bytes(base.begin() + baseFrom, base.begin() + baseFrom + size));
    }
    EXPECT_GE(reread.File.GetImageOffset(2), copy.size());
    EXPECT_TRUE(reread.File.FrameTable(2)->RanShort());
}

TEST(ArchiveWriterTest, ImagesMadeAnewReadBackThroughTheReader) {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {FrameOf(qvatest::kFormatRaw565Key, 2, 2, 0, 1)});
    builder.AddEmptySlot();
    builder.AddImage(qvatest::kFormatChunk, {qvatest::MakeFrameChunk(Bytes{1, 2}, 1, 1)});
    const Bytes base = builder.Build();

    qvatest::OpenArchive archive(base);
    qva::TMemoryArchiveSink sink;
    qva::TArchiveWriter writer(archive.File, *archive.Reader, sink);
    ASSERT_EQ(writer.Images().size(), 2u);
    writer.BeginImage({.Unknown1 = 7, .Format = qva::fmtRaw565Key, .Unknown2 = 9, .FrameCount = 2});
    const Bytes payload = {0x00, 0xF8, 0xE0, 0x07};  // 1 x 2 pixels: red, green
    writer.WriteFrame({.Width = 1, .Height = 2, .CenterX = -1, .CenterY = -300}, payload);
    writer.WriteFrame({.Width = 0, .Height = 0}, {});
    writer.CopyImage();
    EXPECT_THROW(writer.CopyImage(), std::logic_error);
    writer.Finish();

    qvatest::OpenArchive reread(sink.Bytes());
    const auto table = reread.File.FrameTable(0);
    ASSERT_EQ(table->FrameCount(), 2);
    EXPECT_EQ(table->ImageHeader().Unknown1, 7);
    EXPECT_EQ(table->ImageHeader().Unknown2, 9);
    EXPECT_EQ(table->FrameHeader(0)->CenterY, -300);
    const std::uint32_t payloadAt = table->FrameOffset(0) + 10;
    EXPECT_EQ(Bytes(sink.Bytes().begin() + payloadAt, sink.Bytes().begin() + payloadAt + 4), payload);
    EXPECT_EQ(reread.File.GetImageOffset(1), 0u);
    EXPECT_EQ(ImageBytes(sink.Bytes(), 2), ImageBytes(base, 2));
}

TEST(ArchiveWriterTest, FramesMustMatchTheImageBegun) {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {});
    builder.AddImage(qvatest::kFormatRaw565Key, {});
    qvatest::OpenArchive archive(builder.Build());
    qva::TMemoryArchiveSink sink;
    qva::TArchiveWriter writer(archive.File, *archive.Reader, sink);
    writer.BeginImage({.Format = qva::fmtRaw565Key, .FrameCount = 1});
    EXPECT_THROW(writer.CopyImage(), std::logic_error);
    writer.WriteFrame({}, {});
    EXPECT_THROW(writer.WriteFrame({}, {}), std::logic_error);
    EXPECT_THROW(writer.Finish(), std::logic_error);
}

// A sink that only counts, so that an archive of gigabytes costs no memory.
class TCountingSink final : public qva::TArchiveSink {
public:
    void Write(const void*, std::size_t count) override { Size += count; }
    void Overwrite(std::uint64_t, const void*, std::size_t) override {}
    std::uint64_t Size = 0;
};

TEST(ArchiveWriterTest, RefusesWhatAnArchiveCannotHold) {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatChunk, {});
    qvatest::OpenArchive archive(builder.Build());
    TCountingSink sink;
    qva::TArchiveWriter writer(archive.File, *archive.Reader, sink);
    EXPECT_THROW(writer.BeginImage({.Format = qva::fmtChunk, .FrameCount = qva::kMaxImageFrames + 1}), qva::Error);

    writer.BeginImage({.Format = qva::fmtChunk, .FrameCount = qva::kMaxImageFrames});
    const Bytes chunk(std::size_t{1} << 17, 0);
    try {
        for (std::size_t frame = 0; frame < qva::kMaxImageFrames; ++frame) writer.WriteFrame({}, chunk);
        FAIL() << "an archive over 4 GiB was written";
    } catch (const qva::Error& error) {
        EXPECT_NE(std::string(error.what()).find("would pass 4 GiB"), std::string::npos) << error.what();
    }
    EXPECT_LE(sink.Size, qva::kMaxArchiveBytes);
}

}  // namespace
