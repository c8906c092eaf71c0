// Keeping stored bytes: every frame of a builder archive, exported and handed back unchanged,
// keeps its payload, so the archive comes back byte for byte; an edit re-encodes the frame.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "archive/stream.h"
#include "encode/archive_writer.h"
#include "encode/stored_frame.h"
#include "encode_fixture.h"
#include "support/archive_builder.h"
#include "support/case_names.h"

namespace {

using qva::TColourRange;
using qvatest::Bytes;

qva::TPictureView ViewOf(const qva::TStoredFrame& frame, const std::vector<std::uint8_t>& pixels) {
    if (frame.Header.Width <= 0 || frame.Header.Height <= 0) return {};
    return {frame.Header.Width, frame.Header.Height, pixels};
}

// Every image made anew from its frames' exports in `range`, each frame through FrameToWrite.
Bytes RepackThroughExports(const Bytes& base, TColourRange range, std::vector<qva::TFrameReport>& reports) {
    qvatest::OpenArchive archive(base);
    qva::TMemoryArchiveSink sink;
    qva::TArchiveWriter writer(archive.File, *archive.Reader, sink);
    for (const qva::TBaseImage& image : writer.Images()) {
        if (!image.Walkable) {
            writer.CopyImage();
            continue;
        }
        const auto table = archive.File.FrameTable(image.Indices.front());
        const qva::TQvaImageHeader& header = table->ImageHeader();
        writer.BeginImage({header.Unknown1, header.Format, header.Unknown2, table->FrameCount()});
        for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) {
            const qva::TStoredFrame stored = qva::ReadStoredFrame(*archive.Reader, *table, frame);
            const std::vector<std::uint8_t> exported = qva::DecodeFrame(header.Format, stored.Header, stored.Payload, range);
            const qva::TEncodedFrame written = qva::FrameToWrite(
                header.Format, stored, ViewOf(stored, exported), {stored.Header.CenterX, stored.Header.CenterY},
                {.Range = range, .KeyShownOpaque = range == TColourRange::Stored});
            reports.push_back(written.Report);
            writer.WriteFrame(written.Header, written.Payload);
        }
    }
    writer.Finish();
    return sink.Bytes();
}

struct TFormatCase {
    const char* Name;
    std::uint8_t Format;
};

class StoredFrameTest : public testing::TestWithParam<TFormatCase> {};

TEST_P(StoredFrameTest, UnchangedExportsGiveTheArchiveBackByteForByte) {
    const std::uint8_t format = GetParam().Format;
    qvatest::ArchiveBuilder builder;
    std::vector<qvatest::Frame> frames;
    for (auto [width, height] : {std::pair{300, 6}, {9, 7}, {1, 1}, {0, 0}}) {
        frames.push_back(format == qvatest::kFormatChunk ? qvatest::MakeFrameChunk(Bytes{1, 2, 3}, width, height)
                                                         : qvatest::MakeFrame(format, qvatest::BlockyPicture(width, height, 3)));
        frames.back().CenterX = static_cast<std::int16_t>(-width / 2);
    }
    builder.AddImage(format, frames);
    builder.AddEmptySlot();
    builder.AddImage(0x77, {qvatest::MakeFrameChunk(Bytes{5}, 1, 1)});
    const Bytes base = builder.Build();
    for (TColourRange range : {TColourRange::Full, TColourRange::Stored}) {
        std::vector<qva::TFrameReport> reports;
        EXPECT_EQ(RepackThroughExports(base, range, reports), base);
        for (const qva::TFrameReport& report : reports) {
            EXPECT_TRUE(report.KeptStoredBytes);
            EXPECT_EQ(report.LargestChannelError, 0);
        }
    }
}

constexpr TFormatCase kFormatCases[] = {
    {"Tiled4444", qva::fmtTiled4444},         {"Rle565Alpha", qva::fmtRle565Alpha},
    {"TiledRle4444", qva::fmtTiledRle4444},   {"TiledRle4444Alt", qva::fmtTiledRle4444Alt},
    {"Rle565Key", qva::fmtRle565Key},         {"TiledBlock", qva::fmtTiledBlock},
    {"Chunk", qva::fmtChunk},                 {"TiledBlockAlpha", qva::fmtTiledBlockAlpha},
    {"Raw565Alpha", qva::fmtRaw565Alpha},     {"Raw565Key", qva::fmtRaw565Key},
};
INSTANTIATE_TEST_SUITE_P(Formats, StoredFrameTest, testing::ValuesIn(kFormatCases), qvatest::CaseName{});

qva::TStoredFrame StoredOf(const qvatest::Frame& frame) {
    return {{frame.Width, frame.Height, frame.CenterX, frame.CenterY, frame.BlocksX, frame.BlocksY}, frame.Payload};
}

TEST(StoredFrameEditTest, AnEditedPictureIsEncodedAnewAndFormat130KeepsItsThirdPlaneAtItsSize) {
    const qva::TStoredFrame base = StoredOf(qvatest::MakeFrame(qvatest::kFormatRaw565Alpha, qvatest::BlockyPicture(4, 3, 1)));
    std::vector<std::uint8_t> picture = qva::DecodeFrame(qva::fmtRaw565Alpha, base.Header, base.Payload, TColourRange::Full);
    picture[0] ^= 0xFF;
    const qva::TEncodedFrame edited =
        qva::FrameToWrite(qva::fmtRaw565Alpha, base, {4, 3, picture}, {-1, -2}, {});
    EXPECT_FALSE(edited.Report.KeptStoredBytes);
    EXPECT_EQ(edited.Header.CenterX, -1);
    EXPECT_EQ(qva::DecodeFrame(qva::fmtRaw565Alpha, edited.Header, edited.Payload, TColourRange::Full), picture);
    EXPECT_EQ(Bytes(edited.Payload.end() - 12, edited.Payload.end()), Bytes(12, qvatest::kRaw565AlphaFiller));

    const std::vector<std::uint8_t> larger(5 * 3 * 4, 0xFF);
    const qva::TEncodedFrame resized = qva::FrameToWrite(qva::fmtRaw565Alpha, base, {5, 3, larger}, {}, {});
    EXPECT_EQ(Bytes(resized.Payload.end() - 15, resized.Payload.end()), Bytes(15, 0));
}

TEST(StoredFrameEditTest, AMovedFrameKeepsItsPayload) {
    const qva::TStoredFrame base = StoredOf(qvatest::MakeFrame(qvatest::kFormatTiledBlockAlpha, qvatest::BlockyPicture(8, 8, 2)));
    const std::vector<std::uint8_t> picture =
        qva::DecodeFrame(qva::fmtTiledBlockAlpha, base.Header, base.Payload, TColourRange::Stored);
    const qva::TEncodedFrame moved =
        qva::FrameToWrite(qva::fmtTiledBlockAlpha, base, {8, 8, picture}, {100, -7}, {.Range = TColourRange::Stored});
    EXPECT_TRUE(moved.Report.KeptStoredBytes);
    EXPECT_EQ(moved.Payload, base.Payload);
    EXPECT_EQ(moved.Header.CenterX, 100);
    EXPECT_EQ(moved.Header.CenterY, -7);
    EXPECT_THROW(qva::FrameToWrite(qva::fmtTiledBlockAlpha, base, {8, 8, picture}, {0, 70000}, {}), qva::Error);
}

TEST(StoredFrameEditTest, FramesOfFormat40AreOnlyEverKept) {
    const qva::TStoredFrame base = StoredOf(qvatest::MakeFrameChunk(Bytes{1, 2, 3}, 2, 1));
    const std::vector<std::uint8_t> blank(8, 0);
    EXPECT_EQ(qva::FrameToWrite(qva::fmtChunk, base, {2, 1, blank}, {}, {}).Payload, base.Payload);
    std::vector<std::uint8_t> painted = blank;
    painted[3] = 1;
    EXPECT_THROW(qva::FrameToWrite(qva::fmtChunk, base, {2, 1, painted}, {}, {}), qva::Error);
    EXPECT_THROW(qva::FrameToWrite(qva::fmtChunk, base, {1, 1, std::span(blank).first(4)}, {}, {}), qva::Error);
}

}  // namespace
