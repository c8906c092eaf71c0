#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "archive/formats.h"
#include "decode/block_palette.h"
#include "decode/frame_payload.h"

// Block-coded colour planes drawn straight into rows, without decoding them into a band first:
// a block row's whole blocks go to the drawer as they are stored, and only what they leave of
// the visible row (a block the frame cuts, the words no block reaches) as decoded words.
namespace qva {

namespace blocks_detail {
inline constexpr std::array<std::uint16_t, 64> kZeroWords{};
}  // namespace blocks_detail

// Takes the block area `area` (its ColourBlocks) into its rows, through `pixels`:
//   kBytes                                                bytes per destination pixel
//   Blocks(blocks, count, out, pitch, rows, alpha, alphaPitch)
//       `count` whole blocks side by side, all their columns visible, from the stored bytes
//       `blocks` on; their first `rows` rows, the first from `out` on and each next one `pitch`
//       bytes further. `alpha` is the alpha byte of the first block's top-left pixel (rows
//       `alphaPitch` bytes apart), null for the kinds without an alpha plane.
//   Words(words, alpha, out, count)
//       `count` pixels of one row from the decoded colour words `words`, and `alpha` as above.
template <typename Pixels>
void DrawBlocks(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixels pixels) {
    const std::span<const std::uint8_t> blocks = *area.ColourBlocks;
    const std::size_t storedBlocks = blocks.size() / kBlockBytes;
    const std::size_t blocksPerRow = area.RowLength / kBlockSide;
    const auto width = static_cast<std::size_t>(area.Width);
    std::uint8_t* const first = origin + static_cast<std::ptrdiff_t>(area.Top) * pitch +
                                static_cast<std::ptrdiff_t>(Pixels::kBytes) * area.Left;
    for (int top = 0; top < area.Height; top += kBlockSide) {
        const int rows = std::min(kBlockSide, area.Height - top);
        const std::size_t rowStart = static_cast<std::size_t>(top / kBlockSide) * blocksPerRow;
        const std::size_t present = storedBlocks > rowStart ? std::min(blocksPerRow, storedBlocks - rowStart) : 0;
        const std::size_t whole = std::min(width / kBlockSide, present);
        std::uint8_t* const out = first + static_cast<std::ptrdiff_t>(top) * pitch;
        const std::uint8_t* const alpha =
            area.Alpha.empty() ? nullptr : area.Alpha.data() + static_cast<std::size_t>(top) * area.RowLength;
        if (whole > 0) pixels.Blocks(blocks.data() + rowStart * kBlockBytes, whole, out, pitch, rows, alpha, area.RowLength);
        const std::size_t done = kBlockSide * whole;
        if (done == width) continue;
        // What is left: the visible columns of a block the frame cuts, or words no block reaches.
        std::array<std::uint16_t, kBlockSide * kBlockSide> cut{};
        const bool blockCut = whole < present;
        if (blockCut) cut = BlockWords(blocks.data() + (rowStart + whole) * kBlockBytes);
        for (int r = 0; r < rows; ++r) {
            std::uint8_t* row = out + static_cast<std::ptrdiff_t>(r) * pitch + Pixels::kBytes * done;
            const std::uint8_t* rowAlpha = alpha == nullptr ? nullptr : alpha + static_cast<std::size_t>(r) * area.RowLength + done;
            std::size_t column = done;
            if (blockCut) {
                const std::size_t shown = width - done;  // fewer than a block's width
                pixels.Words(cut.data() + kBlockSide * r, rowAlpha, row, shown);
                continue;
            }
            while (column < width) {
                const std::size_t count = std::min(blocks_detail::kZeroWords.size(), width - column);
                pixels.Words(blocks_detail::kZeroWords.data(),
                             rowAlpha == nullptr ? nullptr : rowAlpha + (column - done), row + Pixels::kBytes * (column - done),
                             count);
                column += count;
            }
        }
    }
}

}  // namespace qva
