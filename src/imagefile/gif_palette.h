#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qva {

// One GIF frame's colours: its palette, one index per pixel, and the transparent entry.
struct TGifFrameColors {
    struct TRgb {
        std::uint8_t Red = 0;
        std::uint8_t Green = 0;
        std::uint8_t Blue = 0;
        friend bool operator==(const TRgb&, const TRgb&) = default;
    };
    std::vector<TRgb> Palette;         // at most 256 entries
    std::vector<std::uint8_t> Indices;  // one per pixel
    int Transparent = -1;              // the transparent entry, -1 when every pixel is opaque
};

// A GIF pixel is opaque or transparent: alpha from this value up is opaque.
inline constexpr std::uint8_t kGifOpaqueFrom = 128;

// The palette and indices of `count` pixels (bytes B, G, R, A). Up to 256 colours (255 when
// some pixel is transparent) are kept exactly; more go through giflib's quantiser, whose
// entries are then set to the mean of the true colours they stand for, so that a region of one
// colour keeps that colour.
TGifFrameColors QuantizeGifFrame(const std::uint8_t* pixels, std::size_t count);

}  // namespace qva
