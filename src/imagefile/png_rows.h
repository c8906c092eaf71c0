#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The PNG writer's filter pass: each row of 8-bit RGBA pixels turned into the filter type byte
// and the filtered bytes that deflate compresses.
namespace qva {

enum class TPngFilter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

constexpr unsigned PngFilterBit(TPngFilter filter) { return 1u << static_cast<unsigned>(filter); }
constexpr unsigned kAllPngFilters = 0x1F;

// Filters rows given top first, as bytes B, G, R, A. Of the filters in `filters` (a set of
// PngFilterBit), each row takes the one whose bytes, read as signed, have the least sum of
// magnitudes: the usual guess at what deflate compresses best.
class TPngRowFilter {
public:
    TPngRowFilter(std::uint32_t width, unsigned filters);

    // Writes the next row's filter byte and its 4 x width filtered bytes to `out`.
    void Filter(const std::uint8_t* bgraRow, std::uint8_t* out);

private:
    std::size_t RowBytes_;
    unsigned Filters_;
    std::vector<std::uint8_t> Previous_;  // RGBA; zeros above the first row
    std::vector<std::uint8_t> Current_;
    std::vector<std::uint8_t> Trial_;
};

}  // namespace qva
