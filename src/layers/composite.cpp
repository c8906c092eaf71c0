#include "layers/composite.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "decode/frame_payload.h"
#include "decode/render.h"
#include "imagefile/pixels32.h"

namespace qva {
namespace {

struct TPlacement {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

// The frame's top-left pixel on the canvas, when the whole frame lies inside it. Bounds
// computed over the entry always hold it; they may not after a frame table failed to load.
std::optional<TPlacement> PlaceFrame(const TQvaFrameHeader& frame, const TCompositeBounds& bounds) {
    if (frame.Width <= 0 || frame.Height <= 0) return std::nullopt;
    // Added in 64 bits, so extreme centres cannot wrap into a position that passes the check. Once
    // it has passed, both coordinates fit 32 bits.
    const std::int64_t x = std::int64_t{frame.CenterX} + bounds.Left;
    const std::int64_t y = std::int64_t{frame.CenterY} + bounds.Top;
    if (x < 0 || y < 0 || x + frame.Width > bounds.Width || y + frame.Height > bounds.Height) return std::nullopt;
    return TPlacement{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
}

// Sums that leave 32 bits wrap around as 32-bit arithmetic does: the two start values of
// an empty composite add up to 0.
std::int32_t Wrap32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// Gathers the bounds rule's maxima in 64 bits, where no sum can overflow.
class TBoundsBuilder {
public:
    // Left and Top are the farthest reach before the reference point, Right and Bottom the
    // farthest after it. Frames with CenterX -10, width 30 and CenterX -4, width 40 give Left 10
    // and Right 36, so the canvas is 46 wide and they start at x = 0 and x = 6.
    void Add(const TMyImage& layer) {
        for (const TMyFrame& entry : layer.Frames) {
            const TQvaFrameHeader* frame = EntryFrame(entry).Header;
            if (frame == nullptr) continue;
            Left_ = std::max<std::int64_t>(Left_, -std::int64_t{frame->CenterX});
            Top_ = std::max<std::int64_t>(Top_, -std::int64_t{frame->CenterY});
            Right_ = std::max<std::int64_t>(Right_, std::int64_t{frame->Width} + frame->CenterX);
            Bottom_ = std::max<std::int64_t>(Bottom_, std::int64_t{frame->Height} + frame->CenterY);
        }
    }
    TCompositeBounds Result() const {
        return {Wrap32(Left_), Wrap32(Top_), Wrap32(Right_ + Left_), Wrap32(Bottom_ + Top_)};
    }

private:
    // The lowest 32-bit value, so the first contributing frame replaces it even when its own
    // figure is negative.
    std::int64_t Left_ = TCompositeBounds::kStart;
    std::int64_t Top_ = TCompositeBounds::kStart;
    std::int64_t Right_ = TCompositeBounds::kStart;
    std::int64_t Bottom_ = TCompositeBounds::kStart;
};


TReadStream& ReaderOf(TQvaFile& archive, TArchiveReaders* readers) {
    return readers != nullptr ? readers->Of(archive) : archive.Reader();
}

}  // namespace

// The map owns the readers, so a returned reference stays good while other archives are added.
// Archives are told apart by address and must outlive this object. Nothing locks the map, so
// threads need an object each.
TReadStream& TArchiveReaders::Of(const TQvaFile& archive) {
    std::unique_ptr<TReadStream>& reader = Readers_[&archive];
    if (reader == nullptr) reader = archive.NewReader();
    return *reader;
}

// A header is set only when archive and table both exist, so callers need to test the header
// alone.
TEntryFrame EntryFrame(const TMyFrame& entry) {
    if (entry.Archive == nullptr) return {};
    TEntryFrame found{entry.Archive->FrameTable(entry.ImageIndex)};
    if (found.Table != nullptr) found.Header = found.Table->KnownFrameHeader(entry.FrameIndex);
    return found;
}

TCompositeBounds ComputeCompositeBounds(std::span<TMyImage* const> layers) {
    TBoundsBuilder builder;
    for (const TMyImage* layer : layers) builder.Add(*layer);
    return builder.Result();
}

TCompositeBounds ComputeCompositeBounds(const TMyImage& layer) {
    TBoundsBuilder builder;
    builder.Add(layer);
    return builder.Result();
}

// The strict comparison keeps the first of equals, and the null test lets a layer without entries
// be chosen when no other has more.
TMyImage* ChooseCurrentLayer(std::span<TMyImage* const> layers) {
    TMyImage* current = nullptr;
    for (TMyImage* layer : layers) {
        if (current == nullptr || layer->Count() > current->Count()) current = layer;
    }
    return current;
}

// Rows from 0 up to this count reach every entry of every layer; DrawCompositeRow16 skips the
// layers that are shorter.
std::int32_t LargestCount(std::span<TMyImage* const> layers) {
    std::int32_t largest = 0;
    for (const TMyImage* layer : layers) largest = std::max(largest, layer->Count());
    return largest;
}

// Clearing comes first so that a refused size leaves no old picture behind. The fill colour is set
// even for empty bounds.
void PrepareCanvas16(TBitmap16& canvas, const TCompositeBounds& bounds, std::uint32_t background) {
    canvas.Clear();
    canvas.SetFillColor(background);
    if (bounds.IsEmpty()) return;
    canvas.SetSize(bounds.Width, bounds.Height, kCompositeCanvasName);
}

void DrawEntry16(TBitmap16& canvas, const TCompositeBounds& bounds, const TMyFrame& entry, std::uint32_t tint,
                 TArchiveReaders* readers) {
    // PlaceFrame tests the frame against the bounds, not the canvas, so this equality is what
    // keeps the drawing inside the canvas memory.
    if (canvas.Width() != bounds.Width || canvas.Height() != bounds.Height) return;
    const TEntryFrame frame = EntryFrame(entry);
    if (frame.Header == nullptr) return;
    const auto at = PlaceFrame(*frame.Header, bounds);
    if (!at) return;
    // Rows are stored bottom-up: one frame row down is one pitch back.
    std::uint8_t* destination = canvas.ScanLine(at->Y) + 2 * static_cast<std::ptrdiff_t>(at->X);
    RenderFrame16(ReaderOf(*entry.Archive, readers), *frame.Table, entry.FrameIndex, destination, -canvas.RowPitch(), tint);
}

std::int64_t EntryDecodeBytes(const TMyFrame& entry) {
    const TEntryFrame frame = EntryFrame(entry);
    if (frame.Header == nullptr) return 0;
    return DecodeWorkingBytes(*frame.Table, entry.FrameIndex, entry.Archive->FileSize());
}

std::int64_t RowDecodeBytes(std::span<TMyImage* const> layers, std::int32_t row) {
    std::int64_t most = 0;
    for (const TMyImage* layer : layers) {
        if (row >= 0 && row < layer->Count()) most = std::max(most, EntryDecodeBytes(layer->Frames[static_cast<std::size_t>(row)]));
    }
    return most;
}

void DrawCompositeRow16(TBitmap16& canvas, const TCompositeBounds& bounds, std::span<TMyImage* const> layers,
                        std::int32_t row, TArchiveReaders* readers) {
    // Wipes the previous row's picture; a row that no layer has leaves plain background.
    canvas.Fill();
    for (const TMyImage* layer : layers) {
        if (row < 0 || row >= layer->Count()) continue;
        DrawEntry16(canvas, bounds, layer->Frames[static_cast<std::size_t>(row)], layer->Tint, readers);
    }
}

void PrepareCanvas32(TCanvas32& canvas, const TCompositeBounds& bounds) {
    // The size is zeroed first and set again only once the pixels exist. If SizePixels32 throws,
    // the canvas claims no pixels and DrawEntry32 turns away from it for non-empty bounds.
    canvas.Width = 0;
    canvas.Height = 0;
    if (bounds.IsEmpty()) {
        canvas.Pixels.clear();
        return;
    }
    SizePixels32(canvas.Pixels, bounds.Width, bounds.Height, kCompositeCanvasName);
    canvas.Width = bounds.Width;
    canvas.Height = bounds.Height;
}

void DrawEntry32(TCanvas32& canvas, const TCompositeBounds& bounds, const TMyFrame& entry, TArchiveReaders* readers) {
    if (canvas.Width != bounds.Width || canvas.Height != bounds.Height) return;
    const TEntryFrame frame = EntryFrame(entry);
    if (frame.Header == nullptr) return;
    const auto at = PlaceFrame(*frame.Header, bounds);
    if (!at) return;
    const std::size_t pitch = 4 * static_cast<std::size_t>(canvas.Width);
    // Rows run top first here, so the pitch stays positive, unlike in DrawEntry16. On a canvas 100
    // pixels wide, position (3, 2) is byte 2 * 400 + 12 = 812.
    std::uint8_t* destination = canvas.Pixels.data() + static_cast<std::size_t>(at->Y) * pitch + 4 * static_cast<std::size_t>(at->X);
    RenderFrame32(ReaderOf(*entry.Archive, readers), *frame.Table, entry.FrameIndex, destination, static_cast<std::int32_t>(pitch));
}

}  // namespace qva
