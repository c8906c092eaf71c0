// An archive file cut short on disk after it was opened: the reader's read-ahead must not turn
// bytes that are still there into read errors.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "decode/render.h"
#include "archive/errors.h"
#include "archive/qva_file.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

namespace qvatest {
namespace {

TEST(FileCutWhileOpen, BytesBeforeTheCutStillReadAndBytesAfterItFail) {
    TempDir folder;
    const std::string path = folder.File("cut.bin");
    Bytes bytes(10000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    WriteBytesToFile(bytes, path);
    auto stream = qva::OpenFileStream(path);
    std::filesystem::resize_file(path, 5000);

    stream->Seek(4000);  // the read-ahead from here would run past the cut
    EXPECT_EQ(stream->ReadU32(), ReadU32At(bytes, 4000));
    stream->Seek(4996);
    EXPECT_EQ(stream->ReadU32(), ReadU32At(bytes, 4996));
    EXPECT_THROW(stream->ReadU8(), qva::StreamReadError);
    stream->Seek(4998);
    EXPECT_THROW(stream->ReadU32(), qva::StreamReadError);
}

TEST(FileCutWhileOpen, FramesBeforeTheCutStillDraw) {
    TempDir folder;
    const std::string path = folder.File("cut.qva");
    ArchiveBuilder builder;
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) {
        frames.push_back(MakeFrameRaw565Key(std::vector<std::uint16_t>(32 * 32, static_cast<std::uint16_t>(i)), 32, 32));
    }
    builder.AddImage(kFormatRaw565Key, std::move(frames));
    builder.WriteFile(path);
    const ArchiveLayout layout = builder.Layout();

    // The image is shown, then the file loses its last frame.
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(path));
    archive.SelectImage(0);
    std::filesystem::resize_file(path, layout.Images[0].FrameOffsets[3]);

    std::vector<std::uint8_t> pixels(32 * 32 * 4);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(RenderFrame32(archive.Reader(), *archive.CurrentTable(), frame, pixels.data(), 32 * 4)) << frame;
        const std::vector<std::uint8_t> pixel(pixels.end() - 4, pixels.end());
        EXPECT_EQ(pixel, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(frame << 3), 0, 0, 0xFF})) << frame;
    }
    EXPECT_THROW(RenderFrame32(archive.Reader(), *archive.CurrentTable(), 3, pixels.data(), 32 * 4), qva::StreamReadError);
}

}  // namespace
}  // namespace qvatest
