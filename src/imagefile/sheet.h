#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qva {

// One picture to place on a sprite sheet. Cells of one Row value sit on one row of the rows
// layout; the packed layout ignores it.
struct TSheetCell {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Row = 0;
};

struct TSheetPosition {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TSheetPosition&, const TSheetPosition&) = default;
};

enum class TSheetLayout {
    Rows,    // one row per Row value, in order, cells left to right
    Packed,  // as tight as the packer gets, about square
};

// Where each cell goes, and the sheet's size: the smallest that holds every cell. Cells are
// `padding` pixels apart; the sheet has no border. A cell without pixels takes no room.
struct TSheetPlan {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<TSheetPosition> Positions;  // one per cell, in the cells' order
};

// Sheets are held in memory whole: the cells' room with their padding, and the sheet they make,
// go through the picture budget (PictureTooLargeError). A negative padding throws Error.
TSheetPlan PlanSheet(std::span<const TSheetCell> cells, TSheetLayout layout, std::int32_t padding);

// Copies a cell's picture (bytes B, G, R, A, rows of 4 x width bytes) onto the sheet's pixels
// (rows of 4 x sheetWidth bytes) at `at`.
void PlaceOnSheet(std::uint8_t* sheet, std::int32_t sheetWidth, TSheetPosition at, const std::uint8_t* pixels,
                  std::int32_t width, std::int32_t height);

}  // namespace qva
