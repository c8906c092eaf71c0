// The frame encoders: pictures a format stores exactly come back exactly through the real
// renderer, for every format and both colour ranges; what a format cannot store is counted.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "archive/errors.h"
#include "archive/formats.h"
#include "encode/frame_encode.h"
#include "encode/quantise.h"
#include "support/case_names.h"

namespace {

using qva::TColourRange;
using Pixels = std::vector<std::uint8_t>;

struct TPicture {
    int Width = 0;
    int Height = 0;
    Pixels Bytes;
    qva::TPictureView View() const { return {Width, Height, Bytes}; }
};

std::uint8_t Level(std::mt19937& random, unsigned bits, TColourRange range) {
    return qva::WidenChannel(static_cast<std::uint8_t>(random() % (1u << bits)), bits, range);
}

// Whether a tile of a block-coded frame has a block at this column (or row) of a frame of `size`.
bool InBlock(int position, int size) {
    const int tileStart = position / 256 * 256;
    const int tileSize = std::min(256, size - tileStart);
    return position - tileStart < tileSize / 4 * 4;
}

// A picture whose every pixel the format stores exactly: channels on its grid, alpha as it keeps
// alpha, in runs of equal pixels and in noise. Block formats get flat 4 x 4 blocks.
TPicture StorablePicture(std::uint8_t format, int width, int height, TColourRange range, std::uint32_t seed) {
    const qva::TFormatInfo& info = *qva::FindFormat(format);
    std::mt19937 random(seed);
    const bool rgb565 = info.Words == qva::TColourWords::Rgb565;
    const bool blocks = info.Planes[0].Coding == qva::TPlaneCoding::Blocks4x4;
    TPicture picture{width, height, Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)};
    std::vector<std::array<std::uint8_t, 4>> blockColours(static_cast<std::size_t>((width / 4 + 1) * (height / 4 + 1)));
    for (auto& colour : blockColours) colour = {Level(random, 4, range), Level(random, 4, range), Level(random, 4, range), 0};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = picture.Bytes.data() + 4 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
            const bool run = (x / 7 + y) % 3 != 0;
            if (blocks) {
                const auto& colour = blockColours[static_cast<std::size_t>((y / 4) * (width / 4 + 1) + x / 4)];
                std::copy_n(colour.data(), 3, pixel);
                if (!InBlock(x, width) || !InBlock(y, height)) std::fill_n(pixel, 3, 0);
                pixel[3] = qva::WidenChannel(15, 4, range);
            } else if (run && x > 0) {
                std::copy_n(pixel - 4, 4, pixel);
                continue;
            } else {
                pixel[0] = Level(random, rgb565 ? 5 : 4, range);
                pixel[1] = Level(random, rgb565 ? 6 : 4, range);
                pixel[2] = Level(random, rgb565 ? 5 : 4, range);
                pixel[3] = 255;
            }
            switch (info.Alpha) {
                case qva::TAlphaSource::ColourWord:
                    if (!blocks) pixel[3] = Level(random, 4, range);
                    break;
                case qva::TAlphaSource::AlphaPlane:
                    // Format 98 keeps one alpha value for each two pixels of a row.
                    pixel[3] = blocks ? static_cast<std::uint8_t>(x / 2 * 37 + y * 11) : static_cast<std::uint8_t>(random());
                    break;
                default: break;
            }
            // Format 34's pixels without a block decode as transparent black.
            if (blocks && info.Alpha == qva::TAlphaSource::ColourWord && !(InBlock(x, width) && InBlock(y, height)))
                pixel[3] = 0;
        }
    }
    return picture;
}

struct TLosslessCase {
    const char* Name;
    std::uint8_t Format;
    int Width;
    int Height;
};

class FrameEncodeLosslessTest : public testing::TestWithParam<TLosslessCase> {};

TEST_P(FrameEncodeLosslessTest, StorablePicturesComeBackExactlyInBothRanges) {
    const TLosslessCase& param = GetParam();
    for (TColourRange range : {TColourRange::Full, TColourRange::Stored}) {
        SCOPED_TRACE(range == TColourRange::Full ? "full range" : "stored range");
        const TPicture picture = StorablePicture(param.Format, param.Width, param.Height, range, 7);
        const qva::TEncodedFrame frame =
            qva::EncodeFrame(param.Format, picture.View(), {-12, 300}, {.Range = range});
        EXPECT_EQ(frame.Header.Width, param.Width);
        EXPECT_EQ(frame.Header.Height, param.Height);
        EXPECT_EQ(frame.Header.CenterX, -12);
        EXPECT_EQ(frame.Header.CenterY, 300);
        EXPECT_EQ(qva::DecodeFrame(param.Format, frame.Header, frame.Payload, range), picture.Bytes);
        EXPECT_EQ(frame.Report.LargestChannelError, 0);
        EXPECT_TRUE(std::isinf(frame.Report.Psnr));
        EXPECT_EQ(frame.Report.AlphaPixelsChanged, 0);
        EXPECT_EQ(frame.Report.UnstorableEdgePixels, 0);
    }
}

constexpr TLosslessCase kLosslessCases[] = {
    {"Tiled4444", qva::fmtTiled4444, 300, 5},          {"Tiled4444Small", qva::fmtTiled4444, 3, 2},
    {"TiledRle4444", qva::fmtTiledRle4444, 270, 260},  {"TiledRle4444Alt", qva::fmtTiledRle4444Alt, 7, 9},
    {"Rle565Alpha", qva::fmtRle565Alpha, 301, 3},      {"Rle565Key", qva::fmtRle565Key, 40, 33},
    {"Raw565Alpha", qva::fmtRaw565Alpha, 5, 4},        {"Raw565Key", qva::fmtRaw565Key, 6, 1},
    {"TiledBlock", qva::fmtTiledBlock, 264, 12},       {"TiledBlockEdges", qva::fmtTiledBlock, 9, 6},
    {"TiledBlockAlpha", qva::fmtTiledBlockAlpha, 16, 260}, {"TiledBlockAlphaEdges", qva::fmtTiledBlockAlpha, 10, 7},
    {"Empty", qva::fmtRle565Alpha, 0, 0},              {"EmptyTiled", qva::fmtTiledBlockAlpha, 0, 4},
};
INSTANTIATE_TEST_SUITE_P(Formats, FrameEncodeLosslessTest, testing::ValuesIn(kLosslessCases), qvatest::CaseName{});

// Any picture, off every grid, decodes as the rounding says: each channel narrowed to the nearest
// stored value and widened back; alpha kept by the formats with an alpha plane, the colour key
// where alpha is below 128 and every other pixel opaque in the keyed ones.
Pixels AsRounded(std::uint8_t format, const Pixels& picture, TColourRange range) {
    const qva::TFormatInfo& info = *qva::FindFormat(format);
    const bool rgb565 = info.Words == qva::TColourWords::Rgb565;
    const unsigned bits[4] = {rgb565 ? 5u : 4u, rgb565 ? 6u : 4u, rgb565 ? 5u : 4u, 4u};
    Pixels rounded(picture.size());
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        for (std::size_t ch = 0; ch < 4; ++ch)
            rounded[i + ch] = qva::WidenChannel(qva::QuantiseChannel(picture[i + ch], bits[ch], range), bits[ch], range);
        if (info.Alpha == qva::TAlphaSource::AlphaPlane) rounded[i + 3] = picture[i + 3];
        if (info.Alpha != qva::TAlphaSource::ColourKey) continue;
        rounded[i + 3] = 255;
        if (picture[i + 3] >= 128) continue;
        const Pixels key = range == TColourRange::Full ? Pixels{0, 0, 0, 0} : Pixels{0, 224, 248, 255};
        std::copy(key.begin(), key.end(), rounded.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return rounded;
}

TEST(FrameEncodeTest, AnyPictureDecodesAsTheRoundingSaysInTheLosslessFormats) {
    std::mt19937 random(130);
    for (std::uint8_t format : {qva::fmtTiled4444, qva::fmtTiledRle4444, qva::fmtRle565Alpha, qva::fmtRle565Key,
                                qva::fmtRaw565Alpha, qva::fmtRaw565Key}) {
        for (TColourRange range : {TColourRange::Full, TColourRange::Stored}) {
            TPicture picture{260 + static_cast<int>(random() % 40), 1 + static_cast<int>(random() % 5), {}};
            picture.Bytes.resize(static_cast<std::size_t>(picture.Width * picture.Height) * 4);
            for (std::uint8_t& byte : picture.Bytes) byte = static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random());
            // Keep clear of the key's own colour, which the full range moves off it.
            for (std::size_t i = 0; i < picture.Bytes.size(); i += 4) picture.Bytes[i] |= 0x40;
            const qva::TEncodedFrame frame = qva::EncodeFrame(format, picture.View(), {}, {.Range = range});
            EXPECT_EQ(qva::DecodeFrame(format, frame.Header, frame.Payload, range), AsRounded(format, picture.Bytes, range))
                << "format " << int(format) << (range == TColourRange::Full ? " full" : " stored");
            EXPECT_GT(frame.Report.LargestChannelError, 0);
        }
    }
}

TEST(FrameEncodeTest, TiledFramesSitOnTheGridAndWholeFramesHaveTheirPlanes) {
    const TPicture tiled = StorablePicture(qva::fmtTiled4444, 300, 2, TColourRange::Full, 1);
    const qva::TEncodedFrame frame = qva::EncodeFrame(qva::fmtTiled4444, tiled.View(), {}, {});
    EXPECT_EQ(frame.Header.BlocksX, 2);
    EXPECT_EQ(frame.Header.BlocksY, 1);
    EXPECT_EQ(frame.Payload.size(), (2u + 1024) + (2u + 176));  // tiles of 256 x 2 and 44 x 2
    EXPECT_EQ(frame.Payload[0], 255);
    EXPECT_EQ(frame.Payload[1026], 43);

    const TPicture raw = StorablePicture(qva::fmtRaw565Alpha, 10, 10, TColourRange::Full, 2);
    EXPECT_EQ(qva::EncodeFrame(qva::fmtRaw565Alpha, raw.View(), {}, {}).Payload.size(), 400u);
    EXPECT_EQ(qva::EncodeFrame(qva::fmtRaw565Key, raw.View(), {}, {}).Payload.size(), 200u);
}

TEST(FrameEncodeTest, TheThirdPlaneOfFormat130IsKeptOnlyAtItsSize) {
    const TPicture picture = StorablePicture(qva::fmtRaw565Alpha, 3, 2, TColourRange::Full, 3);
    const Pixels plane = {1, 2, 3, 4, 5, 6};
    const qva::TEncodedFrame kept = qva::EncodeFrame(qva::fmtRaw565Alpha, picture.View(), {}, {}, plane);
    EXPECT_EQ(Pixels(kept.Payload.end() - 6, kept.Payload.end()), plane);
    const qva::TEncodedFrame zeros = qva::EncodeFrame(qva::fmtRaw565Alpha, picture.View(), {}, {}, Pixels{1, 2});
    EXPECT_EQ(Pixels(zeros.Payload.end() - 6, zeros.Payload.end()), Pixels(6, 0));
}

// 1 x 4 pixels: transparent, opaque in the key's colour, half transparent, and a colour.
TPicture KeyPicture(TColourRange range) {
    const std::uint8_t keyRed = qva::WidenChannel(31, 5, range);
    const std::uint8_t keyGreen = qva::WidenChannel(56, 6, range);
    return {4, 1, {9, 9, 9, 0, 0, keyGreen, keyRed, 255, 0, keyGreen, keyRed, 127, 8, 8, 8, 200}};
}

TEST(FrameEncodeTest, ColourKeyFormatsTurnTransparentPixelsIntoTheKey) {
    for (std::uint8_t format : {qva::fmtRle565Key, qva::fmtRaw565Key}) {
        // The stored colours show the key opaque: a pixel of its colour is the key again.
        const TPicture stored = KeyPicture(TColourRange::Stored);
        const qva::TEncodedFrame shown =
            qva::EncodeFrame(format, stored.View(), {}, {.Range = TColourRange::Stored, .KeyShownOpaque = true});
        const Pixels opaqueKey = {0, 224, 248, 255};
        const Pixels decoded = qva::DecodeFrame(format, shown.Header, shown.Payload, TColourRange::Stored);
        for (std::size_t pixel = 0; pixel < 3; ++pixel)
            EXPECT_EQ(Pixels(decoded.begin() + 4 * pixel, decoded.begin() + 4 * pixel + 4), opaqueKey) << pixel;
        EXPECT_EQ(shown.Report.KeyPixelsMoved, 0);
        EXPECT_EQ(shown.Report.LargestChannelError, 55);  // only the last pixel's alpha: 200 became 255

        // The full range shows the key transparent: an opaque pixel of its colour was painted so,
        // and moves one step of green off the key, the nearest other value.
        const TPicture full = KeyPicture(TColourRange::Full);
        const qva::TEncodedFrame hidden = qva::EncodeFrame(format, full.View(), {}, {});
        const Pixels moved = qva::DecodeFrame(format, hidden.Header, hidden.Payload, TColourRange::Full);
        EXPECT_EQ(hidden.Report.KeyPixelsMoved, 1);
        EXPECT_EQ(Pixels(moved.begin(), moved.begin() + 4), Pixels(4, 0));
        EXPECT_EQ(Pixels(moved.begin() + 8, moved.begin() + 12), Pixels(4, 0));  // below 128: the key
        EXPECT_EQ(moved[4], 0);
        EXPECT_EQ(moved[6], 255);
        EXPECT_LE(std::abs(moved[5] - 227), 5);
        EXPECT_EQ(moved[7], 255);
    }
}

TEST(FrameEncodeTest, Format98PairsItsAlphaAndCountsWhatChanged) {
    TPicture picture{4, 4, Pixels(64, 0)};
    for (std::size_t i = 0; i < 16; ++i) {
        picture.Bytes[4 * i + 2] = 0xFF;
        picture.Bytes[4 * i + 3] = i == 0 ? 10 : (i == 1 ? 20 : 255);
    }
    const qva::TEncodedFrame frame = qva::EncodeFrame(qva::fmtTiledBlockAlpha, picture.View(), {}, {});
    EXPECT_EQ(frame.Report.AlphaPixelsChanged, 2);
    const Pixels decoded = qva::DecodeFrame(qva::fmtTiledBlockAlpha, frame.Header, frame.Payload, TColourRange::Full);
    EXPECT_EQ(decoded[3], 15);
    EXPECT_EQ(decoded[7], 15);
    EXPECT_EQ(frame.Report.LargestChannelError, 5);
}

TEST(FrameEncodeTest, BlockFormatsReportWhatTheirEdgesAndTheirBlocksLose) {
    // 6 x 5 of one grey except one red pixel inside the block: the 14 edge pixels outside the one
    // block cannot be stored, and the block's five colours cannot all be.
    TPicture picture{6, 5, Pixels(6 * 5 * 4, 0x80)};
    for (std::size_t i = 0; i < 30; ++i) picture.Bytes[4 * i + 3] = 255;
    picture.Bytes[4 * 7 + 0] = 0;
    picture.Bytes[4 * 7 + 1] = 0;
    picture.Bytes[4 * 7 + 2] = 255;
    const qva::TEncodedFrame frame = qva::EncodeFrame(qva::fmtTiledBlock, picture.View(), {}, {});
    EXPECT_EQ(frame.Report.UnstorableEdgePixels, 14);
    EXPECT_EQ(frame.Report.LargestChannelError, 255);  // the edges decode as transparent black
    EXPECT_GT(frame.Report.Psnr, 0);
    EXPECT_LT(frame.Report.Psnr, 20);
}

TEST(FrameEncodeTest, RefusesWhatAFrameCannotHold) {
    const Pixels pixel(4, 0);
    const Pixels none;
    auto message = [](auto encode) {
        try {
            encode();
        } catch (const qva::Error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([&] { qva::EncodeFrame(qva::fmtRaw565Key, {1, 1, pixel}, {40000, 0}, {}, {}, "Frame 2 of image 5"); }),
              "Frame 2 of image 5 at 40000, 0 from its reference point cannot be stored: a frame's centre lies within "
              "-32768..32767");
    EXPECT_EQ(message([&] { qva::EncodeFrame(qva::fmtRaw565Key, {40000, 0, none}, {}, {}); }),
              "A frame of 40000 x 0 pixels cannot be stored: a frame is at most 32767 x 32767");
    EXPECT_EQ(message([&] { qva::EncodeFrame(qva::fmtChunk, {1, 1, pixel}, {}, {}); }),
              "A frame cannot be encoded in format 0x28: only the drawn formats can");
    EXPECT_EQ(message([&] { qva::EncodeFrame(0x77, {1, 1, pixel}, {}, {}); }),
              "A frame cannot be encoded in format 0x77: only the drawn formats can");
    EXPECT_EQ(message([&] { qva::EncodeFrame(qva::fmtRaw565Key, {2, 1, pixel}, {}, {}); }),
              "A frame: the picture's pixels do not match its size");
    EXPECT_THROW(qva::EncodeFrame(qva::fmtRaw565Key, {20000, 20000, none}, {}, {}), qva::PictureTooLargeError);
}

}  // namespace
