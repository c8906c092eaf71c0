#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Decoders of one stored chunk. Each reads only inside `source` and writes only inside
// `destination`; a run or block whose bytes do not all lie in the chunk ends decoding there.
// Destination elements no run or block reached are left as they were. Each returns how many
// elements it wrote.
namespace qva {

// 7-byte blocks of 4x4 ARGB4444 pixels covering a width x height area (rows of `width` words).
// The last width%4 columns and height%4 rows are not written. destination holds width*height words.
std::size_t DecodeBlocks4x4(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination,
                     int width, int height);
// Run-length streams: RLE16 gives 16-bit words, RLE8 bytes, RLE8-pairs each unit as two bytes;
// they write from the start of destination on.
std::size_t RleDecode16(std::span<const std::uint8_t> source, std::span<std::uint16_t> destination);
std::size_t RleDecode8(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);
std::size_t RleDecode8Pairs(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination);

}  // namespace qva
