#include "layers/composite_pictures.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "decode/full_range.h"
#include "decode/render.h"
#include "export/export_names.h"
#include "export/picture_run.h"
#include "layers/blend32.h"
#include "layers/composite.h"

namespace qva {

namespace {

// What a row draws: the entries of the layers that have one, bottom first, and its canvas.
struct TRowPicture {
    std::vector<TMyFrame> Entries;
    TAlignedCanvas Canvas;
    // The pixels of its largest entry on the canvas: each entry is decoded there, after the
    // row's own pixels in the same buffer, before it is laid over them.
    std::size_t EntryBytes = 0;
};

// Hands the table back through `table`, for the caller to hold while it uses the header. Null
// means no archive, no table or no known header, and callers skip the entry.
const TQvaFrameHeader* EntryHeader(const TMyFrame& entry, std::shared_ptr<const TFrameTable>& table) {
    if (entry.Archive == nullptr) return nullptr;
    table = entry.Archive->FrameTable(entry.ImageIndex);
    return table != nullptr ? table->KnownFrameHeader(entry.FrameIndex) : nullptr;
}

TAlignedCanvas CompositeCanvas(std::span<TMyImage* const> layers) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layers);
    if (bounds.IsEmpty()) return {};
    return {bounds.Width, bounds.Height, {bounds.Left, bounds.Top}};
}

TAlignedCanvas RowCanvas(const std::vector<TMyFrame>& entries) {
    std::vector<TQvaFrameHeader> frames;
    for (const TMyFrame& entry : entries) {
        std::shared_ptr<const TFrameTable> table;
        // The header is copied because `table` is released at the end of each pass.
        if (const TQvaFrameHeader* header = EntryHeader(entry, table)) frames.push_back(*header);
    }
    return AlignFrames(frames);
}

class TCompositeDrawer : public TPictureDrawer {
public:
    TCompositeDrawer(std::shared_ptr<const std::vector<TRowPicture>> rows, TColourRange range)
        : Rows_(std::move(rows)), Range_(range) {}

    void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) override {
        const TRowPicture& row = Rows_->at(index);
        // A 10 x 5 canvas takes 200 bytes, so its entries are decoded from byte 200 on.
        std::uint8_t* entryPixels = pixels.data() + 4 * static_cast<std::size_t>(row.Canvas.PixelCount());
        for (const TMyFrame& entry : row.Entries) DrawEntry(entry, row.Canvas, pixels.data(), entryPixels);
    }

private:
    void DrawEntry(const TMyFrame& entry, const TAlignedCanvas& canvas, std::uint8_t* pixels, std::uint8_t* frame) {
        std::shared_ptr<const TFrameTable> table;
        const TQvaFrameHeader* header = EntryHeader(entry, table);
        if (header == nullptr || !canvas.Holds(*header)) return;
        const auto width = static_cast<std::size_t>(header->Width);
        const std::size_t frameBytes = 4 * width * static_cast<std::size_t>(header->Height);
        std::fill_n(frame, frameBytes, std::uint8_t{0});
        RenderFrame32(Readers_.Of(*entry.Archive), *table, entry.FrameIndex, frame, static_cast<std::int32_t>(4 * width));
        if (Range_ == TColourRange::Full) ToShownColours(table->Format(), frame, frameBytes / 4);
        const TCanvasPoint at = canvas.FrameOffset(*header);
        const std::size_t pitch = 4 * static_cast<std::size_t>(canvas.Width);
        for (std::int32_t y = 0; y < header->Height; ++y) {
            BlendOver(frame + 4 * width * static_cast<std::size_t>(y),
                      pixels + (static_cast<std::size_t>(at.Y) + static_cast<std::size_t>(y)) * pitch + 4 * static_cast<std::size_t>(at.X),
                      width);
        }
    }

    std::shared_ptr<const std::vector<TRowPicture>> Rows_;
    TColourRange Range_;
    TArchiveReaders Readers_;
};

// The largest of the row's entries that its canvas holds, in bytes at 32 bits.
std::size_t LargestEntryBytes(const TRowPicture& row) {
    std::size_t largest = 0;
    // Entries take turns in the space, so the largest is enough: frames of 10 x 4 and 6 x 6 need
    // 160 bytes, not 304.
    for (const TMyFrame& entry : row.Entries) {
        std::shared_ptr<const TFrameTable> table;
        const TQvaFrameHeader* header = EntryHeader(entry, table);
        if (header == nullptr || !row.Canvas.Holds(*header)) continue;
        largest = std::max(largest, 4 * static_cast<std::size_t>(header->Width) * static_cast<std::size_t>(header->Height));
    }
    return largest;
}

}  // namespace

TPictureSet CompositePictures(std::span<TMyImage* const> layers, const TPictureStyle& style, const std::string& name) {
    const std::int32_t rowCount = LargestCount(layers);
    const TAlignedCanvas shared = style.Canvas == TCanvasMode::Image ? CompositeCanvas(layers) : TAlignedCanvas{};
    auto rows = std::make_shared<std::vector<TRowPicture>>();
    TPictureSet set;
    set.GroupNames = {name};
    set.Style = style;
    for (std::int32_t r = 0; r < rowCount; ++r) {
        TRowPicture row;
        for (const TMyImage* layer : layers) {
            if (r < layer->Count()) row.Entries.push_back(layer->Frames[static_cast<std::size_t>(r)]);
        }
        row.Canvas = style.Canvas == TCanvasMode::Image ? shared : RowCanvas(row.Entries);
        row.EntryBytes = LargestEntryBytes(row);
        set.Pictures.push_back({SheetRowName(rowCount, r), row.Canvas.Width, row.Canvas.Height, row.Canvas.Reference, 0, -1, -1, r});
        rows->push_back(std::move(row));
    }
    set.NewDrawer = [rows, range = style.Range]() -> std::unique_ptr<TPictureDrawer> {
        return std::make_unique<TCompositeDrawer>(rows, range);
    };
    set.Bytes = [rows, pictures = std::make_shared<const std::vector<TPictureInfo>>(set.Pictures)](std::size_t index) {
        return PictureBytes(pictures->at(index)) + rows->at(index).EntryBytes;
    };
    return set;
}

}  // namespace qva
