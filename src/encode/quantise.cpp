#include "encode/quantise.h"

#include <array>

namespace qva {
namespace {

constexpr unsigned kWidestBits = 6;
constexpr unsigned kNarrowestBits = 4;

constexpr unsigned Widen(unsigned stored, unsigned bits, TColourRange range) {
    const unsigned shifted = stored << (8 - bits);
    return range == TColourRange::Stored ? shifted : shifted | (stored >> (2 * bits - 8));
}

using TChannelTable = std::array<std::uint8_t, 256>;

// std::abs is not constexpr before C++23.
constexpr unsigned Distance(unsigned a, unsigned b) { return a > b ? a - b : b - a; }

// For every 8-bit value, the stored value whose widening lies nearest; the larger wins a tie.
constexpr TChannelTable NearestTable(unsigned bits, TColourRange range) {
    TChannelTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned best = 0;
        for (unsigned stored = 1; stored < (1u << bits); ++stored) {
            if (Distance(Widen(stored, bits, range), value) <= Distance(Widen(best, bits, range), value)) best = stored;
        }
        table[value] = static_cast<std::uint8_t>(best);
    }
    return table;
}

// Indexed by range, then by bits - 4.
constexpr std::array<std::array<TChannelTable, 3>, 2> kTables = [] {
    std::array<std::array<TChannelTable, 3>, 2> tables{};
    for (unsigned bits = kNarrowestBits; bits <= kWidestBits; ++bits) {
        tables[0][bits - kNarrowestBits] = NearestTable(bits, TColourRange::Full);
        tables[1][bits - kNarrowestBits] = NearestTable(bits, TColourRange::Stored);
    }
    return tables;
}();

const TChannelTable& TableOf(unsigned bits, TColourRange range) {
    return kTables[range == TColourRange::Full ? 0 : 1][bits - kNarrowestBits];
}

}  // namespace

std::uint8_t QuantiseChannel(std::uint8_t value, unsigned bits, TColourRange range) {
    return TableOf(bits, range)[value];
}

std::uint8_t WidenChannel(std::uint8_t stored, unsigned bits, TColourRange range) {
    return static_cast<std::uint8_t>(Widen(stored, bits, range));
}

std::uint16_t QuantiseToArgb4444(const std::uint8_t* pixel, TColourRange range) {
    const TChannelTable& table = TableOf(4, range);
    return static_cast<std::uint16_t>((table[pixel[3]] << 12) | (table[pixel[2]] << 8) | (table[pixel[1]] << 4) |
                                      table[pixel[0]]);
}

std::uint16_t QuantiseToRgb565(const std::uint8_t* pixel, TColourRange range) {
    const TChannelTable& five = TableOf(5, range);
    const TChannelTable& six = TableOf(6, range);
    return static_cast<std::uint16_t>((five[pixel[2]] << 11) | (six[pixel[1]] << 5) | five[pixel[0]]);
}

}  // namespace qva
