#pragma once

#include <cstdint>

// Pixel words: ARGB4444 (alpha bits 12-15, red 8-11, green 4-7, blue 0-3) and RGB565
// (red 11-15, green 5-10, blue 0-4). A colour value holds red in bits 0-7, green in
// 8-15 and blue in 16-23; white is 0xFFFFFF.
//
// The functions are defined here so that the renderers' per-pixel loops inline them.
namespace qva {

namespace pixel_detail {

constexpr unsigned Red4(std::uint16_t c) { return (c >> 8) & 15u; }
constexpr unsigned Green4(std::uint16_t c) { return (c >> 4) & 15u; }
constexpr unsigned Blue4(std::uint16_t c) { return c & 15u; }
constexpr unsigned Red5(std::uint16_t c) { return c >> 11; }
constexpr unsigned Green6(std::uint16_t c) { return (c >> 5) & 63u; }
constexpr unsigned Blue5(std::uint16_t c) { return c & 31u; }

constexpr std::uint16_t PackRgb565(unsigned red5, unsigned green6, unsigned blue5) {
    return static_cast<std::uint16_t>((red5 << 11) | (green6 << 5) | blue5);
}

// D + ((S - D) * a) >> shift with an arithmetic shift, that is D + floor((S - D) * a / 2^shift).
// Since D * 2^shift is a multiple of 2^shift, this equals (D * (2^shift - a) + S * a) >> shift,
// whose operand is never negative. That operand is at most 63 * 256, so it fits 16 bits, and
// saying so lets the pixel loops work in 16-bit lanes.
template <unsigned Shift>
constexpr unsigned MixChannel(unsigned source, unsigned destination, unsigned alpha) {
    const auto sum = static_cast<std::uint16_t>(destination * ((1u << Shift) - alpha) + source * alpha);
    return sum >> Shift;
}

template <unsigned Shift>
constexpr std::uint16_t MixRgb565(unsigned red5, unsigned green6, unsigned blue5, std::uint16_t destination,
                                  unsigned alpha) {
    return PackRgb565(MixChannel<Shift>(red5, Red5(destination), alpha),
                      MixChannel<Shift>(green6, Green6(destination), alpha),
                      MixChannel<Shift>(blue5, Blue5(destination), alpha));
}

}  // namespace pixel_detail

// Keeps the top 5, 6 and 5 bits of red, green and blue.
constexpr std::uint16_t ColorToRgb565(std::uint32_t color) {
    const unsigned red = color & 255u;
    const unsigned green = (color >> 8) & 255u;
    const unsigned blue = (color >> 16) & 255u;
    return pixel_detail::PackRgb565(red >> 3, green >> 2, blue >> 3);
}

// Plain left shifts: a full 4-bit channel becomes 30, 60 and 30, not 31, 63 and 31.
constexpr std::uint16_t Argb4444ToRgb565(std::uint16_t pixel) {
    using namespace pixel_detail;
    return PackRgb565(Red4(pixel) << 1, Green4(pixel) << 2, Blue4(pixel) << 1);
}

// Multiplies the colour channels by the top four bits of the tint's channels; alpha is kept.
constexpr std::uint16_t TintArgb4444(std::uint16_t tint, std::uint16_t pixel) {
    using namespace pixel_detail;
    if (tint == 0) return 0;
    if (tint == 0xFFFF) return pixel;
    const unsigned tintRed = tint >> 12;
    const unsigned tintGreen = (tint >> 7) & 15u;
    const unsigned tintBlue = (tint >> 1) & 15u;
    return static_cast<std::uint16_t>((pixel & 0xF000u) | ((Red4(pixel) * tintRed / 15) << 8) |
                                      ((Green4(pixel) * tintGreen / 15) << 4) | (Blue4(pixel) * tintBlue / 15));
}

// Tint 0 gives opaque black, since RGB565 has no alpha.
constexpr std::uint16_t TintRgb565(std::uint16_t tint, std::uint16_t pixel) {
    using namespace pixel_detail;
    if (tint == 0) return 0;
    if (tint == 0xFFFF) return pixel;
    return PackRgb565(Red5(pixel) * Red5(tint) / 31, Green6(pixel) * Green6(tint) / 63,
                      Blue5(pixel) * Blue5(tint) / 31);
}

// In the blends an alpha of 0 needs no case of its own: the mix then gives the destination
// exactly. Full alpha stores the source, which the mix would only approach. Selecting instead of
// returning early keeps the per-pixel loops free of branches.

// Blends by the source's alpha nibble, a sixteenth per step (alpha 14 goes 14/16 of the way).
constexpr void BlendArgb4444(std::uint16_t source, std::uint16_t& destination) {
    using namespace pixel_detail;
    const unsigned alpha = source >> 12;
    const std::uint16_t mixed =
        MixRgb565<4>(Red4(source) << 1, Green4(source) << 2, Blue4(source) << 1, destination, alpha);
    destination = alpha == 15 ? Argb4444ToRgb565(source) : mixed;
}

// As BlendArgb4444 with a separate 8-bit alpha; the source's own alpha nibble is ignored.
constexpr void BlendArgb4444Alpha8(std::uint8_t alpha, std::uint16_t source, std::uint16_t& destination) {
    using namespace pixel_detail;
    const std::uint16_t mixed =
        MixRgb565<8>(Red4(source) << 1, Green4(source) << 2, Blue4(source) << 1, destination, alpha);
    destination = alpha == 255 ? Argb4444ToRgb565(source) : mixed;
}

constexpr void BlendRgb565Alpha8(std::uint8_t alpha, std::uint16_t source, std::uint16_t& destination) {
    using namespace pixel_detail;
    const std::uint16_t mixed = MixRgb565<8>(Red5(source), Green6(source), Blue5(source), destination, alpha);
    destination = alpha == 255 ? source : mixed;
}

}  // namespace qva
