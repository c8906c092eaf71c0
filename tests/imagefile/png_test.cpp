/*
 * Checks that PNG files hold exactly the pixels they were given, by writing them to a memory sink
 * and decoding them again. The compressed bytes themselves are not compared, so the compression
 * may change as long as the picture survives. Empty pictures and a sink that fails are covered as
 * well.
 */
#include "imagefile/png.h"

#include <gtest/gtest.h>

#include <vector>

#include "archive/errors.h"
#include "support/image_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class FailingSink : public qva::OutputSink {
public:
    void Write(const void*, std::size_t) override { throw qva::StreamWriteError(); }
};

TEST(WritePng, HoldsTheSamePixels) {
    // The first pixel has alpha 0 but a colour, which must come back unchanged: colours are
    // neither cleared nor multiplied by alpha.
    const Bytes pixels = {0x10, 0x20, 0x30, 0x00,  0xF0, 0xF0, 0xF0, 0xF0,  0x00, 0x00, 0xFF, 0x80,
                          0xC0, 0x40, 0xF0, 0x80,  0x01, 0x02, 0x03, 0xFF,  0xFF, 0x00, 0x00, 0x7F};
    qva::VectorSink sink;
    qva::WritePng(sink, pixels.data(), 3, 2);
    int width = 0;
    int height = 0;
    EXPECT_EQ(qvatest::DecodePngBgra(sink.Bytes(), width, height), pixels);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
}

// Every compression setting, on a picture at the fast setting's size limit and on one past it,
// which that setting compresses differently.
TEST(WritePng, EveryCompressionHoldsTheSamePixels) {
    for (const int side : {256, 257}) {
        Bytes pixels(4 * static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
        // The channels of pixel 5 are 5, 10, 15 and 20. The cast wraps larger products, such as 96
        // * 4 = 384 to 128.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / 4 % 97 * (i % 4 + 1));
        for (const auto compression :
             {qva::TPngCompression::Fast, qva::TPngCompression::Default, qva::TPngCompression::Small}) {
            qva::VectorSink sink;
            qva::WritePng(sink, pixels.data(), side, side, compression);
            int width = 0;
            int height = 0;
            EXPECT_EQ(qvatest::DecodePngBgra(sink.Bytes(), width, height), pixels) << side;
            EXPECT_EQ(width, side);
        }
    }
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
