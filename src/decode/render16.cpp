#include "decode/render.h"

#include <cstring>

#include "archive/formats.h"
#include "decode/frame_coverage.h"
#include "decode/frame_payload.h"
#include "decode/pixel.h"
#include "decode/pixel_rows.h"

namespace qva {
namespace {

// Stores through memcpy because `out` is a byte pointer that promises no 16-bit alignment. `count`
// is in pixels, not bytes.
void FillWords(std::uint8_t* out, std::size_t count, std::uint16_t word) {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(out + 2 * i, &word, sizeof word);
}

void DrawArea16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    if (area.ColourRuns != nullptr) {  // only the kinds without an alpha plane come as streams
        if (area.Pixels == TAreaPixels::Rgb565Keyed) {
            DrawRunsRgb565Keyed(area, origin, stride, tint);
        } else {
            BlendRunsArgb4444(area, origin, stride, tint);
        }
        return;
    }
    if (area.ColourBlocks) {
        BlendBlocks16(area, origin, stride, tint);
        return;
    }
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

// A run-length area over rows taken to hold `background`: every pixel of the area is written.
void DrawRunsOverBackground16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint,
                              std::uint16_t background) {
    if (area.Pixels == TAreaPixels::Rgb565Keyed) {
        DrawRunsRgb565KeyedOverBackground(area, origin, stride, tint, background);
    } else if (area.Pixels == TAreaPixels::Rgb565Alpha8) {
        BlendRunsRgb565Alpha8OverBackground(area, origin, stride, tint, background);
    } else {
        BlendRunsArgb4444OverBackground(area, origin, stride, tint, background);
    }
}

// A decoded area of the kinds that have row kernels over the background; false for the others.
bool DrawRowsOverBackground16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint,
                              std::uint16_t background) {
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            ForEachAreaRow<2>(area, origin, stride,
                              [=](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                  std::size_t count) { BlendRowArgb4444OverBackground(colours, row, count, tint, background); });
            return true;
        case TAreaPixels::Rgb565Alpha8:
            ForEachAreaRow<2>(area, origin, stride,
                              [=](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                  std::size_t count) {
                                  BlendRowRgb565Alpha8OverBackground(colours, alpha, row, count, tint, background);
                              });
            return true;
        case TAreaPixels::Rgb565Keyed:
            ForEachAreaRow<2>(area, origin, stride,
                              [=](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                  std::size_t count) { DrawRowRgb565KeyedOverBackground(colours, row, count, tint, background); });
            return true;
        case TAreaPixels::Argb4444Alpha8:
            return false;
    }
    return false;
}

// Frames at least this wide have their run-length colours beside an alpha plane blended over the
// background straight from the stream. In narrower rows too many runs end against the row's end,
// where the stream's pieces are drawn pixel by pixel, and decoded rows blend faster (the two
// measured the same at 80 pixels).
constexpr int kRunsBesideAlphaWidth = 80;

// The rectangle's pixels take `word`; rows `stride` bytes apart from `origin`, the frame's first.
void FillRectangle(std::uint8_t* origin, std::int32_t stride, int left, int top, int width, int height,
                   std::uint16_t word) {
    for (int y = top; y < top + height; ++y) {
        // The offset is computed in ptrdiff_t so that a negative stride works and a large product
        // does not overflow 32 bits: y 3, stride -1280 and left 10 give -3840 + 20 = -3820 bytes
        // from `origin`.
        FillWords(origin + static_cast<std::ptrdiff_t>(y) * stride + 2 * static_cast<std::ptrdiff_t>(left),
                  static_cast<std::size_t>(width), word);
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
                              [&](const TDecodedArea& area) { DrawArea16(area, origin, stride, tint565); },
                              TColourRuns::AsStream);
}

bool RenderFrame16OverBackground(TReadStream& reader, const TFrameTable& table, std::int32_t frame,
                                 void* destination, std::int32_t stride, std::uint32_t tint, std::uint32_t background) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return false;
    const std::uint16_t tint565 = ColorToRgb565(tint);
    const std::uint16_t background565 = ColorToRgb565(background);
    auto* origin = static_cast<std::uint8_t*>(destination);
    TFrameCoverage coverage(*header);
    auto fillGaps = [&] {
        coverage.ForEachGap([&](int left, int top, int width, int height) {
            FillRectangle(origin, stride, left, top, width, height, background565);
        });
    };
    bool whole = false;
    try {
        // Run-length and decoded areas are drawn over the background word without the rows
        // holding it; the others' rows take it just before they are drawn onto, while they are
        // still in the cache.
        whole = DecodeFramePayload(reader, table.Format(), table.FrameOffset(frame), *header,
                                   [&](const TDecodedArea& area) {
                                       coverage.Note(area);
                                       if (area.ColourRuns != nullptr) {
                                           DrawRunsOverBackground16(area, origin, stride, tint565, background565);
                                           return;
                                       }
                                       if (!area.ColourBlocks &&
                                           DrawRowsOverBackground16(area, origin, stride, tint565, background565)) {
                                           return;
                                       }
                                       FillRectangle(origin, stride, area.Left, area.Top, area.Width, area.Height,
                                                     background565);
                                       DrawArea16(area, origin, stride, tint565);
                                   },
                                   header->Width >= kRunsBesideAlphaWidth ? TColourRuns::AsStreamBesideAlpha
                                                                          : TColourRuns::AsStream);
    } catch (...) {
        fillGaps();
        throw;
    }
    fillGaps();
    return whole;
}

}  // namespace qva
