#include "layers/composite_export.h"

#include <algorithm>

#include "decode/full_range.h"
#include "imagefile/bitmap16.h"
#include "imagefile/png.h"
#include "imagefile/tga.h"
#include "layers/composite.h"
#include "export/export_names.h"

namespace qva {
namespace {

// Runs `save` for each entry that has an archive, reporting each file around it.
template <class Save>
TCompositeExportResult ForEachEntryFile(const TMyImage& layer, const std::string& stem, TImageFileType type,
                      const TCompositeProgress& progress, Save save) {
    for (std::int32_t row = 0; row < layer.Count(); ++row) {
        const TMyFrame& entry = layer.Frames[static_cast<std::size_t>(row)];
        if (entry.Archive == nullptr) continue;
        const std::string fileName = CompositeFileName(stem, layer.Count(), row, type);
        if (progress.Writing) progress.Writing(fileName);
        save(row, entry, fileName);
        if (progress.Written && !progress.Written(fileName)) return TCompositeExportResult::Stopped;
    }
    return TCompositeExportResult::Written;
}

// Widens the one frame on the canvas by its image's format; the rest of the canvas is 0.
void WidenEntry(TCanvas32& canvas, const TMyFrame& entry) {
    const std::shared_ptr<const TFrameTable> table = entry.Archive->FrameTable(entry.ImageIndex);
    if (table != nullptr) WidenToFullRange(table->Format(), canvas.Pixels.data(), canvas.Pixels.size() / 4);
}

// The 32-bit per-layer export, as TGA (with its ID text) or PNG.
TCompositeExportResult SaveComposite32(const std::string& stem, const TMyImage& layer, TImageFileType type,
                                       const TCompositeProgress& progress, TColourRange range) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layer);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    TCanvas32 canvas;
    PrepareCanvas32(canvas, bounds);
    return ForEachEntryFile(layer, stem, type, progress,
                            [&](std::int32_t row, const TMyFrame& entry, const std::string& fileName) {
                                std::fill(canvas.Pixels.begin(), canvas.Pixels.end(), std::uint8_t{0});
                                DrawEntry32(canvas, bounds, entry);
                                if (type == TImageFileType::Png) {
                                    if (range == TColourRange::Full) WidenEntry(canvas, entry);
                                    SavePngToFile(fileName, canvas.Pixels.data(), canvas.Width, canvas.Height);
                                    return;
                                }
                                const std::string id =
                                    TgaImageId("", 0, row, bounds.Left, bounds.Top, bounds.Width, bounds.Height);
                                SaveTgaToFile(fileName, canvas.Pixels.data(), canvas.Width, canvas.Height, id);
                            });
}

}  // namespace

TCompositeExportResult SaveCompositeBmp(const std::string& stem, const TMyImage& layer, std::uint32_t background,
                      const TCompositeProgress& progress) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layer);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    TBitmap16 canvas;
    PrepareCanvas16(canvas, bounds, background);
    return ForEachEntryFile(layer, stem, TImageFileType::Bmp, progress,
                            [&](std::int32_t, const TMyFrame& entry, const std::string& fileName) {
                                canvas.Fill();
                                DrawEntry16(canvas, bounds, entry, layer.Tint);
                                canvas.SaveToFile(fileName);
                            });
}

TCompositeExportResult SaveCompositeTga(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress) {
    return SaveComposite32(stem, layer, TImageFileType::Tga, progress, TColourRange::Stored);
}

TCompositeExportResult SaveCompositePng(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress,
                                        TColourRange range) {
    return SaveComposite32(stem, layer, TImageFileType::Png, progress, range);
}

TCompositeExportResult SaveStackedComposite(const std::string& stem, std::span<TMyImage* const> layers, std::uint32_t background,
                                            const TCompositeProgress& progress) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layers);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    TBitmap16 canvas;
    PrepareCanvas16(canvas, bounds, background);
    const std::int32_t rows = LargestCount(layers);
    for (std::int32_t row = 0; row < rows; ++row) {
        const std::string fileName = CompositeFileName(stem, rows, row, TImageFileType::Bmp);
        if (progress.Writing) progress.Writing(fileName);
        DrawCompositeRow16(canvas, bounds, layers, row);
        canvas.SaveToFile(fileName);
        if (progress.Written && !progress.Written(fileName)) return TCompositeExportResult::Stopped;
    }
    return TCompositeExportResult::Written;
}

}  // namespace qva
