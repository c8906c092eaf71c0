/*
 * Records how much of each grid slot the decoded areas fill. Note splits an area over the slots it
 * touches and only ever grows their extents, which ForEachGap later reads.
 */
#include "decode/frame_coverage.h"

#include <algorithm>

namespace qva {

namespace {

// Rounds up: 600 pixels need 3 slots of 256.
int SlotsFor(int size, int side) { return size > 0 ? (size + side - 1) / side : 0; }

}  // namespace

TFrameCoverage::TFrameCoverage(const TQvaFrameHeader& header)
    : Width_(header.Width),
      Height_(header.Height),
      SlotColumns_(header.Height > 0 ? SlotsFor(header.Width, kSlotSide) : 0),
      SlotRows_(header.Width > 0 ? SlotsFor(header.Height, kSlotSide) : 0),
      Covers_(static_cast<std::size_t>(SlotColumns_) * static_cast<std::size_t>(SlotRows_)) {}

void TFrameCoverage::Note(const TDecodedArea& area) {
    // Areas are clipped to the frame and never empty.
    const int right = area.Left + area.Width;
    const int bottom = area.Top + area.Height;
    // The bottom edge is exclusive: rows 0 to 255 end at 256 and touch only slot row 0.
    for (int row = area.Top / kSlotSide; row <= (bottom - 1) / kSlotSide; ++row) {
        for (int column = area.Left / kSlotSide; column <= (right - 1) / kSlotSide; ++column) {
            TCover& cover = Covers_[static_cast<std::size_t>(row * SlotColumns_ + column)];
            const int left = kSlotSide * column;
            const int top = kSlotSide * row;
            // Extents count from the slot's corner: with a right edge of 600, column 2 starts at
            // 512 and gets 88.
            cover.Width = std::max(cover.Width, std::min(right, left + SlotExtent(left, Width_)) - left);
            cover.Rows = std::max(cover.Rows, std::min(bottom, top + SlotExtent(top, Height_)) - top);
        }
    }
}

}  // namespace qva
