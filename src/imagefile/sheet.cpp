/*
 * Plans where pictures go on a sprite sheet and copies them there. PlanSheet checks the padded
 * cells against the picture budget, lays them out in rows or through stb_rect_pack, and checks the
 * finished sheet again. The packed layout compares the strip widths it tries and keeps the best
 * plan. The caller then allocates the sheet and passes each planned position to PlaceOnSheet.
 */
#include "imagefile/sheet.h"

#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "archive/errors.h"
#include "archive/picture_budget.h"

namespace qva {

namespace {

bool HasPixels(const TSheetCell& cell) { return cell.Width > 0 && cell.Height > 0; }

constexpr std::string_view kSheetPicture = "The sprite sheet";

// The room the cells need with their padding, within the picture budget.
std::int64_t PaddedArea(std::span<const TSheetCell> cells, std::int32_t padding) {
    std::int64_t area = 0;
    for (const TSheetCell& cell : cells) {
        if (!HasPixels(cell)) continue;
        area += (std::int64_t{cell.Width} + padding) * (std::int64_t{cell.Height} + padding);
        // Checked after each cell, so a sum over the budget is refused before further cells add to
        // it.
        CheckPicturePixels(kSheetPicture, area);
    }
    return area;
}

// A new row starts whenever Row differs from the previous cell's, so the cells of one row must be
// adjacent: Row values 0, 1, 0 make three rows. Cells 10 and 20 wide with padding 2 land at x 0
// and 12, and the sheet is 32 wide.
TSheetPlan PlanRows(std::span<const TSheetCell> cells, std::int32_t padding) {
    TSheetPlan plan;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t rowHeight = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const TSheetCell& cell = cells[i];
        if (i > 0 && cell.Row != cells[i - 1].Row) {
            // A row whose cells have no pixels has height 0 and takes neither room nor padding.
            if (rowHeight > 0) y += rowHeight + padding;
            x = 0;
            rowHeight = 0;
        }
        // Added even for a cell without pixels, so that Positions keeps one entry per cell.
        plan.Positions.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
        if (!HasPixels(cell)) continue;
        plan.Width = static_cast<std::int32_t>(std::max<std::int64_t>(plan.Width, x + cell.Width));
        plan.Height = static_cast<std::int32_t>(std::max<std::int64_t>(plan.Height, y + cell.Height));
        x += std::int64_t{cell.Width} + padding;
        rowHeight = std::max<std::int64_t>(rowHeight, cell.Height);
    }
    return plan;
}

// One packing into a strip `width` wide and as high as needed; nothing when a cell is wider.
std::optional<TSheetPlan> PackIntoWidth(std::span<const TSheetCell> cells, std::int32_t padding, int width,
                                        int height) {
    std::vector<stbrp_rect> rects(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        rects[i].id = static_cast<int>(i);
        // Padding is added to the right and bottom of each cell so that the packer keeps
        // neighbours apart.
        rects[i].w = HasPixels(cells[i]) ? cells[i].Width + padding : 0;
        rects[i].h = HasPixels(cells[i]) ? cells[i].Height + padding : 0;
    }
    // With as many nodes as the strip has columns, the packer can place cells at any x without
    // rounding their widths up.
    std::vector<stbrp_node> nodes(static_cast<std::size_t>(width));
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes.data(), width);
    if (!stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()))) return std::nullopt;
    TSheetPlan plan;
    // The packer puts the rectangles back in their input order, so rects[i] still belongs to
    // cells[i].
    for (std::size_t i = 0; i < cells.size(); ++i) {
        plan.Positions.push_back({rects[i].x, rects[i].y});
        if (!HasPixels(cells[i])) continue;
        // Measured without the padding, which leaves no border at the right or bottom edge.
        plan.Width = std::max(plan.Width, rects[i].x + cells[i].Width);
        plan.Height = std::max(plan.Height, rects[i].y + cells[i].Height);
    }
    return plan;
}

TSheetPlan PlanPacked(std::span<const TSheetCell> cells, std::int32_t padding, std::int64_t area) {
    std::int64_t widest = 0;
    std::int64_t heights = 0;
    for (const TSheetCell& cell : cells) {
        if (!HasPixels(cell)) continue;
        widest = std::max<std::int64_t>(widest, cell.Width + padding);
        // The height of all padded cells stacked in one column, used as the strip's height limit.
        heights += cell.Height + padding;
    }
    // No cell has pixels: PlanRows then gives every cell position 0, 0 and a sheet of size 0, and
    // no strip of width 0 reaches the packer.
    if (widest == 0) return PlanRows(cells, padding);
    // The packer counts in int; a budget raised that far is more than it can take.
    if (heights > std::numeric_limits<int>::max() / 2) throw Error("Too many frames to pack on one sheet.");
    // A few strip widths from about the square root of the area up; the smallest sheet wins,
    // the squarer one of equals.
    const auto side = static_cast<std::int64_t>(std::ceil(std::sqrt(static_cast<double>(area))));
    std::optional<TSheetPlan> best;
    for (const double stretch : {1.0, 1.15, 1.3, 1.6, 2.0}) {
        // A strip must be at least as wide as the widest padded cell. For an area of 10000, `side`
        // is 100 and a stretch of 1.6 asks for 160.
        const std::int64_t width = std::max(widest, static_cast<std::int64_t>(static_cast<double>(side) * stretch));
        auto plan = PackIntoWidth(cells, padding, static_cast<int>(width), static_cast<int>(heights));
        if (!plan) continue;
        const auto size = [](const TSheetPlan& p) { return std::int64_t{p.Width} * p.Height; };
        const auto skew = [](const TSheetPlan& p) { return std::abs(std::int64_t{p.Width} - p.Height); };
        if (!best || size(*plan) < size(*best) || (size(*plan) == size(*best) && skew(*plan) < skew(*best))) {
            best = std::move(plan);
        }
        if (width == widest) break;
    }
    if (!best) throw Error("The sprite sheet's cells could not be packed.");
    return *best;
}

}  // namespace

TSheetPlan PlanSheet(std::span<const TSheetCell> cells, TSheetLayout layout, std::int32_t padding) {
    // Comes first because every size below includes the padding.
    if (padding < 0) throw Error("The padding between cells cannot be negative.");
    const std::int64_t area = PaddedArea(cells, padding);
    TSheetPlan plan = layout == TSheetLayout::Rows ? PlanRows(cells, padding) : PlanPacked(cells, padding, area);
    // Gaps can make the sheet much larger than its cells: with no padding, 100 x 1 and 1 x 100
    // cells on two rows cover 200 pixels but need a sheet of 100 x 101.
    CheckPictureSize(kSheetPicture, plan.Width, plan.Height);
    return plan;
}

// The cell must lie wholly within the sheet, and the two buffers must not overlap. On a sheet 100
// wide, a cell at X 3, Y 2 starts at byte 2 * 400 + 12 = 812.
void PlaceOnSheet(std::uint8_t* sheet, std::int32_t sheetWidth, TSheetPosition at, const std::uint8_t* pixels,
                  std::int32_t width, std::int32_t height) {
    const std::size_t sheetPitch = 4 * static_cast<std::size_t>(sheetWidth);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(sheet + (static_cast<std::size_t>(at.Y) + static_cast<std::size_t>(y)) * sheetPitch +
                        4 * static_cast<std::size_t>(at.X),
                    pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes);
    }
}

}  // namespace qva
