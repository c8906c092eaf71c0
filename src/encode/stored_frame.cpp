#include "encode/stored_frame.h"

#include <algorithm>
#include <string>

#include "archive/errors.h"
#include "archive/formats.h"
#include "archive/picture_budget.h"
#include "encode/stored_values.h"

namespace qva {
namespace {

bool IsEmpty(const TQvaFrameHeader& header) { return header.Width <= 0 || header.Height <= 0; }

// Whether the picture has the size the base frame's export has: its own, or none for a frame of
// a width or height of 0 or less.
bool SameSize(const TQvaFrameHeader& base, const TPictureView& picture) {
    if (IsEmpty(base)) return picture.Width == 0 || picture.Height == 0;
    return picture.Width == base.Width && picture.Height == base.Height;
}

TEncodedFrame KeptFrame(const TStoredFrame& base, TFrameCentre centre) {
    TEncodedFrame frame;
    frame.Header = base.Header;
    frame.Header.CenterX = static_cast<std::int16_t>(centre.X);
    frame.Header.CenterY = static_cast<std::int16_t>(centre.Y);
    frame.Payload = base.Payload;
    frame.Report.KeptStoredBytes = true;
    return frame;
}

// Format 130's third plane: the bytes after its colour and alpha planes.
std::span<const std::uint8_t> UnusedPlaneOf(const TFormatInfo& format, const TStoredFrame& base) {
    if (format.Tiled || IsEmpty(base.Header)) return {};
    const auto pixels = static_cast<std::size_t>(base.Header.Width) * static_cast<std::size_t>(base.Header.Height);
    std::size_t offset = 0;
    for (const TPlane& plane : format.StoredPlanes()) {
        if (plane.HasLengthWord()) return {};
        const std::size_t size = plane.BytesPerPixel * pixels;
        if (plane.Role == TPlaneRole::Unused) {
            if (offset + size > base.Payload.size()) return {};
            return std::span(base.Payload).subspan(offset, size);
        }
        offset += size;
    }
    return {};
}

std::int64_t PayloadOffset(const TFrameTable& table, std::int32_t frame) {
    return std::int64_t{table.FrameOffset(frame)} + static_cast<std::int64_t>(TQvaFrameHeader::kSize);
}

}  // namespace

std::optional<std::int64_t> StoredPayloadBytes(const TFrameTable& table, std::int32_t frame) {
    const std::optional<std::int64_t> end = table.End();
    if (!end || frame < 0 || frame >= table.FrameCount()) return std::nullopt;
    const std::int64_t to = frame + 1 < table.FrameCount() ? std::int64_t{table.FrameOffset(frame + 1)} : *end;
    return to - PayloadOffset(table, frame);
}

TStoredFrame ReadStoredFrame(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                             std::string_view frameName) {
    const std::optional<std::int64_t> payloadBytes = StoredPayloadBytes(table, frame);
    if (!payloadBytes) {
        throw Error(std::string(frameName) + " cannot be read as stored: its image's frames cannot be stepped over");
    }
    TStoredFrame stored;
    stored.Header = *table.FrameHeader(frame);
    const std::int64_t from = PayloadOffset(table, frame);
    const std::int64_t size = *payloadBytes;
    if (size < 0) throw StreamReadError();
    if (size > MaxMemoryBytes()) {
        throw Error(std::string(frameName) + " has a payload of " + std::to_string(size) +
                    " bytes, more than the memory budget of " + std::to_string(MaxMemoryBytes()));
    }
    stored.Payload.resize(static_cast<std::size_t>(size));
    reader.Seek(from);
    reader.ReadExact(stored.Payload.data(), stored.Payload.size());
    return stored;
}

TEncodedFrame FrameToWrite(std::uint8_t format, const TStoredFrame& base, const TPictureView& picture,
                           TFrameCentre centre, const TEncodeStyle& style, std::string_view frameName) {
    const TFormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->Drawn) {
        CheckFrameFits(picture, centre, frameName);
        const bool blank = std::ranges::all_of(picture.Pixels, [](std::uint8_t byte) { return byte == 0; });
        if (!SameSize(base.Header, picture) || !blank) {
            throw Error(std::string(frameName) + " is stored in format " + FormatCodeText(format) +
                        ", which is not drawn: it can only be kept as it is");
        }
        return KeptFrame(base, centre);
    }
    if (SameSize(base.Header, picture)) {
        CheckFrameFits(picture, centre, frameName);
        const TStoredValues narrowed = NarrowPicture(*info, picture, style);
        const TStoredValues stored = DecodeStoredValues(*info, base.Header, base.Payload);
        if (narrowed.Words == stored.Words && narrowed.Alpha == stored.Alpha) {
            TEncodedFrame frame = KeptFrame(base, centre);
            frame.Report = MeasureFrame(*info, picture, style, narrowed, frame.Header, frame.Payload);
            frame.Report.KeptStoredBytes = true;
            return frame;
        }
        return EncodeFrame(format, picture, centre, style, UnusedPlaneOf(*info, base), frameName);
    }
    return EncodeFrame(format, picture, centre, style, {}, frameName);
}

}  // namespace qva
