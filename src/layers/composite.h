#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "imagefile/bitmap16.h"
#include "layers/layer.h"

namespace qva {

// Where the shared reference point lies on a composite canvas (Left, Top) and the canvas
// size. A frame's top-left pixel goes to (CenterX + Left, CenterY + Top).
struct TCompositeBounds {
    static constexpr std::int32_t kStart = std::numeric_limits<std::int32_t>::min();
    std::int32_t Left = kStart;
    std::int32_t Top = kStart;
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    // Nothing is drawn on, or written for, a canvas without pixels.
    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

// The frame table of the entry's image and the entry's frame header in it; no header when the
// entry has no archive or the table lacks its frame.
struct TEntryFrame {
    std::shared_ptr<const TFrameTable> Table;
    const TQvaFrameHeader* Header = nullptr;
};
TEntryFrame EntryFrame(const TMyFrame& entry);

// The smallest canvas that holds every contributing frame of every entry of `layers`. An
// entry contributes when it has an archive and the frame table of its image has its frame (a
// table whose walk ran short has only the frames it reached). With no contributing entry, Left
// and Top stay at kStart and the size is 0 x 0. Moves no archive's current image.
TCompositeBounds ComputeCompositeBounds(std::span<TMyImage* const> layers);
TCompositeBounds ComputeCompositeBounds(const TMyImage& layer);

// The layer with the most entries, the first of equals (the upper one in the list);
// nullptr when `layers` is empty.
TMyImage* ChooseCurrentLayer(std::span<TMyImage* const> layers);

// The largest entry count among `layers`; 0 when there are none.
std::int32_t LargestCount(std::span<TMyImage* const> layers);

// Empties the canvas, then gives it the bounds' size with every pixel `background`;
// an empty canvas for empty bounds. Bounds over the picture budget throw PictureTooLargeError
// ("The composite picture is ...") with the canvas left empty.
void PrepareCanvas16(TBitmap16& canvas, const TCompositeBounds& bounds, std::uint32_t background);

// Readers of their own, one per archive, made on first use: what a thread other than the
// window's reads payloads through, leaving every archive's own reader alone.
class TArchiveReaders {
public:
    TReadStream& Of(const TQvaFile& archive);

private:
    std::map<const TQvaFile*, std::unique_ptr<TReadStream>> Readers_;
};

// The drawing functions below read through `readers`, or through each archive's own reader
// (the window's thread) when it is null.

// Draws the entry's frame with `tint` onto a canvas of these bounds, blended over what the
// canvas holds. Entries without an archive or frame, and frames that would not lie wholly
// inside the canvas, draw nothing.
void DrawEntry16(TBitmap16& canvas, const TCompositeBounds& bounds, const TMyFrame& entry, std::uint32_t tint,
                 TArchiveReaders* readers = nullptr);

// Fills the canvas with its fill colour, then draws entry `row` of each layer (those that
// have one) in order, each with its layer's tint, the first layer at the bottom.
void DrawCompositeRow16(TBitmap16& canvas, const TCompositeBounds& bounds, std::span<TMyImage* const> layers,
                        std::int32_t row, TArchiveReaders* readers = nullptr);

// What drawing the entry's frame holds besides the canvas, its decoding's working storage
// (DecodeWorkingBytes); 0 for an entry without a frame.
std::int64_t EntryDecodeBytes(const TMyFrame& entry);
// The most that drawing row `row` of the layers holds so: its entries are drawn one after another.
std::int64_t RowDecodeBytes(std::span<TMyImage* const> layers, std::int32_t row);

// A 32-bit canvas: Width x Height pixels of bytes B, G, R, A, rows top first, pitch 4 x Width.
// How refusals of the picture budget name a composite canvas.
inline constexpr std::string_view kCompositeCanvasName = "The composite picture";

struct TCanvas32 {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// Sizes the canvas to the bounds, every byte 0 (transparent black); over the picture budget as
// PrepareCanvas16.
void PrepareCanvas32(TCanvas32& canvas, const TCompositeBounds& bounds);

// Decodes the entry's frame, untinted, onto the canvas; the same placement and skips as
// DrawEntry16. The canvas is not cleared first.
void DrawEntry32(TCanvas32& canvas, const TCompositeBounds& bounds, const TMyFrame& entry,
                 TArchiveReaders* readers = nullptr);

}  // namespace qva
