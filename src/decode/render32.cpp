#include "decode/render.h"

#include <algorithm>
#include <cstring>

#include "decode/frame_payload.h"
#include "decode/pixel_rows.h"

namespace qva {
namespace {

void StorePixel32(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, sizeof value); }

// How the colour words of a run-length plane become 32-bit pixels: Pixel for one word, Row
// for a row of stored words.
struct TArgb4444Pixels {
    static std::uint32_t Pixel(std::uint16_t colour) { return ((colour & 0xF000u) << 16) | Rgb4ToPixel32(colour); }
    static void Row(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        WidenRowArgb4444(words, out, count);
    }
};
struct TRgb565OpaquePixels {
    static std::uint32_t Pixel(std::uint16_t colour) { return 0xFF000000u | Rgb565ToPixel32(colour); }
    static void Row(const std::uint8_t* words, std::uint8_t* out, std::size_t count) {
        WidenRowRgb565Opaque(words, out, count);
    }
};

// Takes the runs of a band's colour stream straight into 32-bit rows: a repeat converts its
// word once, a literal converts from the stored bytes. Each piece is cut at the row's end;
// the columns of a row that lie outside the frame are passed over.
//
// Short runs are stored as one piece of a fixed size where the row's visible part has room
// for it, which keeps the branches predictable: the pixels past the run's end that this
// writes lie further on in that part, where the pieces that follow write again.
template <typename Pixels>
class TRunsToRows {
public:
    TRunsToRows(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch)
        : Origin_(origin + static_cast<std::ptrdiff_t>(area.Top) * pitch + static_cast<std::ptrdiff_t>(4) * area.Left),
          Pitch_(pitch),
          Height_(area.Height),
          RowLength_(area.RowLength),
          Visible_(static_cast<std::size_t>(area.Width)),
          SourceEnd_(area.ColourRuns->Source().data() + area.ColourRuns->Source().size()) {
        StartRow();
    }

    void Fill(std::size_t count, std::uint16_t colour) {
        const std::uint32_t pixel = Pixels::Pixel(colour);
        ForEachPiece(count, [&](std::size_t, std::uint8_t* out, std::size_t shown) {
            if (shown <= kShortRun && kShortRun <= Visible_ - Column_) {
                StoreRepeat(out, pixel, kShortRun);
            } else {
                StoreRepeat(out, pixel, shown);
            }
        });
    }

    // A short literal reads on past its run only where the stored chunk holds the bytes.
    void Copy(const std::uint8_t* values, std::size_t first, std::size_t count) {
        const std::uint8_t* words = values + 2 * first;
        ForEachPiece(count, [&](std::size_t done, std::uint8_t* out, std::size_t shown) {
            const std::uint8_t* from = words + 2 * done;
            const bool fixed = shown <= kShortRun && kShortRun <= Visible_ - Column_ &&
                               2 * kShortRun <= static_cast<std::size_t>(SourceEnd_ - from);
            Pixels::Row(from, out, fixed ? kShortRun : shown);
        });
    }

private:
    static constexpr std::size_t kShortRun = 16;

    static void StoreRepeat(std::uint8_t* out, std::uint32_t pixel, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) StorePixel32(out + 4 * i, pixel);
    }

    // Calls piece(done, out, shown) for the visible part of each row piece of the next `count`
    // words: `done` words of them come before the piece and `out` is where its first pixel goes.
    template <typename Piece>
    void ForEachPiece(std::size_t count, Piece piece) {
        // Most runs end inside the visible part of the row they start in.
        if (Column_ + count < Visible_) {
            piece(0, Row_ + 4 * Column_, count);
            Column_ += count;
            return;
        }
        std::size_t done = 0;
        while (done < count) {
            const std::size_t taken = std::min(count - done, RowLength_ - Column_);
            if (Column_ < Visible_) piece(done, Row_ + 4 * Column_, std::min(taken, Visible_ - Column_));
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
void StoreRuns32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    TRunsToRows<Pixels> rows(area, origin, pitch);
    const std::size_t count = static_cast<std::size_t>(area.Height) * area.RowLength;
    const std::size_t decoded = area.ColourRuns->DecodeTo(count, rows);
    if (decoded < count) rows.Fill(count - decoded, 0);
}

void StoreArea32(const TDecodedArea& area, std::uint8_t* origin, std::int32_t pitch) {
    if (area.ColourRuns != nullptr) {  // only the kinds without an alpha plane come as streams
        if (area.Pixels == TAreaPixels::Rgb565Keyed) {
            StoreRuns32<TRgb565OpaquePixels>(area, origin, pitch);  // opaque, as below
        } else {
            StoreRuns32<TArgb4444Pixels>(area, origin, pitch);
        }
        return;
    }
    switch (area.Pixels) {
        case TAreaPixels::Argb4444:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                 std::size_t count) { WidenRowArgb4444(colours, row, count); });
            break;
        case TAreaPixels::Argb4444Alpha8:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                 std::size_t count) { WidenRowArgb4444Alpha8(colours, alpha, row, count); });
            break;
        case TAreaPixels::Rgb565Alpha8:
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t* alpha, std::uint8_t* row,
                                 std::size_t count) { WidenRowRgb565Alpha8(colours, alpha, row, count); });
            break;
        case TAreaPixels::Rgb565Keyed:  // the colour key means nothing here: every pixel is opaque
            ForEachAreaRow<4>(area, origin, pitch,
                              [](const std::uint16_t* colours, const std::uint8_t*, std::uint8_t* row,
                                 std::size_t count) { WidenRowRgb565Opaque(colours, row, count); });
            break;
    }
}

}  // namespace

bool RenderFrame32(TReadStream& reader, const TFrameTable& table, std::int32_t frame, void* destination,
                   std::int32_t pitch) {
    const TQvaFrameHeader* header = table.FrameHeader(frame);
    if (header == nullptr) return false;
    auto* origin = static_cast<std::uint8_t*>(destination);
    return DecodeFramePayload(reader, table.Format(), table.FrameOffset(frame), *header,
                              [&](const TDecodedArea& area) { StoreArea32(area, origin, pitch); },
                              TColourRuns::AsStream);
}

}  // namespace qva
