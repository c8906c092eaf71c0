#include "encode/stored_values.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "decode/frame_payload.h"
#include "encode/quantise.h"

namespace qva {
namespace {

std::size_t PixelCount(const TQvaFrameHeader& header) {
    if (header.Width <= 0 || header.Height <= 0) return 0;
    return static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height);
}

// The RGB565 word one step off the colour key in one channel that lies nearest to the pixel.
std::uint16_t NearestBesideKey(const std::uint8_t* pixel, TColourRange range) {
    struct TChannel {
        unsigned Bits;
        unsigned Shift;
    };
    constexpr TChannel kChannels[3] = {{5, 0}, {6, 5}, {5, 11}};  // blue, green, red: the pixel's order
    auto channelOf = [&](std::uint16_t word, int ch) {
        return static_cast<int>((word >> kChannels[ch].Shift) & ((1u << kChannels[ch].Bits) - 1));
    };
    auto distance = [&](std::uint16_t word) {
        int sum = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const int difference =
                WidenChannel(static_cast<std::uint8_t>(channelOf(word, ch)), kChannels[ch].Bits, range) - pixel[ch];
            sum += difference * difference;
        }
        return sum;
    };
    std::uint16_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int ch = 0; ch < 3; ++ch) {
        for (int step : {-1, 1}) {
            const int moved = channelOf(kColorKeyRgb565, ch) + step;
            if (moved < 0 || moved >= (1 << kChannels[ch].Bits)) continue;
            const auto word = static_cast<std::uint16_t>(
                (kColorKeyRgb565 & ~(((1u << kChannels[ch].Bits) - 1) << kChannels[ch].Shift)) |
                (static_cast<unsigned>(moved) << kChannels[ch].Shift));
            if (distance(word) < bestDistance) {
                bestDistance = distance(word);
                best = word;
            }
        }
    }
    return best;
}

bool IsBlockCoded(const TFormatInfo& format) {
    const TPlane* colour = FindPlane(format, TPlaneRole::Colour);
    return colour != nullptr && colour->Coding == TPlaneCoding::Blocks4x4;
}

// Whether pixel (x, y) lies where a tile of a block-coded frame has no block.
bool OutsideBlocks(const TQvaFrameHeader& header, int x, int y) {
    auto uncovered = [](int position, int size) {
        const int tileStart = position / kTilePitch * kTilePitch;
        const int tileSize = std::min(kTilePitch, size - tileStart);
        return position - tileStart >= tileSize / kBlockSide * kBlockSide;
    };
    return uncovered(x, header.Width) || uncovered(y, header.Height);
}

bool FitsInt16(std::int64_t value) {
    return value >= std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max();
}

}  // namespace

void CheckFrameFits(const TPictureView& picture, TFrameCentre centre, std::string_view frameName) {
    const std::string name(frameName);
    if (picture.Width < 0 || picture.Height < 0 || !FitsInt16(picture.Width) || !FitsInt16(picture.Height)) {
        throw Error(name + " of " + std::to_string(picture.Width) + " x " + std::to_string(picture.Height) +
                    " pixels cannot be stored: a frame is at most 32767 x 32767");
    }
    if (!FitsInt16(centre.X) || !FitsInt16(centre.Y)) {
        throw Error(name + " at " + std::to_string(centre.X) + ", " + std::to_string(centre.Y) +
                    " from its reference point cannot be stored: a frame's centre lies within -32768..32767");
    }
    CheckPictureSize(name, picture.Width, picture.Height);
    const auto bytes = static_cast<std::uint64_t>(picture.Width) * static_cast<std::uint64_t>(picture.Height) * 4;
    if (picture.Pixels.size() != bytes) throw Error(name + ": the picture's pixels do not match its size");
}

std::unique_ptr<TReadStream> FrameStream(const TQvaFrameHeader& header, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes(TQvaFrameHeader::kSize + payload.size());
    const auto headerBytes = FrameHeaderBytes(header);
    std::copy(headerBytes.begin(), headerBytes.end(), bytes.begin());
    std::copy(payload.begin(), payload.end(), bytes.begin() + TQvaFrameHeader::kSize);
    return MakeMemoryStream(std::move(bytes));
}

std::uint16_t UsedWordBits(const TFormatInfo& format) {
    return format.Words == TColourWords::Argb4444 && format.Alpha == TAlphaSource::AlphaPlane ? 0x0FFF : 0xFFFF;
}

TStoredValues NarrowPicture(const TFormatInfo& format, const TPictureView& picture, const TEncodeStyle& style) {
    TStoredValues values;
    const std::size_t count = picture.Pixels.size() / 4;
    values.Words.resize(count);
    if (format.Alpha == TAlphaSource::AlphaPlane) values.Alpha.resize(count);
    const std::uint16_t usedBits = UsedWordBits(format);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = picture.Pixels.data() + 4 * i;
        if (format.Alpha == TAlphaSource::AlphaPlane) values.Alpha[i] = pixel[3];
        if (format.Words == TColourWords::Argb4444) {
            values.Words[i] = QuantiseToArgb4444(pixel, style.Range) & usedBits;
            continue;
        }
        std::uint16_t word = QuantiseToRgb565(pixel, style.Range);
        if (format.Alpha == TAlphaSource::ColourKey) {
            if (pixel[3] < 128) {
                word = kColorKeyRgb565;
            } else if (word == kColorKeyRgb565 && !style.KeyShownOpaque) {
                word = NearestBesideKey(pixel, style.Range);
                ++values.KeyPixelsMoved;
            }
        }
        values.Words[i] = word;
    }
    return values;
}

TStoredValues DecodeStoredValues(const TFormatInfo& format, const TQvaFrameHeader& header,
                                 std::span<const std::uint8_t> payload) {
    const std::size_t count = PixelCount(header);
    TStoredValues values;
    values.Words.assign(count, 0);
    if (format.Alpha == TAlphaSource::AlphaPlane) values.Alpha.assign(count, 0);
    if (count == 0) return values;
    const auto stream = FrameStream(header, payload);
    const std::uint16_t usedBits = UsedWordBits(format);
    const auto width = static_cast<std::size_t>(header.Width);
    try {
        DecodeFramePayload(*stream, format.Code, 0, header, [&](const TDecodedArea& area) {
            for (int r = 0; r < area.Height; ++r) {
                const std::size_t from = static_cast<std::size_t>(r) * area.RowLength;
                const std::size_t to = static_cast<std::size_t>(area.Top + r) * width + static_cast<std::size_t>(area.Left);
                for (int c = 0; c < area.Width; ++c) {
                    values.Words[to + static_cast<std::size_t>(c)] = area.Colours[from + static_cast<std::size_t>(c)] & usedBits;
                    if (!area.Alpha.empty()) values.Alpha[to + static_cast<std::size_t>(c)] = area.Alpha[from + static_cast<std::size_t>(c)];
                }
            }
        });
    } catch (const StreamReadError&) {
        // A payload that ends inside a tile header leaves the rest undecoded, as the renderers do.
    }
    return values;
}

TFrameReport MeasureFrame(const TFormatInfo& format, const TPictureView& picture, const TEncodeStyle& style,
                          const TStoredValues& stored, const TQvaFrameHeader& header,
                          std::span<const std::uint8_t> payload) {
    TFrameReport report;
    report.KeyPixelsMoved = stored.KeyPixelsMoved;
    const std::vector<std::uint8_t> decoded = DecodeFrame(format.Code, header, payload, style.Range);
    const bool keyed = format.Alpha == TAlphaSource::ColourKey;
    const bool blocks = IsBlockCoded(format);
    std::int64_t squares = 0;
    for (std::size_t i = 0; i < decoded.size() / 4; ++i) {
        const std::uint8_t* in = picture.Pixels.data() + 4 * i;
        const std::uint8_t* out = decoded.data() + 4 * i;
        if (in[3] == 0 && out[3] == 0) continue;
        if (keyed && stored.Words[i] == kColorKeyRgb565 && in[3] < 128) continue;
        int largest = 0;
        for (int ch = 0; ch < 4; ++ch) {
            const int difference = std::abs(in[ch] - out[ch]);
            largest = std::max(largest, difference);
            squares += difference * difference;
        }
        report.LargestChannelError = std::max(report.LargestChannelError, largest);
        const int x = static_cast<int>(i % static_cast<std::size_t>(header.Width));
        const int y = static_cast<int>(i / static_cast<std::size_t>(header.Width));
        if (blocks && largest != 0 && OutsideBlocks(header, x, y)) ++report.UnstorableEdgePixels;
    }
    if (squares != 0) {
        const double meanSquare = static_cast<double>(squares) / static_cast<double>(decoded.size());
        report.Psnr = 10.0 * std::log10(255.0 * 255.0 / meanSquare);
    }
    return report;
}

}  // namespace qva
