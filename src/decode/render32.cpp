#include "decode/render.h"

#include <algorithm>
#include <cstring>

#include "decode/frame_coverage.h"
#include "decode/frame_payload.h"
#include "decode/pixel_rows.h"

namespace qva {
namespace {

void StoreArea32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    if (area.ColourRuns != nullptr) {
        if (area.Pixels == TAreaPixels::Rgb565Keyed) {
            DrawRunsRgb565Opaque(area, origin, pitch);  // opaque, as below
        } else if (area.Pixels == TAreaPixels::Rgb565Alpha8) {
            DrawRunsRgb565Alpha8(area, origin, pitch);
        } else {
            DrawRunsArgb4444(area, origin, pitch);
        }
        return;
    }
    if (area.ColourBlocks) {
        DrawBlocks32(area, origin, pitch);
        return;
    }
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

bool RenderFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                   std::int32_t pitch) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return false;
    auto* origin = static_cast<std::uint8_t*>(destination);
    return DecodeFramePayload(reader, table.Format(), table.FrameOffset(frame), *header,
                              [&](const TDecodedArea& area) { StoreArea32(area, origin, pitch); },
                              TColourRuns::AsStreamBesideAlpha);
}

bool RenderFrame32Covering(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                           std::int32_t pitch) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return false;
    auto* origin = static_cast<std::uint8_t*>(destination);
    TFrameCoverage coverage(*header);
    auto clearGaps = [&] {
        coverage.ForEachGap([&](int left, int top, int width, int height) {
            for (int y = top; y < top + height; ++y) {
                std::memset(origin + static_cast<std::ptrdiff_t>(y) * pitch + 4 * static_cast<std::ptrdiff_t>(left), 0,
                            4 * static_cast<std::size_t>(width));
            }
        });
    };
    bool whole = false;
    try {
        whole = DecodeFramePayload(reader, table.Format(), table.FrameOffset(frame), *header,
                                   [&](const TDecodedArea& area) {
                                       coverage.Note(area);
                                       StoreArea32(area, origin, pitch);
                                   },
                                   TColourRuns::AsStreamBesideAlpha);
    } catch (...) {
        clearGaps();
        throw;
    }
    clearGaps();
    return whole;
}

}  // namespace qva
