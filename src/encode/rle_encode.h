#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Run-length streams as the decoders read them (decode/primitives.h), with runs chosen for the
// fewest bytes: repeat runs wherever they pay, literal runs of up to 127 units between them.
// The parse is optimal within each stretch of 65,536 units, and the stretches are joined at
// their edges, so a long stream comes out at most a few bytes per stretch above the optimum;
// time is linear in the input, and the working memory small and bounded.
namespace qva {

std::vector<std::uint8_t> RleEncode16(std::span<const std::uint16_t> words);
std::vector<std::uint8_t> RleEncode8(std::span<const std::uint8_t> bytes);

// An RLE8-pairs stream stores one value for each two bytes in a row (a tile's bytes taken row by
// row, so with an odd width a pair spans a row's end). Each pair takes the rounded mean of its
// two bytes (the last byte of an odd count pairs with itself); `Changed` counts the bytes that
// thereby changed.
struct TPairedBytes {
    std::vector<std::uint8_t> Units;
    std::int64_t Changed = 0;
};
TPairedBytes PairUp(std::span<const std::uint8_t> bytes);
// The stream of the pair values; RleDecode8Pairs gives each of them twice.
std::vector<std::uint8_t> RleEncode8Pairs(std::span<const std::uint8_t> units);

}  // namespace qva
