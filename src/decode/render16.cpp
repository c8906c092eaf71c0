#include <cstddef>
#include <cstring>

#include "archive/qva_file.h"
#include "decode/frame_payload.h"
#include "decode/pixel.h"

namespace qva {
namespace {

// Calls pixelOp(colour, alpha, destinationWord) for every pixel of the area. Destination words
// are moved with memcpy, so rows need no particular alignment.
template <bool HasAlpha, typename PixelOp>
void DrawPixels(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, PixelOp pixelOp) {
    ForEachAreaPixel<2, HasAlpha>(area, origin, stride,
                                  [pixelOp](std::uint16_t colour, std::uint8_t alpha, std::uint8_t* at) {
                                      std::uint16_t word;
                                      std::memcpy(&word, at, sizeof word);
                                      pixelOp(colour, alpha, word);
                                      std::memcpy(at, &word, sizeof word);
                                  });
}

// Runs draw(tintPixel) with the tint to apply; white, which changes nothing, gets a plain
// pass-through so that its loop tests nothing per pixel.
template <std::uint16_t (*Tint)(std::uint16_t, std::uint16_t), typename Draw>
void WithTint(std::uint16_t tint, Draw draw) {
    if (tint == 0xFFFF) {
        draw([](std::uint16_t pixel) { return pixel; });
    } else {
        draw([tint](std::uint16_t pixel) { return Tint(tint, pixel); });
    }
}

void DrawArea16(const TDecodedArea& area, std::uint8_t* origin, std::int32_t stride, std::uint16_t tint) {
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            WithTint<TintArgb4444>(tint, [&](auto tintPixel) {
                DrawPixels<false>(area, origin, stride,
                                  [tintPixel](std::uint16_t colour, std::uint8_t, std::uint16_t& word) {
                                      BlendArgb4444(tintPixel(colour), word);
                                  });
            });
            break;
        case TAreaPixels::Argb4444Alpha8:
            WithTint<TintArgb4444>(tint, [&](auto tintPixel) {
                DrawPixels<true>(area, origin, stride,
                                 [tintPixel](std::uint16_t colour, std::uint8_t alpha, std::uint16_t& word) {
                                     BlendArgb4444Alpha8(alpha, tintPixel(colour), word);
                                 });
            });
            break;
        case TAreaPixels::Rgb565Alpha8:
            WithTint<TintRgb565>(tint, [&](auto tintPixel) {
                DrawPixels<true>(area, origin, stride,
                                 [tintPixel](std::uint16_t colour, std::uint8_t alpha, std::uint16_t& word) {
                                     BlendRgb565Alpha8(alpha, tintPixel(colour), word);
                                 });
            });
            break;
        case TAreaPixels::Rgb565Keyed:
            WithTint<TintRgb565>(tint, [&](auto tintPixel) {
                DrawPixels<false>(area, origin, stride,
                                  [tintPixel](std::uint16_t colour, std::uint8_t, std::uint16_t& word) {
                                      if (colour != kColorKeyRgb565) word = tintPixel(colour);
                                  });
            });
            break;
    }
}

}  // namespace

bool TQvaFile::RenderFrame16(std::int32_t frame, void* destination, std::int32_t stride, std::uint32_t tint) {
    const TQvaFrameHeader* header = GetFrameHeader(frame);
    if (header == nullptr) return false;
    const std::uint16_t tint565 = ColorToRgb565(tint);
    auto* origin = static_cast<std::uint8_t*>(destination);
    return DecodeFramePayload(*Stream_, CurrentImageHeader_.Format, GetFrameOffset(frame), *header,
                              [&](const TDecodedArea& area) { DrawArea16(area, origin, stride, tint565); });
}

}  // namespace qva
