#include "decode/render.h"

#include <algorithm>
#include <cstring>

#include "decode/frame_coverage.h"
#include "decode/frame_payload.h"
#include "decode/pixel_rows.h"
#include "decode/runs_to_rows.h"

namespace qva {
namespace {

void StorePixel32(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, sizeof value); }

// Run-length colour words stored as 32-bit pixels: a repeat converts its word once, a literal
// converts from the stored bytes. Pixel gives one word's pixel, Row a row of stored words.
//
// Short pieces are stored at a fixed size where the row's visible part has room for it, which
// keeps the branches predictable: the pixels past the piece's end that this writes lie further
// on in that part, where the pieces that follow write again.
template <typename Widening>
struct TRunPixels32 {
    static constexpr std::size_t kBytes = 4;
    static constexpr std::size_t kShortRun = 16;

    static std::uint32_t Prepare(std::uint16_t colour) { return Widening::Pixel(colour); }
    static void FillPiece(std::uint8_t* out, std::size_t count, std::size_t room, std::uint32_t pixel) {
        const std::size_t stored = count <= kShortRun && kShortRun <= room ? kShortRun : count;
        for (std::size_t i = 0; i < stored; ++i) StorePixel32(out + 4 * i, pixel);
    }
    // A short literal reads on past its run only where the stored chunk holds the words.
    static void CopyPiece(const std::uint8_t* words, std::uint8_t* out, std::size_t count, std::size_t room,
                          std::size_t stored) {
        const bool fixed = count <= kShortRun && kShortRun <= room && kShortRun <= stored;
        Widening::Row(words, out, fixed ? kShortRun : count);
    }
};

struct TArgb4444Widening {
    static std::uint32_t Pixel(std::uint16_t colour) { return ((colour & 0xF000u) << 16) | Rgb4ToPixel32(colour); }
    static void Row(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        WidenRowArgb4444(words, out, count);
    }
};
struct TRgb565OpaqueWidening {
    static std::uint32_t Pixel(std::uint16_t colour) { return 0xFF000000u | Rgb565ToPixel32(colour); }
    static void Row(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        WidenRowRgb565Opaque(words, out, count);
    }
};

void StoreArea32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    if (area.ColourRuns != nullptr) {  // only the kinds without an alpha plane come as streams
        if (area.Pixels == TAreaPixels::Rgb565Keyed) {
            DrawRuns(area, origin, pitch, TRunPixels32<TRgb565OpaqueWidening>{});  // opaque, as below
        } else {
            DrawRuns(area, origin, pitch, TRunPixels32<TArgb4444Widening>{});
        }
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
                              TColourRuns::AsStream);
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
                                   TColourRuns::AsStream);
    } catch (...) {
        clearGaps();
        throw;
    }
    clearGaps();
    return whole;
}

}  // namespace qva
