#include "decode/full_range.h"

#include <cstring>

#include "archive/formats.h"
#include "decode/pixel_rows.h"

namespace qva {

namespace {

// Each shift moves a channel's top bits onto its own low bits; the masks keep them from running
// into the channel below. Every channel's low bits are 0 in the renderer's output, so OR adds.
constexpr std::uint32_t kArgb4444Fill = 0x0F0F0F0F;  // all four channels: v | v >> 4

// Which shift fills which byte (B, G, R, A from the low end).
struct TFill {
    std::uint32_t MaskAfterShift4;  // 4-bit channels
    std::uint32_t MaskAfterShift5;  // 5-bit channels
    std::uint32_t MaskAfterShift6;  // 6-bit channels
};

constexpr TFill kFill4444{kArgb4444Fill, 0, 0};
constexpr TFill kFill444Alpha8{0x000F0F0F, 0, 0};       // colour from 4 bits, alpha from its own plane
constexpr TFill kFill565{0, 0x00070007, 0x00000300};    // blue and red 5 bits, green 6, alpha as is

std::uint32_t Widened(std::uint32_t word, TFill fill) {
    return word | ((word >> 4) & fill.MaskAfterShift4) | ((word >> 5) & fill.MaskAfterShift5) |
           ((word >> 6) & fill.MaskAfterShift6);
}

// The colour key as RenderFrame32 stores it: no other stored word gives this pixel.
constexpr std::uint32_t kStoredColourKey = 0xFF000000u | Rgb565ToPixel32(kColorKeyRgb565);

template <bool Keyed>
void Show(std::uint8_t* pixels, std::size_t count, TFill fill) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t word;
        std::memcpy(&word, pixels + 4 * i, 4);
        word = Keyed && word == kStoredColourKey ? 0 : Widened(word, fill);
        std::memcpy(pixels + 4 * i, &word, 4);
    }
}

}  // namespace

void ToShownColours(std::uint8_t format, std::uint8_t* pixels, std::size_t count) {
    const TFormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->Drawn) return;
    if (info->Alpha == TAlphaSource::ColourKey) {
        Show<true>(pixels, count, kFill565);
    } else if (info->Words == TColourWords::Rgb565) {
        Show<false>(pixels, count, kFill565);
    } else {
        Show<false>(pixels, count, info->Alpha == TAlphaSource::AlphaPlane ? kFill444Alpha8 : kFill4444);
    }
}

}  // namespace qva
