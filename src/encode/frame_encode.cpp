#include "encode/frame_encode.h"

#include <algorithm>
#include <limits>
#include <string>

#include "archive/byte_order.h"
#include "archive/errors.h"
#include "archive/formats.h"
#include "archive/picture_budget.h"
#include "archive/stream.h"
#include "decode/render.h"
#include "encode/block_encode.h"
#include "encode/rle_encode.h"
#include "encode/stored_values.h"

namespace qva {
namespace {

using TBytes = std::vector<std::uint8_t>;

// The values of one area (a tile or the whole frame) that its planes are made from.
struct TArea {
    int Width = 0;
    int Height = 0;
    std::span<const std::uint16_t> Words;
    std::span<const std::uint8_t> Alpha;
    const std::uint8_t* Pixels = nullptr;  // the area's top-left pixel of the picture
    std::size_t RowPixels = 0;
    std::span<const std::uint8_t> UnusedPlane;
};

template <typename T>
std::vector<T> CutOut(const std::vector<T>& values, std::size_t rowLength, int left, int top, int width, int height) {
    std::vector<T> area;
    if (values.empty()) return area;
    area.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = top; y < top + height; ++y) {
        const auto row = values.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * rowLength + static_cast<std::size_t>(left));
        area.insert(area.end(), row, row + width);
    }
    return area;
}

void PutWords(TBytes& out, std::span<const std::uint16_t> words) {
    const std::size_t at = out.size();
    out.resize(at + 2 * words.size());
    for (std::size_t i = 0; i < words.size(); ++i) PutU16(out.data() + at + 2 * i, words[i]);
}

void PutBytes(TBytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A plane behind its length word, which the walk reads as signed 32-bit.
void PutChunk(TBytes& out, const TBytes& chunk, std::string_view frameName) {
    if (chunk.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw Error(std::string(frameName) + " needs a plane of " + std::to_string(chunk.size()) +
                    " bytes, more than a length word can say");
    }
    out.resize(out.size() + kLengthWordSize);
    PutU32(out.data() + out.size() - kLengthWordSize, static_cast<std::uint32_t>(chunk.size()));
    PutBytes(out, chunk);
}

// The alpha values an area's RLE8-pairs plane gives back, each pair's mean twice.
std::vector<std::uint8_t> Unpaired(const TPairedBytes& paired, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = paired.Units[i / 2];
    return bytes;
}

// Puts one area's planes in the order the format stores them.
void PutPlanes(TBytes& out, const TFormatInfo& format, const TArea& area, TColourRange range, TFrameReport& report,
               std::string_view frameName) {
    // Format 98's blocks need not match the colour of pixels its alpha plane leaves transparent.
    std::vector<std::uint8_t> storedAlpha;
    TPairedBytes paired;
    const TPlane* alphaPlane = FindPlane(format, TPlaneRole::Alpha);
    if (alphaPlane != nullptr && alphaPlane->Coding == TPlaneCoding::Rle8Pairs) {
        paired = PairUp(area.Alpha);
        report.AlphaPixelsChanged += paired.Changed;
        storedAlpha = Unpaired(paired, area.Alpha.size());
    }
    for (const TPlane& plane : format.StoredPlanes()) {
        const bool colour = plane.Role == TPlaneRole::Colour;
        switch (plane.Coding) {
            case TPlaneCoding::Raw:
                if (plane.Role == TPlaneRole::Unused) {
                    const std::size_t size = area.Words.size() * plane.BytesPerPixel;
                    if (area.UnusedPlane.size() == size) {
                        PutBytes(out, area.UnusedPlane);
                    } else {
                        out.resize(out.size() + size, 0);
                    }
                } else if (colour) {
                    PutWords(out, area.Words);
                } else {
                    PutBytes(out, area.Alpha);
                }
                break;
            case TPlaneCoding::Rle16: PutChunk(out, RleEncode16(area.Words), frameName); break;
            case TPlaneCoding::Rle8: PutChunk(out, RleEncode8(area.Alpha), frameName); break;
            case TPlaneCoding::Rle8Pairs: PutChunk(out, RleEncode8Pairs(paired.Units), frameName); break;
            case TPlaneCoding::Blocks4x4:
                PutChunk(out,
                         EncodeBlocks4x4(area.Pixels, area.RowPixels, area.Width, area.Height, range,
                                         alphaPlane != nullptr ? std::span<const std::uint8_t>(storedAlpha)
                                                               : std::span<const std::uint8_t>()),
                         frameName);
                break;
        }
    }
}

std::uint8_t TileCount(int size) { return static_cast<std::uint8_t>((size + kTilePitch - 1) / kTilePitch); }

// The most bytes a run-length plane of `units` values of `unitBytes` each takes over `areas`
// areas: no more than a literal copy of the values, a run header for each 127 of them, in
// stretches of 64 Ki values that are coded each on its own.
std::int64_t MaxRunLengthBytes(std::int64_t units, std::int64_t unitBytes, std::int64_t areas) {
    return unitBytes * units + units / 64 + 2 * areas;
}

// The most bytes the planes of a width x height frame of `format` take, with what each tile
// adds (its header and its planes' length words).
std::int64_t MaxPayloadBytes(const TFormatInfo& format, std::int64_t width, std::int64_t height) {
    const std::int64_t pixels = width * height;
    const std::int64_t areas =
        format.Tiled ? ((width + kTilePitch - 1) / kTilePitch) * ((height + kTilePitch - 1) / kTilePitch) : 1;
    std::int64_t bytes = format.Tiled ? 2 * areas : 0;
    for (const TPlane& plane : format.StoredPlanes()) {
        if (plane.HasLengthWord()) bytes += static_cast<std::int64_t>(kLengthWordSize) * areas;
        switch (plane.Coding) {
            case TPlaneCoding::Raw: bytes += plane.BytesPerPixel * pixels; break;
            case TPlaneCoding::Rle16: bytes += MaxRunLengthBytes(pixels, 2, areas); break;
            case TPlaneCoding::Rle8: bytes += MaxRunLengthBytes(pixels, 1, areas); break;
            case TPlaneCoding::Rle8Pairs: bytes += MaxRunLengthBytes(pixels / 2 + areas, 1, areas); break;
            case TPlaneCoding::Blocks4x4: bytes += static_cast<std::int64_t>(kBlockBytes) * (pixels / 16); break;
        }
    }
    return bytes;
}

}  // namespace

std::int64_t EncodeWorkingBytes(std::uint8_t format, std::int32_t width, std::int32_t height) {
    const TFormatInfo* info = FindFormat(format);
    if (info == nullptr || width <= 0 || height <= 0) return 0;
    const std::int64_t pixels = std::int64_t{width} * height;
    // The stored values (colour words and alpha bytes) three times: of the picture and of the
    // base frame, which FrameToWrite compares, and of the picture once more in EncodeFrame.
    const std::int64_t values = (2 + (info->Alpha == TAlphaSource::AlphaPlane ? 1 : 0)) * pixels;
    // The payload three times: while it grows (its old storage and its new, up to twice its size)
    // and, once written, beside the copy the report's decoding reads and the decoded frame.
    const std::int64_t payload = MaxPayloadBytes(*info, width, height);
    const std::int64_t decoded = 4 * pixels;
    // That decoding takes a whole frame's alpha plane beside its colour stream in one band.
    const std::int64_t alphaBand = info->Alpha == TAlphaSource::AlphaPlane && !info->Tiled ? pixels : 0;
    // A tile's values cut out, the coders' buffers.
    constexpr std::int64_t kFixedBytes = std::int64_t{1} << 20;
    return kFixedBytes + 3 * values + 3 * payload + decoded + alphaBand;
}

bool CanEncodeFormat(std::uint8_t format) {
    const TFormatInfo* info = FindFormat(format);
    return info != nullptr && info->Drawn;
}

TEncodedFrame EncodeFrame(std::uint8_t format, const TPictureView& picture, TFrameCentre centre,
                          const TEncodeStyle& style, std::span<const std::uint8_t> keptPlane,
                          std::string_view frameName) {
    if (!CanEncodeFormat(format)) {
        throw Error(std::string(frameName) + " cannot be encoded in format " + FormatCodeText(format) +
                    ": only the drawn formats can");
    }
    CheckFrameFits(picture, centre, frameName);
    const TFormatInfo& info = *FindFormat(format);
    const TStoredValues values = NarrowPicture(info, picture, style);

    TEncodedFrame frame;
    frame.Header.Width = static_cast<std::int16_t>(picture.Width);
    frame.Header.Height = static_cast<std::int16_t>(picture.Height);
    frame.Header.CenterX = static_cast<std::int16_t>(centre.X);
    frame.Header.CenterY = static_cast<std::int16_t>(centre.Y);
    const auto rowPixels = static_cast<std::size_t>(picture.Width);
    if (!info.Tiled) {
        const TArea area{picture.Width, picture.Height, values.Words, values.Alpha, picture.Pixels.data(), rowPixels,
                         keptPlane};
        PutPlanes(frame.Payload, info, area, style.Range, frame.Report, frameName);
    } else if (picture.Width > 0 && picture.Height > 0) {
        frame.Header.BlocksX = TileCount(picture.Width);
        frame.Header.BlocksY = TileCount(picture.Height);
        for (int top = 0; top < picture.Height; top += kTilePitch) {
            for (int left = 0; left < picture.Width; left += kTilePitch) {
                const int width = std::min(kTilePitch, picture.Width - left);
                const int height = std::min(kTilePitch, picture.Height - top);
                frame.Payload.push_back(static_cast<std::uint8_t>(width - 1));
                frame.Payload.push_back(static_cast<std::uint8_t>(height - 1));
                const std::vector<std::uint16_t> words = CutOut(values.Words, rowPixels, left, top, width, height);
                const std::vector<std::uint8_t> alpha = CutOut(values.Alpha, rowPixels, left, top, width, height);
                const std::uint8_t* pixels = picture.Pixels.data() + 4 * (static_cast<std::size_t>(top) * rowPixels +
                                                                          static_cast<std::size_t>(left));
                PutPlanes(frame.Payload, info, {width, height, words, alpha, pixels, rowPixels, {}}, style.Range,
                          frame.Report, frameName);
            }
        }
    }
    const std::int64_t alphaPixelsChanged = frame.Report.AlphaPixelsChanged;
    frame.Report = MeasureFrame(info, picture, style, values, frame.Header, frame.Payload);
    frame.Report.AlphaPixelsChanged = alphaPixelsChanged;
    return frame;
}

std::vector<std::uint8_t> DecodeFrame(std::uint8_t format, const TQvaFrameHeader& header,
                                      std::span<const std::uint8_t> payload, TColourRange range) {
    if (header.Width <= 0 || header.Height <= 0) return {};
    CheckPictureSize("A frame", header.Width, header.Height);
    const auto stream = FrameStream(header, payload);
    const TFrameTable table(0, {.Format = format, .FrameCount = 1}, {0}, {header}, 1, false);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height) * 4);
    try {
        RenderFrame32Covering(*stream, table, 0, pixels.data(), header.Width * 4);
    } catch (const StreamReadError&) {
        // What a payload that ends inside a tile header leaves out stays 0, as in the exports.
    }
    if (range == TColourRange::Full) ToShownColours(format, pixels.data(), pixels.size() / 4);
    return pixels;
}

}  // namespace qva
