#pragma once

#include <cstdint>
#include <vector>

#include "archive/formats.h"
#include "archive/records.h"
#include "decode/frame_payload.h"

namespace qva {

// What the areas a frame's payload hands over cover of the frame, for renderers that write
// every pixel of it themselves instead of having the caller clear or fill it first.
//
// The frame is taken as a grid of kTilePitch x kTilePitch slots, one per tile. Every area lies in slots
// whose left column it starts at or before and covers them from their top row down, band
// after band: a tile's from its own slot's corner, a whole-frame plane's from the frame's.
// So a slot's cover is its covered width and the covered rows from its top.
class TFrameCoverage {
public:
    explicit TFrameCoverage(const TQvaFrameHeader& header);

    void Note(const TDecodedArea& area);

    // Calls gap(left, top, width, height) for each rectangle of the frame that no area covered.
    template <typename Gap>
    void ForEachGap(Gap gap) const {
        for (int row = 0; row < SlotRows_; ++row) {
            for (int column = 0; column < SlotColumns_; ++column) {
                const TCover& cover = Covers_[static_cast<std::size_t>(row * SlotColumns_ + column)];
                const int left = kSlotSide * column;
                const int top = kSlotSide * row;
                const int width = SlotExtent(left, Width_);
                const int height = SlotExtent(top, Height_);
                if (cover.Rows == 0) {
                    gap(left, top, width, height);
                    continue;
                }
                if (cover.Width < width) gap(left + cover.Width, top, width - cover.Width, cover.Rows);
                if (cover.Rows < height) gap(left, top + cover.Rows, width, height - cover.Rows);
            }
        }
    }

private:
    // One slot a tile: the tiles' grid.
    static constexpr int kSlotSide = kTilePitch;

    struct TCover {
        int Width = 0;
        int Rows = 0;
    };

    static int SlotExtent(int start, int size) { return size - start < kSlotSide ? size - start : kSlotSide; }

    int Width_;
    int Height_;
    int SlotColumns_;
    int SlotRows_;
    std::vector<TCover> Covers_;
};

}  // namespace qva
