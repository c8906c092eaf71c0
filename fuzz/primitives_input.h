#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_bytes.h"

// The bytes of one primitives_fuzzer input, which the seed maker writes too:
//   byte 0     bits 0-1: the decoder; bit 2: round trip (the rest is encoded first, see below)
//   bytes 1-2  RLE: destination elements (little-endian); blocks: byte 1 width, byte 2 height
//   rest       the stored chunk, or in a round trip the values to encode
namespace qvafuzz {

enum class Decoder : std::uint8_t { Blocks4x4, Rle16, Rle8, Rle8Pairs };

struct PrimitiveInput {
    Decoder Kind = Decoder::Rle16;
    bool RoundTrip = false;
    std::uint16_t Size = 0;
    std::span<const std::uint8_t> Rest;

    int BlockWidth() const { return Size & 0xFF; }
    int BlockHeight() const { return Size >> 8; }
};

inline PrimitiveInput ParsePrimitiveInput(std::span<const std::uint8_t> bytes) {
    FuzzBytes in(bytes);
    PrimitiveInput input;
    const std::uint8_t mode = in.U8();
    input.Kind = static_cast<Decoder>(mode & 3);
    input.RoundTrip = (mode & 4) != 0;
    input.Size = in.U16();
    input.Rest = in.Rest();
    return input;
}

inline std::vector<std::uint8_t> PrimitiveInputBytes(Decoder kind, bool roundTrip, std::uint16_t size,
                                                     std::span<const std::uint8_t> rest) {
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(static_cast<unsigned>(kind) | (roundTrip ? 4u : 0u)),
                                    static_cast<std::uint8_t>(size & 0xFF), static_cast<std::uint8_t>(size >> 8)};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

}  // namespace qvafuzz
