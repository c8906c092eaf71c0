#include "layers/composite_export.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "archive/picture_budget.h"
#include "decode/full_range.h"
#include "imagefile/bitmap16.h"
#include "imagefile/png.h"
#include "imagefile/sink.h"
#include "imagefile/tga.h"
#include "layers/composite.h"
#include "export/export_names.h"
#include "export/picture_run.h"

namespace qva {
namespace {

// One file of a composite export: its name and the row whose entries it draws.
struct TCompositeFile {
    std::string Name;
    std::int32_t Row = 0;
};

// Draws one file's canvas into a picture buffer, on whichever thread draws it. The buffer is the
// canvas itself: a composite is as large as its farthest frames make it, and a canvas of each
// drawer's own beside the buffers would take memory that the budget does not see.
using TDrawFile = std::function<void(const TCompositeFile& file, std::vector<std::uint8_t>& pixels)>;
// Each drawing thread's drawer, given readers of its own.
using TNewFileDrawer = std::function<TDrawFile(TArchiveReaders& readers)>;

// Runs the drawing or writing of `file`; what fails there, but for a write the disk refused
// (which the file's name tells) and an interrupt, is told as the row's failure.
template <class Work>
void AsRowOf(const TCompositeFile& file, Work work) {
    try {
        work();
    } catch (const StreamWriteError&) {
        throw;
    } catch (const InterruptedError&) {
        throw;
    } catch (const Error& error) {
        throw TCompositeRowError(file.Row, error.what());
    }
}

class TCompositeFileDrawer : public TPictureDrawer {
public:
    TCompositeFileDrawer(const std::vector<TCompositeFile>& files, const TNewFileDrawer& newDrawer)
        : Files_(files), Draw_(newDrawer(Readers_)) {}
    void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) override {
        AsRowOf(Files_[index], [&] { Draw_(Files_[index], pixels); });
    }

private:
    const std::vector<TCompositeFile>& Files_;
    TArchiveReaders Readers_;
    TDrawFile Draw_;
};

// A file name that fits in the string itself takes no block of its own (libstdc++ keeps up to 15
// characters there).
constexpr std::size_t kInlineNameLength = 15;

// What the list of `count` files whose names are at most `nameLength` long holds with the
// pictures that stand for them, beside the pictures, throughout the export.
std::int64_t FileListBytes(std::size_t count, std::size_t nameLength) {
    const std::size_t nameBlock = nameLength > kInlineNameLength ? nameLength + 1 : 0;
    return static_cast<std::int64_t>(count * (sizeof(TCompositeFile) + sizeof(TPictureInfo) + nameBlock));
}

// An empty list with room for `count` files, the last named `lastName` (the longest name): refused
// before it is made when it alone would pass the memory budget.
std::vector<TCompositeFile> FileList(std::size_t count, const std::string& lastName) {
    const std::int64_t bytes = FileListBytes(count, lastName.size());
    if (bytes > MaxMemoryBytes()) {
        constexpr std::int64_t kMiB = std::int64_t{1} << 20;
        throw Error("The list of the composite's " + std::to_string(count) + " files needs " +
                    std::to_string((bytes + kMiB - 1) / kMiB) + " MiB, more than the memory budget of " +
                    std::to_string(MaxMemoryBytes() / kMiB) + " MiB (--max-memory)");
    }
    std::vector<TCompositeFile> files;
    files.reserve(count);
    return files;
}

// What drawing row `row`'s file holds besides its canvas.
using TRowWorkingBytes = std::function<std::int64_t(std::int32_t row)>;

// Draws the files with `workers` threads and writes them in order on the calling thread,
// reporting each file around its writing; the first failure is thrown. `writerBytes` is what
// writing a file takes beside its picture. The pictures share the memory budget with what the
// file list and the writer hold throughout, each with what drawing its row holds.
TCompositeExportResult RunCompositeFiles(const std::vector<TCompositeFile>& files, const TCompositeBounds& bounds,
                                         const TNewFileDrawer& newDrawer,
                                         const std::function<void(const TCompositeFile&, std::vector<std::uint8_t>&)>& write,
                                         const TCompositeProgress& progress, unsigned workers,
                                         std::int64_t writerBytes, const TRowWorkingBytes& rowWorking,
                                         std::function<std::size_t(std::size_t)> bytes = {}) {
    CheckPictureSize(kCompositeCanvasName, bounds.Width, bounds.Height);
    TPictureSet set;
    // The canvas passed the picture budget above: the pictures need no names of their own.
    set.Pictures.assign(files.size(), {{}, bounds.Width, bounds.Height, {}, 0});
    set.Bytes = std::move(bytes);
    set.Working = [&files, &rowWorking](std::size_t index) { return rowWorking(files[index].Row); };
    const std::int64_t listBytes = FileListBytes(files.size(), files.empty() ? 0 : files.back().Name.size());
    set.NewDrawer = [&files, &newDrawer]() -> std::unique_ptr<TPictureDrawer> {
        return std::make_unique<TCompositeFileDrawer>(files, newDrawer);
    };
    bool stopped = false;
    TExportCallbacks callbacks;
    callbacks.Cancelled = [&stopped] { return stopped; };
    const bool finished = DrawPicturesInOrder(
        set, workers,
        [&](std::size_t index, std::vector<std::uint8_t>& pixels) {
            const std::string& fileName = files[index].Name;
            if (progress.Writing) progress.Writing(fileName);
            AsRowOf(files[index], [&] { write(files[index], pixels); });
            stopped = progress.Written && !progress.Written(fileName);
        },
        callbacks, listBytes + writerBytes);
    return finished ? TCompositeExportResult::Written : TCompositeExportResult::Stopped;
}

// The files of the entries that have an archive.
std::vector<TCompositeFile> EntryFiles(const TMyImage& layer, const std::string& stem, TImageFileType type) {
    std::vector<TCompositeFile> files = FileList(static_cast<std::size_t>(std::max(layer.Count(), 0)),
                                                 CompositeFileName(stem, layer.Count(), layer.Count() - 1, type));
    for (std::int32_t row = 0; row < layer.Count(); ++row) {
        if (layer.Frames[static_cast<std::size_t>(row)].Archive == nullptr) continue;
        files.push_back({CompositeFileName(stem, layer.Count(), row, type), row});
    }
    return files;
}

// Widens the one frame on the canvas by its image's format; the rest of the canvas is 0.
void WidenEntry(TCanvas32& canvas, const TMyFrame& entry) {
    const std::shared_ptr<const TFrameTable> table = entry.Archive->FrameTable(entry.ImageIndex);
    if (table != nullptr) ToShownColours(table->Format(), canvas.Pixels.data(), canvas.Pixels.size() / 4);
}

// Files of 16-bit canvases of these bounds over `background`, each drawn by `draw`.
TCompositeExportResult SaveComposite16(
    const std::vector<TCompositeFile>& files, const TCompositeBounds& bounds, std::uint32_t background,
    const std::function<void(TBitmap16&, const TCompositeFile&, TArchiveReaders&)>& draw,
    const TRowWorkingBytes& rowWorking, const TCompositeProgress& progress, unsigned workers) {
    // The pictures are the canvases' storage, the rows of a 16-bit bitmap.
    const auto bytes = [&bounds](std::size_t) {
        return static_cast<std::size_t>(TBitmap16::StorageBytes(bounds.Width, bounds.Height));
    };
    const TNewFileDrawer newDrawer = [&](TArchiveReaders& readers) -> TDrawFile {
        return [&bounds, background, &draw, &readers](const TCompositeFile& file, std::vector<std::uint8_t>& pixels) {
            TBitmap16 canvas;
            canvas.SetFillColor(background);
            canvas.AdoptStorage(bounds.Width, bounds.Height, std::move(pixels));
            canvas.Fill();
            draw(canvas, file, readers);
            pixels = canvas.ReleaseStorage();
        };
    };
    return RunCompositeFiles(
        files, bounds, newDrawer,
        [&bounds](const TCompositeFile& file, std::vector<std::uint8_t>& pixels) {
            TBitmap16 written;
            written.AdoptStorage(bounds.Width, bounds.Height, std::move(pixels));
            written.SaveToFile(file.Name);
        },
        progress, workers, static_cast<std::int64_t>(kFileWriteBufferBytes), rowWorking, bytes);
}

// The 32-bit per-layer export, as TGA (with its ID text) or PNG.
TCompositeExportResult SaveComposite32(const std::string& stem, const TMyImage& layer, TImageFileType type,
                                       const TCompositeProgress& progress, TColourRange range, unsigned workers) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layer);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    const bool widen = type == TImageFileType::Png && range == TColourRange::Full;
    const TNewFileDrawer newDrawer = [&](TArchiveReaders& readers) -> TDrawFile {
        return [&layer, &readers, &bounds, widen](const TCompositeFile& file, std::vector<std::uint8_t>& pixels) {
            const TMyFrame& entry = layer.Frames[static_cast<std::size_t>(file.Row)];
            TCanvas32 canvas{bounds.Width, bounds.Height, std::move(pixels)};
            DrawEntry32(canvas, bounds, entry, &readers);
            if (widen) WidenEntry(canvas, entry);
            pixels = std::move(canvas.Pixels);
        };
    };
    const std::vector<TCompositeFile> files = EntryFiles(layer, stem, type);
    return RunCompositeFiles(
        files, bounds, newDrawer,
        [&](const TCompositeFile& file, std::vector<std::uint8_t>& pixels) {
            if (type == TImageFileType::Png) {
                SavePngToFile(file.Name, pixels.data(), bounds.Width, bounds.Height);
                return;
            }
            const std::string id = TgaImageId("", 0, file.Row, bounds.Left, bounds.Top, bounds.Width, bounds.Height);
            SaveTgaToFile(file.Name, pixels.data(), bounds.Width, bounds.Height, id);
        },
        progress, workers,
        type == TImageFileType::Png
            ? PngWorkingBytes(bounds.Width, bounds.Height, TPngCompression::Fast) + static_cast<std::int64_t>(kFileWriteBufferBytes)
            : TgaFileWorkingBytes(bounds.Width),
        [&layer](std::int32_t row) { return EntryDecodeBytes(layer.Frames[static_cast<std::size_t>(row)]); });
}

}  // namespace

TCompositeRowError::TCompositeRowError(std::int32_t row, const std::string& cause)
    : Error("Row " + std::to_string(row) + ": " + cause), Row(row) {}

TCompositeExportResult SaveCompositeBmp(const std::string& stem, const TMyImage& layer, std::uint32_t background,
                                        const TCompositeProgress& progress, unsigned workers) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layer);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    return SaveComposite16(
        EntryFiles(layer, stem, TImageFileType::Bmp), bounds, background,
        [&](TBitmap16& canvas, const TCompositeFile& file, TArchiveReaders& readers) {
            canvas.Fill();
            DrawEntry16(canvas, bounds, layer.Frames[static_cast<std::size_t>(file.Row)], layer.Tint, &readers);
        },
        [&layer](std::int32_t row) { return EntryDecodeBytes(layer.Frames[static_cast<std::size_t>(row)]); }, progress, workers);
}

TCompositeExportResult SaveCompositeTga(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress,
                                        unsigned workers) {
    return SaveComposite32(stem, layer, TImageFileType::Tga, progress, TColourRange::Stored, workers);
}

TCompositeExportResult SaveCompositePng(const std::string& stem, const TMyImage& layer, const TCompositeProgress& progress,
                                        TColourRange range, unsigned workers) {
    return SaveComposite32(stem, layer, TImageFileType::Png, progress, range, workers);
}

TCompositeExportResult SaveStackedComposite(const std::string& stem, std::span<TMyImage* const> layers, std::uint32_t background,
                                            const TCompositeProgress& progress, unsigned workers) {
    const TCompositeBounds bounds = ComputeCompositeBounds(layers);
    if (bounds.IsEmpty()) return TCompositeExportResult::Empty;
    const std::int32_t rows = LargestCount(layers);
    std::vector<TCompositeFile> files =
        FileList(static_cast<std::size_t>(rows), CompositeFileName(stem, rows, rows - 1, TImageFileType::Bmp));
    for (std::int32_t row = 0; row < rows; ++row) files.push_back({CompositeFileName(stem, rows, row, TImageFileType::Bmp), row});
    return SaveComposite16(
        files, bounds, background,
        [&](TBitmap16& canvas, const TCompositeFile& file, TArchiveReaders& readers) {
            DrawCompositeRow16(canvas, bounds, layers, file.Row, &readers);
        },
        [layers](std::int32_t row) { return RowDecodeBytes(layers, row); }, progress, workers);
}

}  // namespace qva
