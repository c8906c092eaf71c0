/*
 * Pins down the bytes put out by the 32-bit run-length row encoder and the TGA writer. Pixels are
 * given as 32-bit numbers; PixelBytes and PacketBytes turn them into the bytes or packets that
 * output is compared with. Random rows have no listed answer, so DecodePackets expands them for
 * comparison with their source. The writer tests use a memory sink, where an 18-byte header, the
 * id text and the pixel data follow each other.
 */
#include "imagefile/tga.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Distinct pixel values standing for the letters of the worked examples.
constexpr std::uint32_t A = 0x11223344;
constexpr std::uint32_t B = 0x55667788;
constexpr std::uint32_t E = 0x99AABBCC;
constexpr std::uint32_t F = 0xDDEEFF00;

// The lowest byte goes first on any host: A, 0x11223344, becomes 44 33 22 11.
Bytes PixelBytes(const std::vector<std::uint32_t>& pixels) {
    Bytes bytes(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<std::uint8_t>(pixels[i] >> (8 * b));
    }
    return bytes;
}

// A packet stream written out by hand: header bytes and the pixels following them.
struct Packet {
    // The top bit marks a run, which stores one pixel; the low seven bits hold the pixel count
    // less one. 0x82 is a run of three, 0x01 two pixels stored one by one.
    std::uint8_t Header;
    std::vector<std::uint32_t> Pixels;
};
Bytes PacketBytes(const std::vector<Packet>& packets) {
    Bytes bytes;
    for (const Packet& packet : packets) {
        bytes.push_back(packet.Header);
        const Bytes pixels = PixelBytes(packet.Pixels);
        bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    }
    return bytes;
}

Bytes EncodeRow(const std::vector<std::uint32_t>& row) {
    const Bytes source = PixelBytes(row);
    // The encoder writes into the caller's memory and returns the length used. Five bytes a pixel
    // suffice even if each pixel takes its own packet.
    Bytes out(5 * row.size() + 1);
    out.resize(qva::RleEncodeRow32(source.data(), out.data(), static_cast<std::int32_t>(row.size())));
    return out;
}

std::vector<std::uint32_t> Repeat(std::uint32_t pixel, int count) { return std::vector<std::uint32_t>(count, pixel); }

std::vector<std::uint32_t> Distinct(int count) {
    std::vector<std::uint32_t> row(count);
    for (int i = 0; i < count; ++i) row[i] = 0x01000000u + static_cast<std::uint32_t>(i);
    return row;
}

std::vector<std::uint32_t> Concat(std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct RowCase {
    // Becomes part of the gtest name, so it must be unique and free of spaces and dashes.
    const char* Name;
    std::vector<std::uint32_t> Row;
    std::vector<Packet> Expected;
};

class RleRowTest : public testing::TestWithParam<RowCase> {};

TEST_P(RleRowTest, EncodesToTheExpectedPackets) {
    EXPECT_EQ(EncodeRow(GetParam().Row), PacketBytes(GetParam().Expected));
}

// One shared vector, because the slices in Raw200 need begin and end iterators of the same object.
const std::vector<std::uint32_t> k200Distinct = Distinct(200);

// A packet holds at most 128 pixels. Run129 leaves one pixel over, which stays a run (0x80) and
// does not become a raw packet (0x00); Raw200 splits into 128 and 72, headers 0x7F and 0x47. Two
// equal pixels already make a run. The AlphaCounts pixels differ in the top byte alone, so all
// four bytes must be compared.
INSTANTIATE_TEST_SUITE_P(
    Rows, RleRowTest,
    testing::Values(
        RowCase{"RunRawRun", {A, A, A, B, E, F, F, F, F}, {{0x82, {A}}, {0x01, {B, E}}, {0x83, {F}}}},
        RowCase{"AllDifferent", {A, B, E}, {{0x02, {A, B, E}}}},
        RowCase{"OnePixel", {A}, {{0x00, {A}}}},
        RowCase{"PairFirst", {A, A, B}, {{0x81, {A}}, {0x00, {B}}}},
        RowCase{"PairLast", {A, B, B}, {{0x00, {A}}, {0x81, {B}}}},
        RowCase{"Run129", Repeat(A, 129), {{0xFF, {A}}, {0x80, {A}}}},
        RowCase{"Run130", Repeat(A, 130), {{0xFF, {A}}, {0x81, {A}}}},
        RowCase{"Raw200",
                k200Distinct,
                {{0x7F, std::vector<std::uint32_t>(k200Distinct.begin(), k200Distinct.begin() + 128)},
                 {0x47, std::vector<std::uint32_t>(k200Distinct.begin() + 128, k200Distinct.end())}}},
        RowCase{"Raw128ThenRun", Concat(Distinct(128), {A, A}),
                {{0x7F, Distinct(128)}, {0x81, {A}}}},
        RowCase{"AlphaCounts", {0x00102030, 0xFF102030}, {{0x01, {0x00102030, 0xFF102030}}}}),
    [](const testing::TestParamInfo<RowCase>& row) { return std::string(row.param.Name); });

// Run, two raw pixels, run: 5 + 9 + 5 = 19 bytes. 200 distinct pixels take 800 bytes and two
// headers.
TEST(RleEncodeRow32, WorkedExampleSizes) {
    EXPECT_EQ(EncodeRow({A, A, A, B, E, F, F, F, F}).size(), 19u);
    EXPECT_EQ(EncodeRow(Distinct(200)).size(), 802u);
}

TEST(RleEncodeRow32, NothingForNoPixels) {
    std::uint8_t out[8] = {};
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    EXPECT_EQ(qva::RleEncodeRow32(pixel, out, 0), 0u);
    EXPECT_EQ(qva::RleEncodeRow32(pixel, out, -5), 0u);
}

// Expands packets back into pixel bytes; fails the test on a malformed stream.
Bytes DecodePackets(const Bytes& packets) {
    Bytes pixels;
    std::size_t at = 0;
    while (at < packets.size()) {
        const std::uint8_t header = packets[at++];
        const bool run = (header & 0x80) != 0;
        const std::size_t count = (header & 0x7Fu) + 1;
        const std::size_t stored = run ? 4 : 4 * count;
        if (packets.size() - at < stored) {
            ADD_FAILURE() << "packet runs past the end";
            return pixels;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // A run rereads its one stored pixel count times; a raw packet moves on by four bytes.
            const auto pixel = packets.begin() + static_cast<std::ptrdiff_t>(at + (run ? 0 : 4 * i));
            pixels.insert(pixels.end(), pixel, pixel + 4);
        }
        at += stored;
    }
    return pixels;
}

TEST(RleEncodeRow32, RandomRowsRoundTripWithinFiveBytesPerPixel) {
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int count = 1 + static_cast<int>(random() % 700);
        const std::uint32_t alphabet = 1 + random() % 4;  // few values: long runs and short ones
        std::vector<std::uint32_t> row(count);
        for (auto& pixel : row) pixel = random() % alphabet;
        const Bytes encoded = EncodeRow(row);
        ASSERT_LE(encoded.size(), 5u * count);
        ASSERT_EQ(DecodePackets(encoded), PixelBytes(row)) << "trial " << trial;
    }
}

TEST(WriteTga, HeaderOfTwoByThreeImage) {
    const Bytes pixels = PixelBytes(Repeat(A, 6));
    qva::VectorSink sink;
    qva::WriteTga(sink, pixels.data(), 2, 3, "abcde", true);
    // 18 header bytes and five of id text; the first byte is the id's length.
    const Bytes header(sink.Bytes().begin(), sink.Bytes().begin() + 23);
    const Bytes expected = {0x05, 0x00, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x18, 0x00, 0x00, 0x00, 0x00,
                            0x02, 0x00, 0x03, 0x00, 0x20, 0x20, 'a',  'b',  'c',  'd',  'e'};
    EXPECT_EQ(header, expected);
}

TEST(WriteTga, RunLengthRowsNeverShareAPacket) {
    // Two rows of the same pixel: one run packet per row, not one for the whole image.
    const Bytes pixels = PixelBytes({A, A, A, A, B});
    // The fifth pixel, B, lies beyond the 2 x 2 image and must not reach the file.
    qva::VectorSink sink;
    qva::WriteTga(sink, pixels.data(), 2, 2, "", true);
    const Bytes data(sink.Bytes().begin() + 18, sink.Bytes().end());
    EXPECT_EQ(data, PacketBytes({{0x81, {A}}, {0x81, {A}}}));
}

TEST(WriteTga, UncompressedStoresRowsAsTheyAre) {
    const Bytes pixels = PixelBytes({A, B, E, F});
    qva::VectorSink sink;
    qva::WriteTga(sink, pixels.data(), 2, 2, "x", false);
    ASSERT_EQ(sink.Bytes().size(), 18u + 1 + 16);
    // Type 2 marks uncompressed data, where the run-length header has 0x0A.
    EXPECT_EQ(sink.Bytes()[2], 2);
    EXPECT_EQ(Bytes(sink.Bytes().begin() + 19, sink.Bytes().end()), pixels);
}

// The length field is one byte and the stored text is cut to match, or a reader would take id text
// for pixels. 300 leaves 300 - 256 = 44 characters, so pixel data starts at 18 + 44 = 62; 256
// leaves none. The final 5 bytes are the packet of the single pixel.
TEST(WriteTga, IdLengthIsModulo256) {
    std::string id300(300, ' ');
    for (std::size_t i = 0; i < id300.size(); ++i) id300[i] = static_cast<char>('a' + i % 26);
    const Bytes pixel = PixelBytes({A});
    qva::VectorSink sink300;
    qva::WriteTga(sink300, pixel.data(), 1, 1, id300, true);
    EXPECT_EQ(sink300.Bytes()[0], 44);
    EXPECT_EQ(std::string(sink300.Bytes().begin() + 18, sink300.Bytes().begin() + 62), id300.substr(0, 44));
    EXPECT_EQ(sink300.Bytes().size(), 18u + 44 + 5);

    qva::VectorSink sink256;
    qva::WriteTga(sink256, pixel.data(), 1, 1, std::string(256, 'q'), true);
    EXPECT_EQ(sink256.Bytes()[0], 0);
    EXPECT_EQ(sink256.Bytes().size(), 18u + 5);
}

TEST(WriteTga, ZeroWidthOrHeightWritesHeaderAndIdOnly) {
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{3, 0}}) {
        qva::VectorSink sink;
        // The pixel pointer may be null here because there is no row to read.
        qva::WriteTga(sink, nullptr, width, height, "id", true);
        EXPECT_EQ(sink.Bytes().size(), 20u) << width << "x" << height;
    }
}

// Width and height are 16-bit fields, so 65535 is the largest value that fits. A refused size must
// leave no partial output, neither bytes in the sink nor a file in the directory.
TEST(WriteTga, RefusesSizesTheHeaderCannotHold) {
    const Bytes pixel = PixelBytes({A});
    for (const auto& [width, height] : {std::pair{65536, 1}, std::pair{1, 65536}, std::pair{-1, 1}}) {
        qva::VectorSink sink;
        EXPECT_THROW(qva::WriteTga(sink, pixel.data(), width, height, "", true), qva::Error);
        EXPECT_TRUE(sink.Bytes().empty());
    }
    qvatest::TempDir dir;
    EXPECT_THROW(qva::SaveTgaToFile(dir.File("big.tga"), pixel.data(), 70000, 1, ""), qva::Error);
    EXPECT_TRUE(dir.Names().empty());
}

TEST(SaveTgaToFile, WritesRunLengthFile) {
    qvatest::TempDir dir;
    const Bytes pixels = PixelBytes({A, A});
    qva::SaveTgaToFile(dir.File("a.tga"), pixels.data(), 2, 1, "id");
    qva::VectorSink expected;
    // SaveTgaToFile has no compression argument; its file must equal the run-length form.
    qva::WriteTga(expected, pixels.data(), 2, 1, "id", true);
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.tga")), expected.Bytes());
}

}  // namespace
