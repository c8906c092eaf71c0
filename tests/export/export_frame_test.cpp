#include "export/export_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "archive/byte_order.h"
#include "archive/errors.h"
#include "support/archive_builder.h"
#include "support/sample_archive.h"
#include "imagefile/png.h"
#include "support/image_files.h"
#include "support/temp_dir.h"
#include "imagefile/tga.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Opens an archive of one image holding `frame`, written to `dir` as a.qva.
class OneFrameArchive {
public:
    // Uses EXPECT_TRUE because gtest's ASSERT macros return from the enclosing function, which a
    // constructor does not allow. A failed open is therefore reported but the test goes on.
    OneFrameArchive(const qvatest::TempDir& dir, std::uint8_t format, qvatest::Frame frame) {
        qvatest::ArchiveBuilder builder;
        builder.AddImage(format, {std::move(frame)});
        builder.WriteFile(dir.File("a.qva"));
        EXPECT_TRUE(Archive.Open(dir.File("a.qva")));
    }
    std::shared_ptr<const qva::TFrameTable> Table() const { return Archive.FrameTable(0); }
    qva::TExportJob Job() const { return {0, 0, Table()}; }
    qva::TQvaFile Archive;
};

// Reads exactly two rows of two pixels, so the bitmap must be at least 2 x 2. Going through
// ScanLine keeps the result top row first without relying on how rows are laid out in memory; the
// 2 * x is a byte offset, two bytes to a pixel.
std::array<std::uint16_t, 4> Pixels(const qva::TBitmap16& bitmap) {
    std::array<std::uint16_t, 4> pixels{};
    for (int y = 0; y < 2; ++y) {
        const std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 2; ++x) pixels[2 * y + x] = qva::LoadU16(row + 2 * x);
    }
    return pixels;
}

// The BMP encoding of a bitmap in memory, to compare with the bytes of an exported file.
Bytes Saved(const qva::TBitmap16& bitmap) {
    qva::VectorSink sink;
    bitmap.Save(sink);
    return sink.Bytes();
}

// One bitmap serves all the cases, so each draw must also replace what the previous one left,
// including the pixel where the colour key lets the background through.
TEST(DrawFrame16, DrawsOverTheBackgroundWithTheTintTopRowFirst) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatRaw565Key, qvatest::SampleFrame());
    struct Case {
        qva::TExportColors Colors;
        std::array<std::uint16_t, 4> Expected;
    };
    // Colours hold blue in the high byte and red in the low one: background 0xFF0000 becomes
    // 0x001F, the blue end of a 565 word. The tint acts on drawn pixels only, so under a black
    // tint the keyed pixel still shows the white background as 0xFFFF.
    const Case cases[] = {
        {{0x000000, 0xFFFFFF}, {0x1234, 0x0000, 0xF800, 0x07E0}},  // key shows the background
        {{0xFF0000, 0xFFFFFF}, {0x1234, 0x001F, 0xF800, 0x07E0}},  // blue background
        {{0xFFFFFF, 0x000000}, {0x0000, 0xFFFF, 0x0000, 0x0000}},  // black tint
    };
    qva::TBitmap16 bitmap;
    for (const Case& c : cases) {
        qva::DrawFrame16(file.Archive.Reader(), *file.Table(), 0, c.Colors, bitmap);
        ASSERT_EQ(bitmap.Width(), 2);
        ASSERT_EQ(bitmap.Height(), 2);
        EXPECT_EQ(Pixels(bitmap), c.Expected) << std::hex << c.Colors.Background << " " << c.Colors.Tint;
    }
}

// The expected bitmap is filled by hand rather than by DrawFrame16, so a drawing error cannot
// appear on both sides of the comparison.
TEST(TFrameExporter, BmpHoldsTheDrawnPicture) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatRaw565Key, qvatest::SampleFrame());
    qva::TBitmap16 expected;
    expected.SetFillColor(0xFF0000);
    expected.SetSize(2, 2);
    const std::uint16_t top[] = {0x1234, 0x001F};
    const std::uint16_t bottom[] = {0xF800, 0x07E0};
    for (int x = 0; x < 2; ++x) {
        // Low byte first: 0x1234 is stored as 0x34, 0x12.
        expected.ScanLine(0)[2 * x] = static_cast<std::uint8_t>(top[x]);
        expected.ScanLine(0)[2 * x + 1] = static_cast<std::uint8_t>(top[x] >> 8);
        expected.ScanLine(1)[2 * x] = static_cast<std::uint8_t>(bottom[x]);
        expected.ScanLine(1)[2 * x + 1] = static_cast<std::uint8_t>(bottom[x] >> 8);
    }
    qva::TFrameExporter exporter(qva::TImageFileType::Bmp);
    exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {0xFF0000, 0xFFFFFF});
    exporter.Write(dir.File("f.bmp"));
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("f.bmp")), Saved(expected));
}

// The frame's 32-bit pixels: opaque, no colour key (bytes B, G, R, A).
const Bytes kSamplePixels32 = {0xA0, 0x44, 0x10, 0xFF, 0x00, 0xE0, 0xF8, 0xFF,
                               0x00, 0x00, 0xF8, 0xFF, 0x00, 0xFC, 0x00, 0xFF};

// The centre passed to SampleFrame comes back as X and Y in the id text, next to the archive's
// file name, image and frame numbers and size. The trailing space is part of the text, and the
// comparison is byte for byte, so it matters.
TEST(TFrameExporter, TgaHoldsRunLengthPixelsAndTheIdText) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatRaw565Key, qvatest::SampleFrame(-20, -45));
    qva::TFrameExporter exporter(qva::TImageFileType::Tga);
    exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {});
    exporter.Write(dir.File("f.tga"));
    qva::VectorSink expected;
    qva::WriteTga(expected, kSamplePixels32.data(), 2, 2, "\"a.qva\" I:0 F:0 X:-20 Y:-45 W:2 H:2 ", true);
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("f.tga")), expected.Bytes());
}

// The same as shown: widened to the full range by repeating the stored bits, the colour key (top
// right) transparent black.
const Bytes kSamplePixelsFull = {0xA5, 0x45, 0x10, 0xFF, 0x00, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF};

// Both rounds use the same exporter and differ only in background and tint. Even a black tint must
// leave the file unchanged, since these formats carry the frame's own colours and alpha.
TEST(TFrameExporter, TgaAndPngIgnoreTheColours) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatRaw565Key, qvatest::SampleFrame());
    for (const auto type : {qva::TImageFileType::Tga, qva::TImageFileType::Png}) {
        qva::TFrameExporter exporter(type);
        exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {0xFFFFFF, 0xFFFFFF});
        exporter.Write(dir.File("white"));
        exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {0x123456, 0x000000});
        exporter.Write(dir.File("dark"));
        EXPECT_EQ(qvatest::ReadFileBytes(dir.File("white")), qvatest::ReadFileBytes(dir.File("dark")));
    }
}

// The stored range shifts each channel up and leaves the low bits zero; the full range fills them
// with the channel's top bits. For 0x1234 the 5-bit blue is 20: stored gives 20 * 8 = 0xA0, full
// gives 0xA0 + (20 >> 2) = 0xA5.
TEST(TFrameExporter, PngHoldsTheFullRangeOrTheStoredValues) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatRaw565Key, qvatest::SampleFrame());
    for (const auto range : {qva::TColourRange::Full, qva::TColourRange::Stored}) {
        qva::TFrameExporter exporter(qva::TImageFileType::Png, {range, qva::TCanvasMode::Frame});
        exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {});
        exporter.Write(dir.File("f.png"));
        qva::VectorSink png;
        qva::WritePng(png, (range == qva::TColourRange::Full ? kSamplePixelsFull : kSamplePixels32).data(), 2, 2);
        EXPECT_EQ(qvatest::ReadFileBytes(dir.File("f.png")), png.Bytes());
    }
    // TGA keeps the stored values whatever the style says.
    qva::TFrameExporter tga(qva::TImageFileType::Tga, {qva::TColourRange::Full, qva::TCanvasMode::Frame});
    tga.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {});
    tga.Write(dir.File("f.tga"));
    // Read as alpha, red, green, blue. The full range would have given 0xFF1045A5 here.
    EXPECT_EQ(qvatest::ReadTga(dir.File("f.tga")).At(0, 0), 0xFF1044A0u);
}

// Two frames of one image: 2 x 2 with its top-left 1 left of and 1 above the reference point,
// and 3 x 1 starting 2 right of it on its row: their canvas is 6 x 2, the reference at (1, 1).
class AlignedImageArchive {
public:
    // The wide frame ends in a blue pixel after two red ones, so a shifted or mirrored row shows
    // up in the tests. Across, the frames span -1 to 1 and 2 to 5, which makes the canvas 6 wide;
    // the wide frame therefore starts at column 1 + 2 = 3.
    explicit AlignedImageArchive(const qvatest::TempDir& dir) {
        qvatest::Frame small = qvatest::SampleFrame(-1, -1);
        qvatest::Frame wide = qvatest::MakeFrameRaw565Key(std::vector<std::uint16_t>{0xF800, 0xF800, 0x001F}, 3, 1);
        wide.CenterX = 2;
        wide.CenterY = 0;
        qvatest::ArchiveBuilder builder;
        builder.AddImage(qvatest::kFormatRaw565Key, {small, wide});
        builder.WriteFile(dir.File("a.qva"));
        EXPECT_TRUE(Archive.Open(dir.File("a.qva")));
    }
    qva::TExportJob Job(std::int32_t frame) const { return {0, frame, Archive.FrameTable(0)}; }
    qva::TQvaFile Archive;
};

TEST(TFrameExporter, ImageCanvasPutsTheReferencePointOnOnePixel) {
    qvatest::TempDir dir;
    AlignedImageArchive file(dir);
    const qva::TPictureStyle style{qva::TColourRange::Stored, qva::TCanvasMode::Image};
    qva::TFrameExporter tga(qva::TImageFileType::Tga, style);
    // One exporter draws both frames in turn, so the second picture must not keep pixels of the
    // first: (1, 1) is green in the first and has to be transparent in the second.
    for (const std::int32_t frame : {0, 1}) {
        tga.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(frame), {});
        tga.Write(dir.File("f" + std::to_string(frame) + ".tga"));
    }
    const qvatest::Tga first = qvatest::ReadTga(dir.File("f0.tga"));
    const qvatest::Tga second = qvatest::ReadTga(dir.File("f1.tga"));
    // Both on the canvas, measured from the reference point as a frame's centre is.
    EXPECT_EQ(first.Id, "\"a.qva\" I:0 F:0 X:-1 Y:-1 W:6 H:2 ");
    EXPECT_EQ(second.Id, "\"a.qva\" I:0 F:1 X:-1 Y:-1 W:6 H:2 ");
    ASSERT_EQ(first.Width, 6);
    ASSERT_EQ(first.Height, 2);
    EXPECT_EQ(first.At(0, 0), 0xFF1044A0u);  // the small frame at the canvas's corner
    EXPECT_EQ(first.At(1, 1), 0xFF00FC00u);
    EXPECT_EQ(first.At(2, 0), 0u);           // transparent around it
    EXPECT_EQ(second.At(3, 1), 0xFFF80000u);  // the wide frame 2 right of the reference at (1, 1)
    EXPECT_EQ(second.At(4, 1), 0xFFF80000u);
    EXPECT_EQ(second.At(5, 1), 0xFF0000F8u);
    EXPECT_EQ(second.At(1, 1), 0u);

    // BMP: the same canvas over the background.
    qva::TFrameExporter bmp(qva::TImageFileType::Bmp, style);
    // The white tint leaves the frame's colours as they are, so red is still 0xF800 when read
    // back.
    bmp.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(1), {0xFF0000, 0xFFFFFF});
    bmp.Write(dir.File("f1.bmp"));
    const qvatest::Bmp read = qvatest::ReadBmp(dir.File("f1.bmp"));
    ASSERT_EQ(read.Width, 6);
    ASSERT_EQ(read.Height, 2);
    EXPECT_EQ(read.At(3, 1), 0xF800);
    EXPECT_EQ(read.At(0, 0), 0x001F);  // blue background
}

TEST(TFrameExporter, FramesWithoutAreaGiveEmptyPictures) {
    for (const std::int16_t width : {0, -3}) {
        qvatest::TempDir dir;
        // A stored payload length, so that the frame table steps over it whatever the size.
        qvatest::Frame frame = qvatest::MakeFrameRle565Key(qvatest::kSampleWords, 2, 2);
        frame.Width = width;
        frame.CenterX = 1;
        frame.CenterY = 2;
        OneFrameArchive file(dir, qvatest::kFormatRle565Key, frame);
        // PNG has no empty picture: no file at all.
        qva::TFrameExporter png(qva::TImageFileType::Png);
        EXPECT_THROW(png.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {}), qva::EmptyPictureError);
        for (const auto type : {qva::TImageFileType::Bmp, qva::TImageFileType::Tga}) {
            qva::TFrameExporter exporter(type);
            exporter.Draw(file.Archive.Reader(), file.Archive.FileName(), file.Job(), {});
            exporter.Write(dir.File("out"));
            const Bytes written = qvatest::ReadFileBytes(dir.File("out"));
            if (type == qva::TImageFileType::Bmp) {
                EXPECT_TRUE(written.empty()) << width;
                continue;
            }
            qva::VectorSink expected;
            const std::string id = "\"a.qva\" I:0 F:0 X:1 Y:2 W:" + std::to_string(width) + " H:2 ";
            qva::WriteTga(expected, nullptr, 0, 0, id, true);
            EXPECT_EQ(written, expected.Bytes()) << width;
        }
    }
}

// The frame still has a size, so both routes give a full 2 x 2 picture: background 0x0000FF, which
// is red or 0xF800, in 16 bits, and zeros in 32 bits.
TEST(TFrameExporter, UndrawnFormatGivesBackgroundAndTransparency) {
    qvatest::TempDir dir;
    OneFrameArchive file(dir, qvatest::kFormatChunk, qvatest::MakeFrameChunk(Bytes(16, 0x77), 2, 2));
    qva::TBitmap16 bitmap;
    qva::DrawFrame16(file.Archive.Reader(), *file.Table(), 0, {0x0000FF, 0xFFFFFF}, bitmap);
    EXPECT_EQ(Pixels(bitmap), (std::array<std::uint16_t, 4>{0xF800, 0xF800, 0xF800, 0xF800}));
    // Starts with the wrong size and nonzero bytes, so the test fails unless DrawFrame32 both
    // resizes to 2 * 2 * 4 = 16 bytes and clears the old ones.
    std::vector<std::uint8_t> pixels(3, 0xAB);
    const qva::TFrameSize size = qva::DrawFrame32(file.Archive.Reader(), *file.Table(), 0, pixels);
    EXPECT_EQ(size.Width, 2);
    EXPECT_EQ(size.Height, 2);
    EXPECT_EQ(pixels, Bytes(16, 0));
}

}  // namespace

// The pixels are kept from frame to frame: what a frame's tiles leave out is still transparent
// black after a larger, opaque frame.
TEST(DrawFrame32, GapsAfterALargerFrameAreTransparent) {
    // Frame 0 fills the buffer with 400 x 3 nonzero pixels, and frame 1 then reuses it at 300 x 2.
    // Resizing alone would keep the old bytes at the front, exactly where the gaps lie.
    qvatest::TempDir dir;
    qvatest::ArchiveBuilder builder;
    qvatest::Frame gaps;  // 300 x 2 with one 10 x 1 tile in each of its two tile columns
    gaps.Width = 300;
    gaps.Height = 2;
    gaps.BlocksX = 2;
    gaps.BlocksY = 1;
    for (int tile = 0; tile < 2; ++tile) {
        qvatest::PutBytes(gaps.Payload, qvatest::MakeTile4444(std::vector<std::uint16_t>(10, 0xF00F), 10, 1));
    }
    builder.AddImage(qvatest::kFormatTiled4444,
                     {qvatest::MakeFrameTiled4444(std::vector<std::uint16_t>(400 * 3, 0xFFFF), 400, 3), gaps});
    builder.WriteFile(dir.File("a.qva"));
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(dir.File("a.qva")));
    std::vector<std::uint8_t> pixels;
    qva::DrawFrame32(archive.Reader(), *archive.FrameTable(0), 0, pixels);
    qva::DrawFrame32(archive.Reader(), *archive.FrameTable(0), 1, pixels);
    ASSERT_EQ(pixels.size(), 300u * 2 * 4);
    // Joins the bytes B, G, R, A into one word with alpha on top. Alpha is widened to unsigned
    // before its shift, because 0xF0 << 24 does not fit a signed int.
    auto pixel = [&](int x, int y) {
        const std::size_t at = 4 * (static_cast<std::size_t>(y) * 300 + static_cast<std::size_t>(x));
        return static_cast<std::uint32_t>(pixels[at] | pixels[at + 1] << 8 | pixels[at + 2] << 16) |
               static_cast<std::uint32_t>(pixels[at + 3]) << 24;
    };
    // 0xF00F has full alpha and blue, and each 4-bit value lands in the upper half of its byte.
    // The second tile starts at column 256, so 265 is its last pixel and 266 the first gap after
    // it.
    EXPECT_EQ(pixel(0, 0), 0xF00000F0u);
    EXPECT_EQ(pixel(265, 0), 0xF00000F0u);
    for (const auto& [x, y] : {std::pair{10, 0}, std::pair{255, 0}, std::pair{266, 0}, std::pair{0, 1}, std::pair{299, 1}}) {
        EXPECT_EQ(pixel(x, y), 0u) << x << ", " << y;
    }
}
