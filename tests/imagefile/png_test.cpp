#include "imagefile/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "archive/errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads a PNG back with libpng's own reader as bytes B, G, R, A.
Bytes DecodeBgra(const Bytes& file, std::uint32_t& width, std::uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_BGRA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return pixels;
}

class FailingSink : public qva::OutputSink {
public:
    void Write(const void*, std::size_t) override { throw qva::StreamWriteError(); }
};

TEST(WritePng, HoldsTheSamePixels) {
    const Bytes pixels = {0x10, 0x20, 0x30, 0x00,  0xF0, 0xF0, 0xF0, 0xF0,  0x00, 0x00, 0xFF, 0x80,
                          0xC0, 0x40, 0xF0, 0x80,  0x01, 0x02, 0x03, 0xFF,  0xFF, 0x00, 0x00, 0x7F};
    qva::VectorSink sink;
    qva::WritePng(sink, pixels.data(), 3, 2);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    EXPECT_EQ(DecodeBgra(sink.Bytes(), width, height), pixels);
    EXPECT_EQ(width, 3u);
    EXPECT_EQ(height, 2u);
}

TEST(WritePng, EmptyPictureWritesNothing) {
    qva::VectorSink sink;
    qva::WritePng(sink, nullptr, 0, 5);
    qva::WritePng(sink, nullptr, 5, 0);
    EXPECT_TRUE(sink.Bytes().empty());
}

TEST(WritePng, SinkErrorReachesTheCaller) {
    const Bytes pixels(4 * 16 * 16, 0x5A);
    FailingSink sink;
    EXPECT_THROW(qva::WritePng(sink, pixels.data(), 16, 16), qva::StreamWriteError);
}

}  // namespace
