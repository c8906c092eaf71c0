#pragma once

#include <cstdint>

// Little-endian integers in byte buffers: every multi-byte field the program reads from an
// archive or writes into an image file goes through these.
namespace qva {

constexpr std::uint16_t LoadU16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

constexpr std::int16_t LoadI16(const std::uint8_t* in) { return static_cast<std::int16_t>(LoadU16(in)); }

constexpr std::uint32_t LoadU32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(LoadU16(in)) | (static_cast<std::uint32_t>(LoadU16(in + 2)) << 16);
}

// Stores return the byte after the one written last.
constexpr std::uint8_t* PutU8(std::uint8_t* out, std::uint32_t value) {
    *out = static_cast<std::uint8_t>(value);
    return out + 1;
}

constexpr std::uint8_t* PutU16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    return out + 2;
}

constexpr std::uint8_t* PutU32(std::uint8_t* out, std::uint32_t value) {
    return PutU16(PutU16(out, value), value >> 16);
}

}  // namespace qva
