#include "imagefile/animation.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "archive/errors.h"
#include "imagefile/apng_frame_data.h"
#include "imagefile/png_chunks.h"
#include "support/pillow.h"
#include "support/png_chunks.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qva::TAnimationFormat;

constexpr int kWidth = 5;
constexpr int kHeight = 3;

// 0xAARRGGBB of pixel (x, y) of frame f: full white, partial alpha, transparency and a colour
// that moves with the frame.
std::uint32_t Pixel(int f, int x, int y) {
    if (x == f && y == 1) return 0xFFFF0000 | static_cast<std::uint32_t>(40 * f);  // the moving red
    if (y == 0) return 0xFFFFFFFF;
    if (y == 2 && x < 2) return x == 0 ? 0x80204060u : 0x7F102030u;  // half on, half off for GIF
    if (y == 2) return 0x00000000;
    return 0xFF00FF00;
}

Bytes Frame(int f) {
    Bytes bgra;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = Pixel(f, x, y);
            bgra.insert(bgra.end(), {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
                                     static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 24)});
        }
    }
    return bgra;
}

// 0xRRGGBBAA, as Pillow's pixels are compared.
std::uint32_t Rgba(std::uint32_t argb) { return argb << 8 | argb >> 24; }

void WriteAnimation(TAnimationFormat format, const std::string& path, const std::vector<int>& durations) {
    qva::AtomicFileSink file(path);
    auto writer = qva::NewAnimationWriter(format, file, kWidth, kHeight, durations.size());
    for (std::size_t f = 0; f < durations.size(); ++f) writer->AddFrame(Frame(static_cast<int>(f)).data(), durations[f]);
    writer->Finish();
    file.Commit();
}

class AnimationTest : public testing::Test {
protected:
    void SetUp() override {
        if (!qvatest::PillowAvailable()) GTEST_SKIP() << "Pillow not installed";
    }
    qvatest::TempDir Dir;
};

TEST_F(AnimationTest, WebpKeepsEveryPixelAndAlpha) {
    WriteAnimation(TAnimationFormat::Webp, Dir.File("a.webp"), {100, 100, 250});
    const qvatest::PillowPicture seen = qvatest::ReadWithPillow(Dir.File("a.webp"));
    EXPECT_EQ(seen.Format, "WEBP");
    EXPECT_EQ(seen.Width, kWidth);
    EXPECT_EQ(seen.Height, kHeight);
    EXPECT_EQ(seen.Loop, 0);
    ASSERT_EQ(seen.Frames.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(seen.Frames[static_cast<std::size_t>(f)].Duration, f == 2 ? 250 : 100);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t expected = Rgba(Pixel(f, x, y));
                const std::uint32_t got = seen.At(static_cast<std::size_t>(f), x, y);
                // Under alpha 0 the colour means nothing and the encoder may change it.
                if ((expected & 0xFF) == 0) {
                    EXPECT_EQ(got & 0xFF, 0u) << f << " " << x << "," << y;
                } else {
                    EXPECT_EQ(got, expected) << f << " " << x << "," << y;
                }
            }
        }
    }
}

// The frame chunks of a WebP file: offset, size, and the flags byte (bit 1: not blended, bit 0:
// disposed to the background).
struct WebpFrame {
    int X, Y, Width, Height, Duration, Flags;
};

std::vector<WebpFrame> WebpFrames(const Bytes& file) {
    const auto u24 = [&](std::size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16; };
    std::vector<WebpFrame> frames;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size = static_cast<std::size_t>(u24(at + 4)) | std::size_t{file[at + 7]} << 24;
        if (std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) == "ANMF") {
            const std::size_t d = at + 8;
            frames.push_back({2 * u24(d), 2 * u24(d + 3), u24(d + 6) + 1, u24(d + 9) + 1, u24(d + 12), file[d + 15]});
        }
        at += 8 + size + (size & 1);
    }
    return frames;
}

TEST_F(AnimationTest, WebpFramesStandAloneOnAClearCanvas) {
    // A wide opaque frame, then one pixel, then the same pixel again: a reader that draws every frame
    // over the last (ignoring the blending flag) must still see only the pixel in the second.
    std::vector<Bytes> frames(3, Bytes(4 * kWidth * kHeight, 0));
    std::fill(frames[0].begin(), frames[0].end(), 0xFF);
    const std::size_t pixel = 4 * (1 * kWidth + 3);
    for (std::size_t i = 0; i < 4; ++i) frames[1][pixel + i] = frames[2][pixel + i] = 0xC0;
    qva::VectorSink sink;
    auto writer = qva::NewAnimationWriter(TAnimationFormat::Webp, sink, kWidth, kHeight, frames.size());
    for (const Bytes& frame : frames) writer->AddFrame(frame.data(), 100);
    writer->Finish();

    const std::vector<WebpFrame> seen = WebpFrames(sink.Bytes());
    ASSERT_EQ(seen.size(), 2u);  // the alike last two are one frame shown twice as long
    for (const WebpFrame& frame : seen) EXPECT_EQ(frame.Flags & 3, 3) << frame.X << "," << frame.Y;
    EXPECT_EQ(seen[0].Width * seen[0].Height, kWidth * kHeight);
    EXPECT_EQ(seen[0].Duration, 100);
    // The pixel at (3, 1) in a frame whose corner is moved to even coordinates.
    EXPECT_EQ(seen[1].X, 2);
    EXPECT_EQ(seen[1].Y, 0);
    EXPECT_EQ(seen[1].Width, 2);
    EXPECT_EQ(seen[1].Height, 2);
    EXPECT_EQ(seen[1].Duration, 200);
}

TEST_F(AnimationTest, GifKeepsFewColoursExactlyAndCutsAlphaAtHalf) {
    // 33 ms a frame is 3.3 hundredths: the delays carry their rounding, 3, 4, 3.
    WriteAnimation(TAnimationFormat::Gif, Dir.File("a.gif"), {33, 33, 33});
    const qvatest::PillowPicture seen = qvatest::ReadWithPillow(Dir.File("a.gif"));
    EXPECT_EQ(seen.Format, "GIF");
    EXPECT_EQ(seen.Width, kWidth);
    EXPECT_EQ(seen.Height, kHeight);
    EXPECT_EQ(seen.Loop, 0);
    ASSERT_EQ(seen.Frames.size(), 3u);
    const int delays[] = {30, 40, 30};
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(seen.Frames[static_cast<std::size_t>(f)].Duration, delays[f]);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t stored = Rgba(Pixel(f, x, y));
                const std::uint32_t got = seen.At(static_cast<std::size_t>(f), x, y);
                if ((stored & 0xFF) >= 128) {
                    EXPECT_EQ(got, stored | 0xFF) << f << " " << x << "," << y;
                } else {
                    EXPECT_EQ(got & 0xFF, 0u) << f << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(AnimationTest, ApngKeepsEveryPixelAndAlphaExactly) {
    WriteAnimation(TAnimationFormat::Apng, Dir.File("a.png"), {100, 33, 250});
    const qvatest::PillowPicture seen = qvatest::ReadWithPillow(Dir.File("a.png"));
    EXPECT_EQ(seen.Format, "PNG");
    EXPECT_EQ(seen.Width, kWidth);
    EXPECT_EQ(seen.Height, kHeight);
    EXPECT_EQ(seen.Loop, 0);
    ASSERT_EQ(seen.Frames.size(), 3u);
    const int durations[] = {100, 33, 250};
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(seen.Frames[static_cast<std::size_t>(f)].Duration, durations[f]);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                EXPECT_EQ(seen.At(static_cast<std::size_t>(f), x, y), Rgba(Pixel(f, x, y))) << f << " " << x << "," << y;
    }
}

TEST(AnimationWriter, ApngChunksAreInOrderWithTheirSequenceAndCrc) {
    qva::VectorSink sink;
    auto writer = qva::NewAnimationWriter(TAnimationFormat::Apng, sink, kWidth, kHeight, 2);
    writer->AddFrame(Frame(0).data(), 40);
    writer->AddFrame(Frame(1).data(), 70000);  // longer than a 16-bit count of milliseconds
    EXPECT_THROW(writer->AddFrame(Frame(2).data(), 40), qva::Error);  // one more than announced
    writer->Finish();
    std::vector<std::string> types;
    std::vector<std::uint32_t> sequence;
    for (const qvatest::PngChunk& chunk : qvatest::PngChunks(sink.Bytes())) {
        EXPECT_TRUE(chunk.CrcRight) << chunk.Type;
        if (types.empty() || types.back() != chunk.Type) types.push_back(chunk.Type);
        if (chunk.Type == "fcTL" || chunk.Type == "fdAT") sequence.push_back(qvatest::LoadU32BigEndian(chunk.Data.data()));
        if (chunk.Type == "acTL") {
            EXPECT_EQ(chunk.Data, (Bytes{0, 0, 0, 2, 0, 0, 0, 0}));  // two frames, for ever
        }
        if (chunk.Type == "fcTL") {
            ASSERT_EQ(chunk.Data.size(), 26u);
            EXPECT_EQ(Bytes(chunk.Data.begin() + 4, chunk.Data.begin() + 20),
                      (Bytes{0, 0, 0, kWidth, 0, 0, 0, kHeight, 0, 0, 0, 0, 0, 0, 0, 0}));
            // 40 ms, then the longest a 16-bit count of milliseconds holds.
            EXPECT_EQ(Bytes(chunk.Data.begin() + 20, chunk.Data.begin() + 24),
                      sequence.size() == 1 ? (Bytes{0, 40, 0x03, 0xE8}) : (Bytes{0xFF, 0xFF, 0x03, 0xE8}));
            EXPECT_EQ(chunk.Data[24], 1) << "disposed to the background";
            EXPECT_EQ(chunk.Data[25], 0) << "not blended";
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "fcTL", "IDAT", "fcTL", "fdAT", "IEND"}));
    for (std::size_t i = 0; i < sequence.size(); ++i) EXPECT_EQ(sequence[i], i);
    // A frame shorter than it is announced: no file.
    qva::VectorSink shortSink;
    auto shortWriter = qva::NewAnimationWriter(TAnimationFormat::Apng, shortSink, kWidth, kHeight, 2);
    shortWriter->AddFrame(Frame(0).data(), 40);
    EXPECT_THROW(shortWriter->Finish(), qva::Error);
}

// A frame's data of any size goes into fdAT chunks that each hold their sequence number and at
// most the chunk limit in all: here a small limit stands for PNG's 2^31 - 1 bytes.
TEST(AnimationWriter, ApngFrameDataIsCutIntoChunksThatFitWithTheirSequenceNumber) {
    struct Case {
        std::size_t Size;
        std::vector<std::size_t> ChunkSizes;  // with the sequence number
    };
    for (const Case& c : {Case{12, {9, 9, 6}}, Case{10, {9, 9}}, Case{5, {9}}, Case{1, {5}}}) {
        Bytes data(c.Size);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
        qva::VectorSink sink;
        qva::TPngChunkWriter chunks(sink);
        std::uint32_t sequence = 7;
        qva::PutFrameDataChunks(chunks, sequence, data.data(), data.size(), 5);
        std::vector<std::size_t> sizes;
        Bytes joined;
        std::uint32_t expected = 7;
        for (const qvatest::PngChunk& chunk : qvatest::PngChunks(sink.Bytes())) {
            EXPECT_EQ(chunk.Type, "fdAT");
            EXPECT_TRUE(chunk.CrcRight);
            sizes.push_back(chunk.Data.size());
            ASSERT_GE(chunk.Data.size(), 4u);
            EXPECT_EQ(qvatest::LoadU32BigEndian(chunk.Data.data()), expected++);
            joined.insert(joined.end(), chunk.Data.begin() + 4, chunk.Data.end());
        }
        EXPECT_EQ(sizes, c.ChunkSizes) << c.Size;
        EXPECT_EQ(joined, data) << c.Size;
        EXPECT_EQ(sequence, expected) << c.Size;
    }
}

TEST(AnimationWriter, RefusesPicturesTheFormatCannotHoldBeforeWriting) {
    struct Case {
        TAnimationFormat Format;
        int Width;
        int Height;
    };
    for (const Case c : {Case{TAnimationFormat::Webp, 16384, 1}, Case{TAnimationFormat::Webp, 1, 16384},
                         Case{TAnimationFormat::Webp, 0, 5}, Case{TAnimationFormat::Gif, 65536, 1},
                         Case{TAnimationFormat::Gif, 3, 0}, Case{TAnimationFormat::Apng, 0, 1},
                         Case{TAnimationFormat::Apng, 2, -1}}) {
        qva::VectorSink sink;
        EXPECT_THROW(qva::NewAnimationWriter(c.Format, sink, c.Width, c.Height, 1), qva::Error) << c.Width << "x" << c.Height;
        EXPECT_TRUE(sink.Bytes().empty());
    }
}

class FailingSink : public qva::OutputSink {
public:
    void Write(const void*, std::size_t) override { throw qva::StreamWriteError(); }
};

TEST(AnimationWriter, SinkErrorReachesTheCaller) {
    for (const TAnimationFormat format : {TAnimationFormat::Webp, TAnimationFormat::Gif, TAnimationFormat::Apng}) {
        FailingSink sink;
        EXPECT_THROW(
            {
                auto writer = qva::NewAnimationWriter(format, sink, kWidth, kHeight, 1);
                writer->AddFrame(Frame(0).data(), 100);
                writer->Finish();
            },
            qva::StreamWriteError)
            << qva::AnimationExtension(format);
    }
}

}  // namespace
