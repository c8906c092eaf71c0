#pragma once

#include <cstdint>

// Pixel words: ARGB4444 (alpha bits 12-15, red 8-11, green 4-7, blue 0-3) and RGB565
// (red 11-15, green 5-10, blue 0-4). A colour value holds red in bits 0-7, green in
// 8-15 and blue in 16-23; white is 0xFFFFFF.
namespace qva {

std::uint16_t ColorToRgb565(std::uint32_t color);
std::uint16_t TintArgb4444(std::uint16_t tint, std::uint16_t pixel);
std::uint16_t TintRgb565(std::uint16_t tint, std::uint16_t pixel);
void BlendArgb4444(std::uint16_t source, std::uint16_t& destination);
void BlendArgb4444Alpha8(std::uint8_t alpha, std::uint16_t source, std::uint16_t& destination);
void BlendRgb565Alpha8(std::uint8_t alpha, std::uint16_t source, std::uint16_t& destination);

}  // namespace qva
