/*
 * Checks a 16-bit bitmap by sizing it, writing or filling its pixels, and comparing the saved
 * bytes with a BMP layout worked out by hand. SetPixel and PixelAt go straight to the rows that
 * ScanLine returns, while Saved runs the whole bitmap through a memory sink, so layout and file
 * format are tested separately. The fill colour has to be set before the size call, because that
 * is when the new pixels take it. Further tests cover row padding, clipping, row bounds, handing
 * storage from one bitmap to another, and empty bitmaps.
 */
#include "imagefile/bitmap16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/byte_order.h"
#include "archive/errors.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t PixelAt(const qva::TBitmap16& bitmap, int x, int y) {
    const std::uint8_t* row = bitmap.ScanLine(y);
    return qva::LoadU16(row + 2 * x);
}

// Stores the low byte first, the order the BMP file uses, so 0x2101 lands in the row as 01 21
// whatever the byte order of the machine.
void SetPixel(qva::TBitmap16& bitmap, int x, int y, std::uint16_t value) {
    std::uint8_t* row = bitmap.ScanLine(y);
    row[2 * x] = static_cast<std::uint8_t>(value);
    row[2 * x + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes Saved(const qva::TBitmap16& bitmap) {
    qva::VectorSink sink;
    bitmap.Save(sink);
    return sink.Bytes();
}

// A row of 3 pixels takes 6 bytes and is padded to 8, so the two rows make 16 (0x10) bytes. The
// headers take 14 + 40 + 12 = 66 (0x42) bytes, which is where the pixels start, and the file is 66
// + 16 = 82 (0x52) bytes long. Compression 3 tells readers to use the three colour masks, here 5,
// 6 and 5 bits.
TEST(TBitmap16, ThreeByTwoSavesAsTheWorkedBytes) {
    qva::TBitmap16 bitmap;
    // The middle pixel of each row is never set, so its expected zeros come from this fill.
    bitmap.SetFillColor(0);
    bitmap.SetSize(3, 2);
    SetPixel(bitmap, 0, 0, 0x1101);  // top row
    SetPixel(bitmap, 2, 0, 0x1303);
    SetPixel(bitmap, 0, 1, 0x2101);  // bottom row
    SetPixel(bitmap, 2, 1, 0x2303);

    const Bytes expected = {
        0x42, 0x4D, 0x52, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00,  // file header
        0x28, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00,
        0x10, 0x00, 0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00,                          // info header
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                      // resolutions, colours
        0x00, 0xF8, 0x00, 0x00, 0xE0, 0x07, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00,              // masks
        0x01, 0x21, 0x00, 0x00, 0x03, 0x23, 0x00, 0x00,                                      // bottom row, padding
        0x01, 0x11, 0x00, 0x00, 0x03, 0x13, 0x00, 0x00,                                      // top row, padding
    };
    EXPECT_EQ(Saved(bitmap), expected);
}

// Pitch is 2 * Width rounded up to a multiple of 4: width 5 needs 10 bytes and gets 12.
struct PaddingCase {
    int Width;
    int Pitch;
};

class BitmapPaddingTest : public testing::TestWithParam<PaddingCase> {};

TEST_P(BitmapPaddingTest, RowsArePaddedToFourBytesWithZeros) {
    const auto [width, pitch] = GetParam();
    qva::TBitmap16 bitmap;
    bitmap.SetFillColor(0xFFFFFF);
    bitmap.SetSize(width, 2);
    EXPECT_EQ(bitmap.RowPitch(), pitch);
    // A positive difference means that row 0 lies at the higher address, so the rows are already
    // in the bottom-up order of the file.
    EXPECT_EQ(bitmap.ScanLine(0) - bitmap.ScanLine(1), pitch);  // top row stored last
    const Bytes file = Saved(bitmap);
    ASSERT_EQ(file.size(), 66u + 2u * pitch);
    for (int row = 0; row < 2; ++row) {
        for (int byte = 0; byte < pitch; ++byte) {
            const std::uint8_t value = file[66 + row * pitch + byte];
            // The fill is white so that a fill running on into the padding would show as 0xFF
            // where 0 is expected.
            EXPECT_EQ(value, byte < 2 * width ? 0xFF : 0x00) << "row " << row << " byte " << byte;
        }
    }
}

// Sized for overwriting after a wider picture, the storage is reused and the padding still 0.
TEST_P(BitmapPaddingTest, SizedForOverwritingRowsAreStillPaddedWithZeros) {
    const auto [width, pitch] = GetParam();
    qva::TBitmap16 bitmap;
    bitmap.SetFillColor(0xFFFFFF);
    // This leaves 16 * 4 = 64 bytes of white behind, more than the largest case needs (12 * 2 =
    // 24), so padding that was not cleared would still hold 0xFF.
    bitmap.SetSize(8, 4);
    bitmap.SetSizeForOverwrite(width, 2);
    EXPECT_EQ(bitmap.Width(), width);
    EXPECT_EQ(bitmap.RowPitch(), pitch);
    const Bytes file = Saved(bitmap);
    ASSERT_EQ(file.size(), 66u + 2u * pitch);
    for (int row = 0; row < 2; ++row) {
        // Only the padding is compared, since the pixels are left for the caller to write. Widths
        // 2 and 4 have no padding, and the loop body does not run for them.
        for (int byte = 2 * width; byte < pitch; ++byte) EXPECT_EQ(file[66 + row * pitch + byte], 0) << row << ", " << byte;
    }
}

// Odd widths need two bytes of padding and even ones none. The width makes up the test name, so
// each width may be listed only once.
INSTANTIATE_TEST_SUITE_P(Widths, BitmapPaddingTest,
                         testing::Values(PaddingCase{1, 4}, PaddingCase{2, 4}, PaddingCase{3, 8},
                                         PaddingCase{4, 8}, PaddingCase{5, 12}),
                         [](const auto& test) { return "Width" + std::to_string(test.param.Width); });

TEST(TBitmap16, FillColourIsReducedToRgb565) {
    qva::TBitmap16 bitmap;
    // Red and blue keep their top 5 bits and green its top 6. In the last case 0x07 >> 3 and 0x03
    // >> 2 are both 0, so the colour turns black.
    for (const auto& [color, expected] : {std::pair<std::uint32_t, std::uint16_t>{0xFFFFFF, 0xFFFF},
                                          {0x0000FF, 0xF800},   // red in the low byte
                                          {0x00FF00, 0x07E0},
                                          {0xFF0000, 0x001F},
                                          {0x070307, 0x0000}}) {  // low bits dropped
        bitmap.Clear();
        bitmap.SetFillColor(color);
        bitmap.SetSize(2, 1);
        EXPECT_EQ(PixelAt(bitmap, 1, 0), expected) << std::hex << color;
    }
}

TEST(TBitmap16, FillRectIsClippedAndExclusive) {
    qva::TBitmap16 bitmap;
    bitmap.SetFillColor(0);
    bitmap.SetSize(4, 3);
    bitmap.SetFillColor(0xFFFFFF);  // existing pixels keep their colour
    EXPECT_EQ(PixelAt(bitmap, 0, 0), 0);
    // The arguments are left, top, right and bottom. Clipped to the 4 x 3 bitmap, this covers
    // columns 0 and 1 of rows 1 and 2; column 2 stays black because the right edge is not
    // included.
    bitmap.FillRect(-5, 1, 2, 99);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(bitmap, x, y), (y >= 1 && x < 2) ? 0xFFFF : 0) << x << "," << y;
        }
    }
}

TEST(TBitmap16, ScanLineOutsideTheRowsFails) {
    qva::TBitmap16 bitmap;
    // A bitmap that was never sized has no rows, so even index 0 is refused.
    EXPECT_THROW(bitmap.ScanLine(0), qva::ScanLineError);
    bitmap.SetSize(2, 3);
    EXPECT_NO_THROW(bitmap.ScanLine(2));
    EXPECT_THROW(bitmap.ScanLine(3), qva::ScanLineError);
    EXPECT_THROW(bitmap.ScanLine(-1), qva::ScanLineError);
    // Caught through the base class, so this also holds ScanLineError to being a qva::Error.
    try {
        bitmap.ScanLine(3);
    } catch (const qva::Error& error) {
        EXPECT_STREQ(error.what(), "Scan line index out of range");
    }
}

// Storage handed between threads keeps its rows and their layout; any other size is refused.
TEST(TBitmap16, AdoptedStorageIsTheBitmapAndComesBackWhole) {
    qva::TBitmap16 drawn;
    drawn.SetSize(3, 2);
    SetPixel(drawn, 2, 1, 0x1234);
    // Saved before the storage is released, because afterwards the drawn bitmap is empty.
    const Bytes expected = Saved(drawn);
    ASSERT_EQ(qva::TBitmap16::StorageBytes(3, 2), 16);
    qva::TBitmap16 written;
    written.AdoptStorage(3, 2, drawn.ReleaseStorage());
    EXPECT_TRUE(drawn.Empty());
    EXPECT_EQ(PixelAt(written, 2, 1), 0x1234);
    EXPECT_EQ(Saved(written), expected);
    EXPECT_EQ(written.ReleaseStorage().size(), 16u);
    EXPECT_EQ(written.Width(), 0);
    // The right size is 16. 12 is what two rows of 6 bytes would take without padding, and 24 is
    // one row too many.
    for (const std::size_t size : {0, 12, 24}) {
        EXPECT_THROW(written.AdoptStorage(3, 2, Bytes(size)), qva::Error) << size;
        // A refused buffer must leave the bitmap empty, not with a size that its storage does not
        // match.
        EXPECT_TRUE(written.Empty()) << size;
    }
    // Zero bytes would match a width of 0, but a size without pixels is refused all the same.
    EXPECT_THROW(written.AdoptStorage(0, 2, Bytes()), qva::Error);
}

TEST(TBitmap16, EmptyAfterClearOrNonPositiveSize) {
    qva::TBitmap16 bitmap;
    bitmap.SetSize(3, 3);
    bitmap.Clear();
    EXPECT_TRUE(bitmap.Empty());
    // One side that is not positive is enough to bring both Width and Height to 0, and no error is
    // thrown.
    for (const auto& [width, height] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 2}}) {
        bitmap.SetSize(width, height);
        EXPECT_TRUE(bitmap.Empty());
        EXPECT_EQ(bitmap.Width(), 0);
        EXPECT_EQ(bitmap.Height(), 0);
    }
}

// An empty bitmap saves no bytes at all, not even headers, yet SaveToFile still replaces the old
// contents with an empty file.
TEST(TBitmap16, EmptyBitmapSavesAsAnEmptyFile) {
    qvatest::TempDir dir;
    qvatest::WriteFileText(dir.File("old.bmp"), "previous contents");
    qva::TBitmap16 bitmap;
    EXPECT_TRUE(Saved(bitmap).empty());
    bitmap.SaveToFile(dir.File("old.bmp"));
    EXPECT_TRUE(qvatest::ReadFileBytes(dir.File("old.bmp")).empty());
}

TEST(TBitmap16, SaveToFileWritesTheBmpBytes) {
    qvatest::TempDir dir;
    qva::TBitmap16 bitmap;
    bitmap.SetSize(5, 2);
    bitmap.SaveToFile(dir.File("a.bmp"));
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.bmp")), Saved(bitmap));
    // The folder listing shows that no temporary file is left next to the result.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"a.bmp"});
}

}  // namespace
