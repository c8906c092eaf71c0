// What the encoders hold at most, measured against what callers hold of the memory budget for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "encode/frame_encode.h"
#include "encode/stored_frame.h"
#include "support/allocations.h"

namespace {

// Noise, which the run-length coders store least well; the block coders store every picture in
// the same bytes, and their search is quick on blocks of one colour, which `flatColour` gives.
std::vector<std::uint8_t> Noise(std::int32_t width, std::int32_t height, std::uint32_t seed, bool flatColour) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t at = 0; at < pixels.size(); ++at) {
        pixels[at] = flatColour && at % 4 != 3 ? static_cast<std::uint8_t>(seed * 40) : static_cast<std::uint8_t>(random());
    }
    return pixels;
}

// A frame of about a million pixels, square or in a narrow column of tiles, encoded anew and re-encoded in place of a base
// frame that differs (FrameToWrite then holds the stored values of both besides).
TEST(EncodeWorkingBytes, HoldsWhatTheEncodersTakeAtMostWithTheFrameTheyReturn) {
    struct Size {
        std::int32_t Width;
        std::int32_t Height;
    };
    for (const Size size : {Size{1024, 1024}, Size{32, 32767}}) {
        for (const std::uint8_t format : {2, 6, 17, 18, 24, 34, 98, 130, 136}) {
            const bool blocks = format == 34 || format == 98;
            const std::vector<std::uint8_t> pixels = Noise(size.Width, size.Height, 1, blocks);
            const std::vector<std::uint8_t> other = Noise(size.Width, size.Height, 2, blocks);
            const qva::TPictureView picture{size.Width, size.Height, pixels};
            SCOPED_TRACE(testing::Message() << "format " << int{format} << ", " << size.Width << " x " << size.Height);
            const std::int64_t budget = qva::EncodeWorkingBytes(format, size.Width, size.Height);
            std::size_t before = qvatest::LargeBytesInUse();
            qvatest::ResetLargePeak();
            qva::TStoredFrame base;
            {
                qva::TEncodedFrame encoded = qva::EncodeFrame(format, {size.Width, size.Height, other}, {0, 0}, {});
                EXPECT_LE(static_cast<std::int64_t>(qvatest::LargeBytesPeak() - before), budget);
                base = {encoded.Header, std::move(encoded.Payload)};
            }
            before = qvatest::LargeBytesInUse();
            qvatest::ResetLargePeak();
            const qva::TEncodedFrame written = qva::FrameToWrite(format, base, picture, {0, 0}, {});
            EXPECT_FALSE(written.Report.KeptStoredBytes);
            EXPECT_LE(static_cast<std::int64_t>(qvatest::LargeBytesPeak() - before), budget);
        }
    }
}

TEST(EncodeWorkingBytes, NothingForAFrameWithoutPixelsOrAFormatWithoutEncoder) {
    EXPECT_EQ(qva::EncodeWorkingBytes(130, 0, 5), 0);
    EXPECT_EQ(qva::EncodeWorkingBytes(130, 5, -1), 0);
    EXPECT_EQ(qva::EncodeWorkingBytes(7, 5, 5), 0);
}

}  // namespace
