/*
 * Builds the cell texts of the layer list and the composite list as fixed-size arrays, one string
 * per column. CompositeRowTexts chooses between one entry's frame data, filled in by
 * FillEntryColumns, and the bounds shared by the whole composite. Columns that do not apply stay
 * empty strings, so the caller gets the same number of cells in both cases.
 */
#include "layers/row_texts.h"

#include <cstdio>
#include <memory>

#include "archive/errors.h"

namespace qva {
namespace {

std::string Hex8(std::uint32_t value) {
    // Eight digits and the terminating null fit; 255 becomes "000000FF".
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// The caller has already set texts[0], and each early return leaves just that row number.
void FillEntryColumns(std::array<std::string, 11>& texts, const TMyFrame& entry) {
    if (entry.Archive == nullptr) return;
    // Holds a share in the table while the frame header taken from it is read below.
    std::shared_ptr<const TFrameTable> table;
    try {
        table = entry.Archive->FrameTable(entry.ImageIndex);
    } catch (const Error&) {
        return;
    }
    const TQvaFrameHeader* frame = table != nullptr ? table->KnownFrameHeader(entry.FrameIndex) : nullptr;
    if (frame == nullptr) return;
    texts[1] = std::to_string(frame->Width);
    texts[2] = std::to_string(frame->Height);
    texts[3] = std::to_string(frame->CenterX);
    texts[4] = std::to_string(frame->CenterY);
    texts[5] = std::to_string(frame->BlocksX);
    texts[6] = std::to_string(frame->BlocksY);
    texts[7] = Hex8(table->FrameOffset(entry.FrameIndex));
    texts[8] = entry.Archive->FileName();
    texts[9] = std::to_string(entry.ImageIndex);
    texts[10] = std::to_string(entry.FrameIndex);
}

}  // namespace

std::array<std::string, 3> LayerRowTexts(const TMyImage& layer, std::int32_t row) {
    return {layer.Name, std::to_string(layer.Count()), std::to_string(row)};
}

std::array<std::string, 11> CompositeRowTexts(const TMyImage* current, std::int32_t row,
                                              std::int32_t selectedLayers, const TCompositeBounds& bounds) {
    std::array<std::string, 11> texts;
    if (current == nullptr || row < 0 || row >= current->Count()) return texts;
    texts[0] = std::to_string(row);
    if (selectedLayers == 1) {
        FillEntryColumns(texts, current->Frames[static_cast<std::size_t>(row)]);
    } else {
        // Also taken when no layer is selected; columns 5 to 10 stay empty.
        texts[1] = std::to_string(bounds.Width);
        texts[2] = std::to_string(bounds.Height);
        texts[3] = std::to_string(bounds.Left);
        texts[4] = std::to_string(bounds.Top);
    }
    return texts;
}

}  // namespace qva
