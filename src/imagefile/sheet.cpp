#include "imagefile/sheet.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "archive/errors.h"
#include "archive/picture_budget.h"

namespace qva {

namespace {

bool HasPixels(const TSheetCell& cell) { return cell.Width > 0 && cell.Height > 0; }

constexpr std::string_view kSheetPicture = "The sprite sheet";

// The longest side a sheet may have: a power of two when asked for one.
std::int64_t LongestSide(const TSheetGeometry& geometry) {
    const auto side = static_cast<std::uint64_t>(geometry.MaxSide);
    return static_cast<std::int64_t>(geometry.PowerOfTwo ? std::bit_floor(side) : side);
}

// The room cells are laid out in: the sheet within its border, and one padding more, which the
// last cell of a row or column takes without needing it.
std::int64_t RoomSide(const TSheetGeometry& geometry) {
    return LongestSide(geometry) - 2 * std::int64_t{geometry.Border} + geometry.Padding;
}

// What a cell takes of the room: itself, its extrusion on both sides and the padding after it.
std::int64_t TakenWidth(const TSheetCell& cell, const TSheetGeometry& geometry) {
    return std::int64_t{cell.Width} + 2 * std::int64_t{geometry.Extrude} + geometry.Padding;
}
std::int64_t TakenHeight(const TSheetCell& cell, const TSheetGeometry& geometry) {
    return std::int64_t{cell.Height} + 2 * std::int64_t{geometry.Extrude} + geometry.Padding;
}

// What the sheets' cells reach, in the room's coordinates: their extrusion, not their padding.
class TSheetExtents {
public:
    TSheetExtents(TSheetPlan& plan, const TSheetGeometry& geometry) : Plan_(plan), Geometry_(geometry) {}

    // Places a cell at (x, y) of the room of sheet `sheet`.
    void Place(std::size_t index, const TSheetCell& cell, std::int32_t sheet, std::int64_t x, std::int64_t y) {
        while (Reach_.size() <= static_cast<std::size_t>(sheet)) Reach_.emplace_back();
        const std::int64_t inset = std::int64_t{Geometry_.Border} + Geometry_.Extrude;
        Plan_.Positions[index] = {sheet, static_cast<std::int32_t>(inset + x), static_cast<std::int32_t>(inset + y)};
        if (!HasPixels(cell)) return;
        TSheetSize& reach = Reach_[static_cast<std::size_t>(sheet)];
        reach.Width = static_cast<std::int32_t>(std::max(std::int64_t{reach.Width}, x + TakenWidth(cell, Geometry_) - Geometry_.Padding));
        reach.Height = static_cast<std::int32_t>(std::max(std::int64_t{reach.Height}, y + TakenHeight(cell, Geometry_) - Geometry_.Padding));
    }

    // The sheets' sizes: what their cells reach, with the border, as the geometry wants them.
    void Finish() {
        for (const TSheetSize& reach : Reach_) {
            std::int64_t width = reach.Width > 0 ? reach.Width + 2 * std::int64_t{Geometry_.Border} : 0;
            std::int64_t height = reach.Height > 0 ? reach.Height + 2 * std::int64_t{Geometry_.Border} : 0;
            if (Geometry_.Square) width = height = std::max(width, height);
            if (Geometry_.PowerOfTwo && width > 0) {
                width = static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(width)));
                height = static_cast<std::int64_t>(std::bit_ceil(static_cast<std::uint64_t>(height)));
            }
            CheckPictureSize(kSheetPicture, width, height);
            Plan_.Sheets.push_back({static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)});
        }
    }

private:
    TSheetPlan& Plan_;
    const TSheetGeometry& Geometry_;
    std::vector<TSheetSize> Reach_;
};

void PlanRows(std::span<const TSheetCell> cells, const TSheetGeometry& geometry, TSheetExtents& extents) {
    const std::int64_t room = RoomSide(geometry);
    std::int32_t sheet = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t rowHeight = 0;
    const auto newRow = [&] {
        y += rowHeight;
        x = 0;
        rowHeight = 0;
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TSheetCell& cell = cells[i];
        if (i > 0 && cell.Row != cells[i - 1].Row) newRow();
        if (HasPixels(cell)) {
            if (x > 0 && x + TakenWidth(cell, geometry) > room) newRow();
            if (y > 0 && y + TakenHeight(cell, geometry) > room) {
                ++sheet;
                x = y = rowHeight = 0;
            }
        }
        extents.Place(i, cell, sheet, x, y);
        if (!HasPixels(cell)) continue;
        x += TakenWidth(cell, geometry);
        rowHeight = std::max(rowHeight, TakenHeight(cell, geometry));
    }
}

// Packs as many of the cells `indices` names as fit into a box of `width` x `height`; marks
// each rectangle packed or not.
std::vector<stbrp_rect> PackIntoBox(std::span<const TSheetCell> cells, std::span<const std::size_t> indices,
                                    const TSheetGeometry& geometry, std::int64_t width, std::int64_t height) {
    std::vector<stbrp_rect> rects(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        rects[i].w = static_cast<int>(TakenWidth(cells[indices[i]], geometry));
        rects[i].h = static_cast<int>(TakenHeight(cells[indices[i]], geometry));
    }
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, static_cast<int>(width), static_cast<int>(height), nodes.data(), static_cast<int>(width));
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    return rects;
}

bool AllPacked(std::span<const stbrp_rect> rects) {
    return std::all_of(rects.begin(), rects.end(), [](const stbrp_rect& rect) { return rect.was_packed != 0; });
}

// The rectangles of the next sheet: all the cells left in the smallest about square box that
// holds them, tried from the square of their area up; or, when the sheet cannot hold them all,
// as many as the packer gets onto a whole sheet.
std::vector<stbrp_rect> PackNextSheet(std::span<const TSheetCell> cells, std::span<const std::size_t> left,
                                      const TSheetGeometry& geometry) {
    const std::int64_t room = RoomSide(geometry);
    std::int64_t area = 0;
    std::int64_t longest = 0;
    for (const std::size_t index : left) {
        const std::int64_t w = TakenWidth(cells[index], geometry);
        const std::int64_t h = TakenHeight(cells[index], geometry);
        area += w * h;
        longest = std::max({longest, w, h});
    }
    if (area <= room * room) {
        const double side = std::ceil(std::sqrt(static_cast<double>(area)));
        for (const double stretch : {1.0, 1.04, 1.08, 1.15, 1.25, 1.4, 1.6, 2.0}) {
            const std::int64_t box = std::clamp(static_cast<std::int64_t>(side * stretch), longest, room);
            std::vector<stbrp_rect> rects = PackIntoBox(cells, left, geometry, box, box);
            if (AllPacked(rects)) return rects;
            if (box == room) return rects;
        }
    }
    return PackIntoBox(cells, left, geometry, room, room);
}

void PlanPacked(std::span<const TSheetCell> cells, const TSheetGeometry& geometry, TSheetExtents& extents) {
    std::vector<std::size_t> left;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (HasPixels(cells[i])) {
            left.push_back(i);
        } else {
            extents.Place(i, cells[i], 0, 0, 0);
        }
    }
    for (std::int32_t sheet = 0; !left.empty(); ++sheet) {
        const std::vector<stbrp_rect> rects = PackNextSheet(cells, left, geometry);
        std::vector<std::size_t> next;
        for (const stbrp_rect& rect : rects) {
            const std::size_t index = left[static_cast<std::size_t>(rect.id)];
            if (rect.was_packed) {
                extents.Place(index, cells[index], sheet, rect.x, rect.y);
            } else {
                next.push_back(index);
            }
        }
        // Every cell fits on an empty sheet, so each sheet takes at least one.
        if (next.size() == left.size()) throw Error("The sprite sheet's cells could not be packed.");
        left = std::move(next);
    }
}

}  // namespace

bool FitsOnSheet(const TSheetCell& cell, const TSheetGeometry& geometry) {
    const std::int64_t room = RoomSide(geometry);
    return !HasPixels(cell) || (TakenWidth(cell, geometry) <= room && TakenHeight(cell, geometry) <= room);
}

TSheetPlan PlanSheet(std::span<const TSheetCell> cells, const TSheetGeometry& geometry) {
    if (geometry.Padding < 0) throw Error("The padding between cells cannot be negative.");
    if (geometry.Extrude < 0 || geometry.Border < 0) throw Error("The extrusion and the border cannot be negative.");
    if (geometry.MaxSide < 1) throw Error("The largest side of a sheet must be at least 1.");
    for (const TSheetCell& cell : cells) {
        if (!FitsOnSheet(cell, geometry)) throw Error("A cell does not fit on a sprite sheet of the largest side.");
    }
    TSheetPlan plan;
    plan.Positions.resize(cells.size());
    TSheetExtents extents(plan, geometry);
    if (geometry.Layout == TSheetLayout::Rows) {
        PlanRows(cells, geometry, extents);
    } else {
        PlanPacked(cells, geometry, extents);
    }
    extents.Finish();
    if (plan.Sheets.empty()) plan.Sheets.push_back({});
    return plan;
}

void PlaceOnSheet(std::uint8_t* sheet, std::int32_t sheetWidth, TSheetPosition at, const TCellPixels& cell,
                  std::int32_t extrude) {
    const std::int32_t width = cell.Width;
    const std::int32_t height = cell.Height;
    const std::size_t sheetPitch = 4 * static_cast<std::size_t>(sheetWidth);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    const std::size_t cellPitch = 4 * static_cast<std::size_t>(cell.Pitch);
    const auto sheetRow = [&](std::int64_t y) { return sheet + static_cast<std::size_t>(at.Y + y) * sheetPitch; };
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(sheetRow(y) + 4 * static_cast<std::size_t>(at.X), cell.Pixels + static_cast<std::size_t>(y) * cellPitch, rowBytes);
    }
    if (extrude <= 0 || width <= 0 || height <= 0) return;
    // Each row's end pixels outwards, then the top and bottom rows (their ends included) up and down.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = sheetRow(y) + 4 * static_cast<std::size_t>(at.X);
        for (std::int32_t e = 1; e <= extrude; ++e) {
            std::memcpy(row - 4 * static_cast<std::ptrdiff_t>(e), row, 4);
            std::memcpy(row + 4 * static_cast<std::size_t>(width - 1 + e), row + 4 * static_cast<std::size_t>(width - 1), 4);
        }
    }
    const std::size_t outerX = 4 * static_cast<std::size_t>(at.X - extrude);
    const std::size_t outerBytes = 4 * static_cast<std::size_t>(width + 2 * extrude);
    for (std::int32_t e = 1; e <= extrude; ++e) {
        std::memcpy(sheetRow(-e) + outerX, sheetRow(0) + outerX, outerBytes);
        std::memcpy(sheetRow(height - 1 + e) + outerX, sheetRow(height - 1) + outerX, outerBytes);
    }
}

}  // namespace qva
