#include "imagefile/png.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "imagefile/png_rows.h"
#include "support/image_files.h"
#include "support/pillow.h"
#include "support/png_chunks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FailingSink : public qva::OutputSink {
public:
    void Write(const void*, std::size_t) override { throw qva::StreamWriteError(); }
};

TEST(WritePng, HoldsTheSamePixels) {
    const Bytes pixels = {0x10, 0x20, 0x30, 0x00,  0xF0, 0xF0, 0xF0, 0xF0,  0x00, 0x00, 0xFF, 0x80,
                          0xC0, 0x40, 0xF0, 0x80,  0x01, 0x02, 0x03, 0xFF,  0xFF, 0x00, 0x00, 0x7F};
    qva::VectorSink sink;
    qva::WritePng(sink, pixels.data(), 3, 2);
    int width = 0;
    int height = 0;
    EXPECT_EQ(qvatest::DecodePngBgra(sink.Bytes(), width, height), pixels);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    // The closing chunk with its CRC, which strict readers (libpng's own) check.
    const Bytes iend = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    ASSERT_GE(sink.Bytes().size(), iend.size());
    EXPECT_EQ(Bytes(sink.Bytes().end() - 12, sink.Bytes().end()), iend);
}

Bytes VariedPixels(int side) {
    Bytes pixels(4 * static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / 4 % 97 * (i % 4 + 1));
    return pixels;
}

constexpr qva::TPngCompression kCompressions[] = {qva::TPngCompression::Fast, qva::TPngCompression::Default,
                                                  qva::TPngCompression::Small};

// Every compression setting, on a tiny picture, on one at the fast setting's size class limit and
// on one past it, which the settings compress differently.
TEST(WritePng, EveryCompressionHoldsTheSamePixels) {
    for (const int side : {16, 256, 257}) {
        const Bytes pixels = VariedPixels(side);
        for (const auto compression : kCompressions) {
            qva::VectorSink sink;
            qva::WritePng(sink, pixels.data(), side, side, compression);
            int width = 0;
            int height = 0;
            EXPECT_EQ(qvatest::DecodePngBgra(sink.Bytes(), width, height), pixels) << side;
            EXPECT_EQ(width, side);
        }
    }
}

// A workspace kept from picture to picture, larger ones and smaller ones in turn, gives each the
// bytes a fresh one gives it.
TEST(WritePng, KeptWorkspaceGivesTheBytesOfAFreshOne) {
    for (const auto compression : kCompressions) {
        qva::TPngWorkspace workspace;
        for (const int side : {257, 16, 300, 1, 257}) {
            const Bytes pixels = VariedPixels(side);
            qva::VectorSink fresh;
            qva::WritePng(fresh, pixels.data(), side, side, compression);
            qva::VectorSink kept;
            qva::WritePng(kept, pixels.data(), side, side, compression, workspace);
            EXPECT_EQ(kept.Bytes(), fresh.Bytes()) << side;
        }
    }
}

// Every chunk's CRC is that of its type and data, IEND's too, whichever way the data was
// compressed; a strict reader (pngcheck, libpng) refuses a file where one is not.
void ExpectEveryCrcRight(const Bytes& file) {
    const std::vector<qvatest::PngChunk> chunks = qvatest::PngChunks(file);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.back().Type, "IEND");
    for (const qvatest::PngChunk& chunk : chunks) EXPECT_TRUE(chunk.CrcRight) << chunk.Type;
}

TEST(WritePng, EveryChunkCarriesItsCrc) {
    const Bytes pixels = VariedPixels(257);
    for (const auto compression : kCompressions) {
        qva::VectorSink sink;
        qva::WritePng(sink, pixels.data(), 257, 257, compression);
        ExpectEveryCrcRight(sink.Bytes());
    }
}

// Sets the memory budget for one test and puts the default back.
class MemoryBudget {
public:
    explicit MemoryBudget(std::int64_t bytes) { qva::SetMaxMemoryBytes(bytes); }
    ~MemoryBudget() { qva::SetMaxMemoryBytes(qva::kDefaultMaxMemoryBytes); }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
};

// A picture whose filtered copy and compressed file do not fit beside it in the memory budget is
// compressed row by row, into the same pixels.
TEST(WritePng, PictureTooLargeToCompressInOnePieceIsStreamed) {
    constexpr int kSide = 300;
    const Bytes pixels = VariedPixels(kSide);
    const MemoryBudget budget(4 * kSide * kSide * 2);
    for (const auto compression : kCompressions) {
        EXPECT_EQ(qva::PngWorkingBytes(kSide, kSide, compression), 0);
        qva::VectorSink sink;
        qva::WritePng(sink, pixels.data(), kSide, kSide, compression);
        int width = 0;
        int height = 0;
        EXPECT_EQ(qvatest::DecodePngBgra(sink.Bytes(), width, height), pixels);
        ExpectEveryCrcRight(sink.Bytes());
    }
}

// Pillow reads both ways of compressing as the same RGBA pixels.
TEST(WritePng, PillowReadsTheSamePixels) {
    if (!qvatest::PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
    constexpr int kSide = 70;
    const Bytes pixels = VariedPixels(kSide);
    Bytes rgba = pixels;
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    const qvatest::TempDir dir;
    for (const std::int64_t budget : {qva::kDefaultMaxMemoryBytes, std::int64_t{4 * kSide * kSide}}) {
        const MemoryBudget set(budget);
        qva::SavePngToFile(dir.File("a.png"), pixels.data(), kSide, kSide, qva::TPngCompression::Default);
        const qvatest::PillowPicture seen = qvatest::ReadWithPillow(dir.File("a.png"));
        EXPECT_EQ(seen.Format, "PNG");
        ASSERT_EQ(seen.Frames.size(), 1u);
        EXPECT_EQ(seen.Frames[0].Rgba, rgba) << budget;
    }
}

// The second row of a 2 x 2 picture under each filter, worked out by hand from the rows' RGBA
// bytes 30 20 10 40 70 60 50 200 and 100 250 5 255 200 128 0 1.
TEST(PngRowFilter, EachFilterGivesItsBytes) {
    const Bytes first = {10, 20, 30, 40, 50, 60, 70, 200};
    const Bytes second = {5, 250, 100, 255, 0, 128, 200, 1};
    const struct {
        qva::TPngFilter Filter;
        Bytes Row;
    } cases[] = {
        {qva::TPngFilter::None, {0, 100, 250, 5, 255, 200, 128, 0, 1}},
        {qva::TPngFilter::Sub, {1, 100, 250, 5, 255, 100, 134, 251, 2}},
        {qva::TPngFilter::Up, {2, 70, 230, 251, 215, 130, 68, 206, 57}},
        {qva::TPngFilter::Average, {3, 85, 240, 0, 235, 115, 229, 229, 30}},
        {qva::TPngFilter::Paeth, {4, 70, 230, 251, 215, 100, 134, 206, 2}},
    };
    for (const auto& c : cases) {
        qva::TPngRowFilter filter(2, qva::PngFilterBit(c.Filter));
        Bytes row(9);
        filter.Filter(first.data(), row.data());
        filter.Filter(second.data(), row.data());
        EXPECT_EQ(row, c.Row) << static_cast<int>(c.Filter);
    }
}

// Of the filters allowed, each row takes the one of the least sum of signed magnitudes: None for
// the row above (297 against Sub's 341), Sub for a row of one grey (224; Paeth ties, and comes later).
TEST(PngRowFilter, EachRowTakesTheFilterOfTheLeastMagnitudes) {
    qva::TPngRowFilter mixed(2, qva::kAllPngFilters);
    Bytes row(9);
    mixed.Filter(Bytes{10, 20, 30, 40, 50, 60, 70, 200}.data(), row.data());
    mixed.Filter(Bytes{5, 250, 100, 255, 0, 128, 200, 1}.data(), row.data());
    EXPECT_EQ(row, (Bytes{0, 100, 250, 5, 255, 200, 128, 0, 1}));

    qva::TPngRowFilter grey(4, qva::kAllPngFilters);
    Bytes greyRow(17);
    grey.Filter(Bytes(16, 200).data(), greyRow.data());
    EXPECT_EQ(greyRow, (Bytes{1, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(WritePng, EmptyPictureWritesNothing) {
    qva::VectorSink sink;
    // The null pointer is allowed because there are no pixels to read. Nothing is written, not
    // even the PNG signature.
    qva::WritePng(sink, nullptr, 0, 5);
    qva::WritePng(sink, nullptr, 5, 0);
    EXPECT_TRUE(sink.Bytes().empty());
}

TEST(WritePng, SinkErrorReachesTheCaller) {
    const Bytes pixels(4 * 16 * 16, 0x5A);
    FailingSink sink;
    // The exception has to come out through the encoder with its type kept.
    EXPECT_THROW(qva::WritePng(sink, pixels.data(), 16, 16), qva::StreamWriteError);
}

}  // namespace
