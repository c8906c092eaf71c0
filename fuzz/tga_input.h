#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_bytes.h"

// The bytes of one tga_fuzzer input, which the seed maker writes too:
//   bytes 0-1  width, bytes 2-3 height (little-endian)
//   byte 4     bit 0: run-length; bit 1: pixels from a 4-colour palette (runs are then common);
//              bit 2: a width past 65535; bit 3: a negative height (both must be refused)
//   byte 5     ID text length / 3
//   rest       the ID text's bytes, then the pixels (or the palette and 2-bit indices), repeated
//              as far as the image needs
namespace qvafuzz {

struct TgaInput {
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    bool RunLength = false;
    bool Palette = false;
    bool WidthPast16Bits = false;
    bool NegativeHeight = false;
    std::size_t IdLength = 0;
    std::span<const std::uint8_t> Rest;
};

inline constexpr std::size_t kTgaIdLengthUnit = 3;

inline TgaInput ParseTgaInput(std::span<const std::uint8_t> bytes) {
    FuzzBytes in(bytes);
    TgaInput input;
    input.Width = in.U16();
    input.Height = in.U16();
    const std::uint8_t flags = in.U8();
    input.RunLength = (flags & 1) != 0;
    input.Palette = (flags & 2) != 0;
    input.WidthPast16Bits = (flags & 4) != 0;
    input.NegativeHeight = (flags & 8) != 0;
    input.IdLength = kTgaIdLengthUnit * in.U8();
    input.Rest = in.Rest();
    return input;
}

inline std::vector<std::uint8_t> TgaInputBytes(std::uint16_t width, std::uint16_t height, std::uint8_t flags,
                                               std::uint8_t idLengthUnits, std::span<const std::uint8_t> rest) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(width & 0xFF), static_cast<std::uint8_t>(width >> 8),
                                    static_cast<std::uint8_t>(height & 0xFF), static_cast<std::uint8_t>(height >> 8),
                                    flags, idLengthUnits};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

}  // namespace qvafuzz
