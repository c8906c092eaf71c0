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

// Where a cell's picture goes: the sheet (0 for the first) and its top-left pixel there.
struct TSheetPosition {
    std::int32_t Sheet = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TSheetPosition&, const TSheetPosition&) = default;
};

enum class TSheetLayout {
    Rows,    // one row per Row value, in order, cells left to right, wrapped at the sheet's side
    Packed,  // as tight as the packer gets, about square
};

// The graphics cards' common texture limit.
inline constexpr std::int32_t kDefaultMaxSheetSide = 8192;

struct TSheetGeometry {
    TSheetLayout Layout = TSheetLayout::Rows;
    std::int32_t Padding = 0;  // pixels between the cells (their extrusion included)
    std::int32_t Extrude = 0;  // pixels around each cell that repeat its edge
    std::int32_t Border = 0;   // pixels around each sheet
    std::int32_t MaxSide = kDefaultMaxSheetSide;  // no sheet wider or taller
    bool PowerOfTwo = false;   // sides that are powers of two (within MaxSide)
    bool Square = false;
};

struct TSheetSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TSheetSize&, const TSheetSize&) = default;
};

// Where each cell goes, and the sheets' sizes: what does not fit on one sheet goes on the next.
// A sheet is the smallest that holds its cells (with the border, and as the power-of-two and
// square choices want it). A cell without pixels takes no room.
struct TSheetPlan {
    std::vector<TSheetSize> Sheets;
    std::vector<TSheetPosition> Positions;  // one per cell, in the cells' order
};

// Whether a cell, with its extrusion, fits within the geometry's sides and border.
bool FitsOnSheet(const TSheetCell& cell, const TSheetGeometry& geometry);

// Throws Error for a negative padding, extrusion or border, a MaxSide below 1, or a cell that
// does not fit on a sheet (callers name that cell first, FitsOnSheet); each sheet goes through
// the picture budget (PictureTooLargeError).
TSheetPlan PlanSheet(std::span<const TSheetCell> cells, const TSheetGeometry& geometry);

// A cell's pixels: bytes B, G, R, A in rows of 4 x Pitch bytes, of which Width x Height are
// the cell's (a trimmed cell lies inside its picture).
struct TCellPixels {
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Pitch = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Copies a cell onto the sheet's pixels (rows of 4 x sheetWidth bytes) at `at`, and repeats its
// edge pixels `extrude` pixels around it.
void PlaceOnSheet(std::uint8_t* sheet, std::int32_t sheetWidth, TSheetPosition at, const TCellPixels& cell,
                  std::int32_t extrude = 0);

}  // namespace qva
