#pragma once

#include <cstdint>

#include "decode/full_range.h"

// Narrowing 8-bit channels to the 4, 5 and 6 bits an archive stores: the inverse of how the
// exports widened them. A full-range picture (the exports' default) widened a stored value by
// repeating its bits (decode/full_range.h); a stored-range one (--stored-colours, and every TGA)
// shifted it left. Each 8-bit value goes to the stored value whose widening lies nearest, the
// larger on a tie, so every value a widening gives goes back to the value it came from and an
// edited value to the closest one the archive can hold.
namespace qva {

// `bits` is 4, 5 or 6.
std::uint8_t QuantiseChannel(std::uint8_t value, unsigned bits, TColourRange range);
// The widening that QuantiseChannel inverts: bit repetition for Full, a plain shift for Stored.
std::uint8_t WidenChannel(std::uint8_t stored, unsigned bits, TColourRange range);

// A 32-bit pixel (bytes B, G, R, A) to an ARGB4444 word, alpha included.
std::uint16_t QuantiseToArgb4444(const std::uint8_t* pixel, TColourRange range);
// A 32-bit pixel's colour to an RGB565 word; its alpha is not looked at.
std::uint16_t QuantiseToRgb565(const std::uint8_t* pixel, TColourRange range);

}  // namespace qva
