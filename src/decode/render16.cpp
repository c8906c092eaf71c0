#include "decode/render.h"

#include "decode/frame_payload.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"

namespace qva {
namespace {

void DrawArea16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            ForEachAreaRow<2>(area, origin, stride,
                              [tint](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                     std::size_t count) { BlendRowArgb4444(colours, row, count, tint); });
            break;
        case TAreaPixels::Argb4444Alpha8:
            ForEachAreaRow<2>(area, origin, stride,
                              [tint](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                     std::size_t count) { BlendRowArgb4444Alpha8(colours, alpha, row, count, tint); });
            break;
        case TAreaPixels::Rgb565Alpha8:
            ForEachAreaRow<2>(area, origin, stride,
                              [tint](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                     std::size_t count) { BlendRowRgb565Alpha8(colours, alpha, row, count, tint); });
            break;
        case TAreaPixels::Rgb565Keyed:
            ForEachAreaRow<2>(area, origin, stride,
                              [tint](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                     std::size_t count) { DrawRowRgb565Keyed(colours, row, count, tint); });
            break;
    }
}

}  // namespace

bool RenderFrame16(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                   std::int32_t stride, std::uint32_t tint) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return false;
    const std::uint16_t tint565 = ColorToRgb565(tint);
    auto* origin = static_cast<std::uint8_t*>(destination);
    return DecodeFramePayload(reader, table.Format(), table.FrameOffset(frame), *header,
                              [&](const TDecodedArea& area) { DrawArea16(area, origin, stride, tint565); });
}

}  // namespace qva
