#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "decode/frame_payload.h"

// Run-length colour streams drawn straight into rows, without decoding them into a band first:
// a repeat run is prepared once and drawn as one piece per row it covers, a literal run is
// drawn from its stored words.
namespace qva {

// Takes the runs of a band's colour stream into the rows of `area`, through `pixels`, which
// draws the pieces of one row:
//   kBytes                                     bytes per destination pixel
//   Prepare(colour) -> prepared                 what a repeat of `colour` draws, worked out once
//   FillPiece(out, count, room, prepared)       `count` pixels of a repeat from `out` on
//   CopyPiece(words, out, count, room, stored)  `count` pixels from the stored words `words`
// `room` is how many pixels of the row's visible part start at `out` (at least `count`) and
// `stored` how many stored words of the chunk start at `words`; a policy may write ahead into
// that room where the pieces that follow write again. Each piece is cut at the row's end; the
// columns of a row that lie outside the frame are passed over.
template <typename Pixels>
class TRunsToRows {
public:
    TRunsToRows(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixels pixels)
        : Pixels_(pixels),
          Origin_(origin + static_cast<std::ptrdiff_t>(area.Top) * pitch +
                  static_cast<std::ptrdiff_t>(Pixels::kBytes) * area.Left),
          Pitch_(pitch),
          Height_(area.Height),
          RowLength_(area.RowLength),
          Visible_(static_cast<std::size_t>(area.Width)),
          SourceEnd_(area.ColourRuns->Source().data() + area.ColourRuns->Source().size()) {
        StartRow();
    }

    void Fill(std::size_t count, std::uint16_t colour) {
        const auto prepared = Pixels_.Prepare(colour);
        ForEachPiece(count, [&](std::size_t, std::uint8_t* out, std::size_t shown) {
            Pixels_.FillPiece(out, shown, Visible_ - Column_, prepared);
        });
    }

    void Copy(const std::uint8_t* values, std::size_t first, std::size_t count) {
        const std::uint8_t* words = values + 2 * first;
        ForEachPiece(count, [&](std::size_t done, std::uint8_t* out, std::size_t shown) {
            const std::uint8_t* from = words + 2 * done;
            Pixels_.CopyPiece(from, out, shown, Visible_ - Column_, static_cast<std::size_t>(SourceEnd_ - from) / 2);
        });
    }

private:
    // Calls piece(done, out, shown) for the visible part of each row piece of the next `count`
    // words: `done` words of them come before the piece and `out` is where its first pixel goes.
    template <typename Piece>
    void ForEachPiece(std::size_t count, Piece piece) {
        // Most runs end inside the visible part of the row they start in.
        if (Column_ + count < Visible_) {
            piece(0, Row_ + Pixels::kBytes * Column_, count);
            Column_ += count;
            return;
        }
        std::size_t done = 0;
        while (done < count) {
            const std::size_t taken = std::min(count - done, RowLength_ - Column_);
            if (Column_ < Visible_) piece(done, Row_ + Pixels::kBytes * Column_, std::min(taken, Visible_ - Column_));
            done += taken;
            Column_ += taken;
            if (Column_ == RowLength_) {
                Column_ = 0;
                ++RowIndex_;
                StartRow();
            }
        }
    }

    void StartRow() {
        if (RowIndex_ < Height_) Row_ = Origin_ + static_cast<std::ptrdiff_t>(RowIndex_) * Pitch_;
    }

    Pixels Pixels_;
    std::uint8_t* Origin_;  // the area's first pixel
    std::int32_t Pitch_;
    int Height_;
    std::size_t RowLength_;
    std::size_t Visible_;
    const std::uint8_t* SourceEnd_;
    int RowIndex_ = 0;
    std::size_t Column_ = 0;
    std::uint8_t* Row_ = nullptr;
};

// The area's rows from its colour stream; what the stream does not reach is the zero word.
template <typename Pixels>
void DrawRuns(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixels pixels) {
    TRunsToRows<Pixels> rows(area, origin, pitch, pixels);
    const std::size_t count = static_cast<std::size_t>(area.Height) * area.RowLength;
    const std::size_t decoded = area.ColourRuns->DecodeTo(count, rows);
    if (decoded < count) rows.Fill(count - decoded, 0);
}

}  // namespace qva
