#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "archive/qva_file.h"
#include "export/export_frame.h"
#include "export/export_names.h"

namespace qva {

enum class TExportScope {
    // Every frame of each selected image; the image export's names.
    SelectedImages,
    // Each selected frame of the archive's current image; the frame export's names.
    SelectedFrames,
};

// One file of an export: frame `Frame` of image `Image`, saved as `FileName`.
struct TExportJob {
    std::int32_t Image = 0;
    std::int32_t Frame = 0;
    std::string FileName;
};

// Whether row `index` (an image row or a frame row, by scope) is selected. Asked when the loop
// reaches the row, not beforehand, so marks changed during an export count.
using TSelectionQuery = std::function<bool(std::int32_t index)>;

// Walks the files an export writes: rows in ascending order, frames without a header skipped,
// empty image slots and images without frames giving nothing. For the image scope each selected
// image is made current (SelectImage) before its frames are visited, so `archive`'s current image
// is job.Image during visit. `visit` returns false to stop the walk.
void ForEachExportJob(TQvaFile& archive, TExportScope scope, TImageFileType type, std::string_view prefix,
                      const TSelectionQuery& isSelected, const std::function<bool(const TExportJob&)>& visit);

// Makes job.Image current on `archive` (a worker's own archive object) and draws and writes the
// job's frame with `exporter`'s working storage.
void SaveExportJob(TQvaFile& archive, const TExportJob& job, const TExportColors& colors,
                   TFrameExporter& exporter);

// What the sequential export loop asks its caller as it goes. Only IsSelected is required.
struct TExportCallbacks {
    TSelectionQuery IsSelected;
    // Read anew for every frame; white on white when absent.
    std::function<TExportColors()> Colors;
    // After a frame is drawn and before its file is written (the window's status text).
    std::function<void(const std::string& fileName)> Writing;
    // After each file is written (progress, event processing); false stops the export there.
    std::function<bool(const std::string& fileName)> Written;
};

// Draws and writes every file of the export on `archive`, one at a time, with one set of working
// storage. Errors (a file that cannot be written, a frame table that cannot be read) end it by
// throwing. Returns false when Written stopped it, true when it ran to the end.
bool RunExport(TQvaFile& archive, TExportScope scope, TImageFileType type, std::string_view prefix,
               const TExportCallbacks& callbacks);

}  // namespace qva
