#include <cstddef>
#include <cstring>

#include "archive/qva_file.h"
#include "decode/frame_payload.h"

namespace qva {
namespace {

// Widening is a plain left shift: a 4-bit 15 becomes 0xF0, a 5-bit 31 0xF8, a 6-bit 63 0xFC.
constexpr std::uint32_t Rgb4ToPixel32(std::uint32_t c) {
    return ((c & 0x0F00u) << 12) | ((c & 0x00F0u) << 8) | ((c & 0x000Fu) << 4);
}
constexpr std::uint32_t Rgb565ToPixel32(std::uint32_t c) {
    return ((c & 0xF800u) << 8) | ((c & 0x07E0u) << 5) | ((c & 0x001Fu) << 3);
}
constexpr std::uint32_t Alpha8ToPixel32(std::uint32_t a) { return a << 24; }

// Stores pixel(colour, alpha) for every pixel of the area as a 0xAARRGGBB word.
template <bool HasAlpha, typename Pixel>
void StorePixels(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixel pixel) {
    ForEachAreaPixel<4, HasAlpha>(area, origin, pitch,
                                  [pixel](std::uint16_t colour, std::uint8_t alpha, std::uint8_t* at) {
                                      const std::uint32_t value = pixel(colour, alpha);
                                      std::memcpy(at, &value, sizeof value);
                                  });
}

void StoreArea32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            StorePixels<false>(area, origin, pitch, [](std::uint32_t colour, std::uint32_t) {
                return ((colour & 0xF000u) << 16) | Rgb4ToPixel32(colour);
            });
            break;
        case TAreaPixels::Argb4444Alpha8:
            StorePixels<true>(area, origin, pitch, [](std::uint32_t colour, std::uint32_t alpha) {
                return Alpha8ToPixel32(alpha) | Rgb4ToPixel32(colour);
            });
            break;
        case TAreaPixels::Rgb565Alpha8:
            StorePixels<true>(area, origin, pitch, [](std::uint32_t colour, std::uint32_t alpha) {
                return Alpha8ToPixel32(alpha) | Rgb565ToPixel32(colour);
            });
            break;
        case TAreaPixels::Rgb565Keyed:  // the colour key means nothing here: every pixel is opaque
            StorePixels<false>(area, origin, pitch, [](std::uint32_t colour, std::uint32_t) {
                return 0xFF000000u | Rgb565ToPixel32(colour);
            });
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
