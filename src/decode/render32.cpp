#include "archive/qva_file.h"
#include "decode/frame_payload.h"
#include "decode/pixel_rows.h"

namespace qva {
namespace {

void StoreArea32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                 std::size_t count) { WidenRowArgb4444(colours, row, count); });
            break;
        case TAreaPixels::Argb4444Alpha8:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                 std::size_t count) { WidenRowArgb4444Alpha8(colours, alpha, row, count); });
            break;
        case TAreaPixels::Rgb565Alpha8:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                 std::size_t count) { WidenRowRgb565Alpha8(colours, alpha, row, count); });
            break;
        case TAreaPixels::Rgb565Keyed:  // the colour key means nothing here: every pixel is opaque
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                 std::size_t count) { WidenRowRgb565Opaque(colours, row, count); });
            break;
    }
}

}  // namespace

bool TQvaFile::RenderFrame32(std::int32_t frame, void* destination, std::int32_t pitch) {
    const TQvaFrameHeader* header = GetFrameHeader(frame);
    if (header == nullptr) return false;
    auto* origin = static_cast<std::uint8_t*>(destination);
    return DecodeFramePayload(*Stream_, CurrentImageHeader_.Format, GetFrameOffset(frame), *header,
                              [&](const TDecodedArea& area) { StoreArea32(area, origin, pitch); });
}

}  // namespace qva
