#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "archive/byte_order.h"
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
// Pixels with kAlphaPlane set take the area's alpha bytes (its Alpha, one band of all its rows)
// beside the colours, `alpha` being the piece's first pixel's byte:
//   FillPiece(out, alpha, count, room, prepared)
//   CopyPiece(words, alpha, out, count, room, stored)
//   ShortRun(values, literal, alpha, out, count)
//
// Most runs lie inside the visible part of one row, or of two in areas shown whole: DrawWholeRuns
// walks those with its state in locals. Any other piece of a run goes through Fill and Copy, the
// stream's sink, which take whatever the stream gives.
template <typename Pixels>
class TRunsToRows {
public:
    static constexpr bool kAlphaPlane = requires { requires Pixels::kAlphaPlane; };

    TRunsToRows(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixels pixels)
        : Pixels_(pixels),
          Origin_(origin + static_cast<std::ptrdiff_t>(area.Top) * pitch +
                  static_cast<std::ptrdiff_t>(Pixels::kBytes) * area.Left),
          Pitch_(pitch),
          Height_(area.Height),
          RowLength_(area.RowLength),
          Visible_(static_cast<std::size_t>(area.Width)),
          SourceEnd_(area.ColourRuns->Source().data() + area.ColourRuns->Source().size()),
          Alpha_(AlphaOf(area)) {
        StartRow();
    }

    // How many of the area's elements are still to come.
    std::size_t Left() const {
        return static_cast<std::size_t>(Height_ - RowIndex_) * RowLength_ - Column_;
    }

    void Fill(std::size_t count, std::uint16_t colour) {
        const auto prepared = Pixels_.Prepare(colour);
        ForEachPiece(count, [&](std::size_t, std::uint8_t* out, std::size_t shown) {
            if constexpr (kAlphaPlane) {
                Pixels_.FillPiece(out, AlphaAtColumn(), shown, Visible_ - Column_, prepared);
            } else {
                Pixels_.FillPiece(out, shown, Visible_ - Column_, prepared);
            }
        });
    }

    void Copy(const std::uint8_t* values, std::size_t first, std::size_t count) {
        const std::uint8_t* words = values + 2 * first;
        ForEachPiece(count, [&](std::size_t done, std::uint8_t* out, std::size_t shown) {
            const std::uint8_t* from = words + 2 * done;
            if constexpr (kAlphaPlane) {
                Pixels_.CopyPiece(from, AlphaAtColumn(), out, shown, Visible_ - Column_, static_cast<std::size_t>(SourceEnd_ - from) / 2);
            } else {
                Pixels_.CopyPiece(from, out, shown, Visible_ - Column_, static_cast<std::size_t>(SourceEnd_ - from) / 2);
            }
        });
    }

    // Draws the stream's runs from its next control byte on while each ends inside the visible
    // part of the row it starts in or, where rows are shown whole, of the row below, which is
    // then still in the area; stops before the first other run, or one that the stream does not
    // hold whole. The stream must stand between runs.
    void DrawWholeRuns(TRle16Stream& runs) {
        static_assert(kWholeRunBytes >= 1 + 2 * static_cast<std::ptrdiff_t>(Pixels::kShortRun));
        // The visible pixels from the next one to the row's end; none in the columns past the frame.
        const auto visible = static_cast<std::ptrdiff_t>(Visible_);
        std::ptrdiff_t room = visible - static_cast<std::ptrdiff_t>(Column_);
        if (room <= 0) return;
        // Walked on locals: the pixels' byte stores could otherwise be this object's, and the
        // compiler would reload its members after each of them.
        Pixels pixels = Pixels_;
        const std::uint8_t* const end = SourceEnd_;
        const std::uint8_t* const source = runs.Source().data();
        const std::uint8_t* in = source + runs.NextRun();
        std::uint8_t* out = Row_ + Pixels::kBytes * Column_;
        // The alpha byte of the pixel at `out`: the plane's rows follow each other as the rows
        // that a run may go on into do.
        TAlphaStart alpha = AlphaAtColumn();
        // Rows below this one into which a run may go on: none where the rows have hidden columns.
        int rowsBelow = Visible_ == RowLength_ ? Height_ - 1 - RowIndex_ : 0;
        const std::ptrdiff_t toNextRow = Pitch_ - static_cast<std::ptrdiff_t>(Pixels::kBytes) * visible;
        // Takes the run at `at` unless it is one to stop before, and returns its bytes, 0 for one
        // to stop before; `whole` (std::true_type) says that the chunk holds its every byte and
        // the kShortRun words after its control byte. The loops alone move `in`: captured by the
        // lambda, it was kept on the stack, and each run's next control byte waited on a store.
        auto take = [&](const std::uint8_t* at, auto whole) -> std::size_t {
            constexpr bool Whole = decltype(whole)::value;
            const TRle16Stream::TRun run = Whole ? TRle16Stream::RunAt(at) : TRle16Stream::RunAt(at, end);
            if (run.Bytes == 0) return 0;
            const std::uint8_t* values = at + 1;
            const auto units = static_cast<std::ptrdiff_t>(run.Units);
            if (units < room) {
                if (!DrawShortRun<Whole>(pixels, end, run.Literal, values, alpha, out, run.Units, room)) {
                    DrawPiece(pixels, end, run, values, alpha, out, run.Units, static_cast<std::size_t>(room));
                }
                out += Pixels::kBytes * run.Units;
                Advance(alpha, run.Units);
                room -= units;
            } else if (rowsBelow > 0 && units - room < visible) {
                const auto first = static_cast<std::size_t>(room);
                DrawPiece(pixels, end, run, values, alpha, out, first, first);
                out += static_cast<std::ptrdiff_t>(Pixels::kBytes * first) + toNextRow;
                Advance(alpha, first);
                --rowsBelow;
                const std::size_t rest = run.Units - first;
                const std::uint8_t* restValues = run.Literal ? values + 2 * first : values;
                if (!DrawShortRun<false>(pixels, end, run.Literal, restValues, alpha, out, rest, visible)) {
                    DrawPiece(pixels, end, run, restValues, alpha, out, rest, Visible_);
                }
                out += Pixels::kBytes * rest;
                Advance(alpha, rest);
                room = visible - static_cast<std::ptrdiff_t>(rest);
            } else {
                return 0;
            }
            return run.Bytes;
        };
        std::size_t taken = 1;
        for (; taken != 0 && end - in >= kWholeRunBytes; in += taken) taken = take(in, std::true_type{});
        for (; taken != 0 && in < end; in += taken) taken = take(in, std::false_type{});
        runs.TakenUpTo(static_cast<std::size_t>(in - source));
        if (Visible_ == RowLength_) RowIndex_ = Height_ - 1 - rowsBelow;
        StartRow();
        Column_ = static_cast<std::size_t>(visible - room);
    }

private:
    // From this many bytes before the chunk's end on, a run's bytes may not all lie in it: the
    // longest run takes 1 + 127 * 2, and a short run's group reads 16 words after its control byte.
    static constexpr std::ptrdiff_t kWholeRunBytes = 1 + 127 * 2;

    // The longest repeat that the pixels' ShortRun takes: Pixels::kShortRepeat where they say,
    // else as long as a literal.
    static constexpr std::size_t ShortRepeat() {
        if constexpr (requires { Pixels::kShortRepeat; }) {
            static_assert(Pixels::kShortRepeat >= Pixels::kShortRun);
            return Pixels::kShortRepeat;
        } else {
            return Pixels::kShortRun;
        }
    }

    // Draws a short run, or the rest of one in the next row, with the pixels' ShortRun(values,
    // literal, out, count) where they have one and the piece is short enough for it: it takes
    // literals of up to Pixels::kShortRun elements and repeats of up to ShortRepeat() in one
    // shape, reads kShortRun stored words and may write into ShortRepeat() pixels of the row's
    // visible part (see the pixels). False when it has not drawn the run.
    static constexpr bool HasShortRun =
        kAlphaPlane ? requires(Pixels& p, const std::uint8_t* in, std::uint8_t* out) { p.ShortRun(in, true, in, out, 1); }
                    : requires(Pixels& p, const std::uint8_t* in, std::uint8_t* out) { p.ShortRun(in, true, out, 1); };

    // With an alpha plane, the short run's pixels take kShortRun alpha bytes from `alpha` on,
    // which lie in the plane's row as the pixels lie in the row's visible part.
    template <bool Whole, typename Alpha>
    static bool DrawShortRun(Pixels& pixels, const std::uint8_t* end, bool literal, const std::uint8_t* values,
                             Alpha alpha, std::uint8_t* out, std::size_t count, std::ptrdiff_t room) {
        if constexpr (HasShortRun) {
            constexpr auto kShort = static_cast<std::ptrdiff_t>(Pixels::kShortRun);
            // Chosen by a mask, not a branch on the kind of run, which sprites mix unpredictably.
            const std::size_t longest =
                ShortRepeat() ^ ((ShortRepeat() ^ Pixels::kShortRun) & (std::size_t{0} - literal));
            if (count > longest || room < static_cast<std::ptrdiff_t>(ShortRepeat()) ||
                (!Whole && end - values < 2 * kShort)) {
                return false;
            }
            if constexpr (kAlphaPlane) {
                pixels.ShortRun(values, literal, alpha, out, count);
            } else {
                pixels.ShortRun(values, literal, out, count);
            }
            return true;
        } else {
            return false;
        }
    }

    // A piece of a whole run: `values` are the stored words of the piece's first pixel for a
    // literal, the repeated word for a repeat; the chunk ends at `end`.
    template <typename Alpha>
    static void DrawPiece(Pixels& pixels, const std::uint8_t* end, const TRle16Stream::TRun& run,
                          const std::uint8_t* values, Alpha alpha, std::uint8_t* out, std::size_t count,
                          std::size_t room) {
        const auto stored = static_cast<std::size_t>(end - values) / 2;
        if constexpr (kAlphaPlane) {
            if (run.Literal) {
                pixels.CopyPiece(values, alpha, out, count, room, stored);
            } else {
                pixels.FillPiece(out, alpha, count, room, pixels.Prepare(LoadU16(values)));
            }
        } else if (run.Literal) {
            pixels.CopyPiece(values, out, count, room, stored);
        } else {
            pixels.FillPiece(out, count, room, pixels.Prepare(LoadU16(values)));
        }
    }

    // Calls piece(done, out, shown) for the visible part of each row piece of the next `count`
    // words: `done` words of them come before the piece and `out` is where its first pixel goes.
    template <typename Piece>
    void ForEachPiece(std::size_t count, Piece piece) {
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

    // The alpha byte of the current row's pixel at Column_, for pixels with kAlphaPlane.
    auto AlphaAtColumn() const {
        if constexpr (kAlphaPlane) {
            return Alpha_ + static_cast<std::size_t>(RowIndex_) * RowLength_ + Column_;
        } else {
            return TNoAlpha{};
        }
    }
    template <typename Alpha>
    static void Advance(Alpha& alpha, std::size_t count) {
        if constexpr (kAlphaPlane) alpha += count;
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
    // The area's first alpha byte, for pixels with kAlphaPlane; the others keep nothing.
    struct TNoAlpha {};
    using TAlphaStart = std::conditional_t<kAlphaPlane, const std::uint8_t*, TNoAlpha>;
    static TAlphaStart AlphaOf(const TDecodedArea& area) {
        if constexpr (kAlphaPlane) {
            return area.Alpha.data();
        } else {
            return {};
        }
    }
    [[no_unique_address]] TAlphaStart Alpha_;
    int RowIndex_ = 0;
    std::size_t Column_ = 0;
    std::uint8_t* Row_ = nullptr;
};

// The area's rows from its colour stream; what the stream does not reach is the zero word.
template <typename Pixels>
void DrawRuns(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch, Pixels pixels) {
    TRle16Stream& runs = *area.ColourRuns;
    TRunsToRows<Pixels> rows(area, origin, pitch, pixels);
    for (std::size_t left = rows.Left(); left > 0; left = rows.Left()) {
        if (runs.BetweenRuns()) {
            rows.DrawWholeRuns(runs);
            left = rows.Left();
            if (left == 0) return;
        }
        // A run that the last band cut, that goes on past the row below or into hidden
        // columns, or that ends the area.
        if (runs.DecodeRunTo(left, rows) == 0) {
            rows.Fill(left, 0);
            return;
        }
    }
}

}  // namespace qva
