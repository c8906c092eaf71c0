/*
 * Stores integers lowest byte first, whatever the machine's byte order or the alignment of `out`.
 * Each function returns the position after its bytes so that calls can be chained; the caller
 * provides the room.
 */
#pragma once

#include <cstdint>

namespace qva {

// Little-endian stores into a header being built.
inline std::uint8_t* PutU8(std::uint8_t* out, std::uint32_t value) {
    *out = static_cast<std::uint8_t>(value);
    return out + 1;
}

// Bits above the low 16 are dropped.
inline std::uint8_t* PutU16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    return out + 2;
}

inline std::uint8_t* PutU32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
    return out + 4;
}

}  // namespace qva
