/*
 * Walks the selected frames of an archive and hands each one, with its file name, to a visitor.
 * ForEachExportJob picks one of two walks by scope; RunExport joins that walk to a single exporter
 * and the caller's callbacks, while SaveExportJob handles one job by itself. The archive's current
 * image is shared state: frame counts and headers are read from it, so a visitor must leave it
 * where the walk put it.
 */
#include "export/export_loop.h"

namespace qva {

namespace {

void ForEachFrameOfSelectedImages(TQvaFile& archive, TImageFileType type, std::string_view prefix,
                                  const TSelectionQuery& isSelected,
                                  const std::function<bool(const TExportJob&)>& visit) {
    const std::int32_t imageCount = archive.GetImageCount();
    for (std::int32_t image = 0; image < imageCount; ++image) {
        if (!isSelected(image)) continue;
        // Must come before the frame calls below, which take no image number and so answer for the
        // current image.
        archive.SelectImage(image);
        const std::int32_t frameCount = archive.GetFrameCount();
        for (std::int32_t frame = 0; frame < frameCount; ++frame) {
            // A skipped frame keeps its number and still counts towards the padding: if frame 1 of
            // 3 has no header, the names end in 0 and 2.
            if (archive.GetFrameHeader(frame) == nullptr) continue;
            if (!visit({image, frame, ImageExportFileName(prefix, imageCount, image, frameCount, frame, type)})) return;
        }
    }
}

// Selects no image itself, so the caller must have made the wanted one current beforehand.
void ForEachSelectedFrame(TQvaFile& archive, TImageFileType type, std::string_view prefix,
                          const TSelectionQuery& isSelected, const std::function<bool(const TExportJob&)>& visit) {
    const std::int32_t image = archive.CurrentImage();
    const std::int32_t frameCount = archive.GetFrameCount();
    for (std::int32_t frame = 0; frame < frameCount; ++frame) {
        if (!isSelected(frame) || archive.GetFrameHeader(frame) == nullptr) continue;
        if (!visit({image, frame, FrameExportFileName(prefix, image, frameCount, frame, type)})) return;
    }
}

}  // namespace

void ForEachExportJob(TQvaFile& archive, TExportScope scope, TImageFileType type, std::string_view prefix,
                      const TSelectionQuery& isSelected, const std::function<bool(const TExportJob&)>& visit) {
    if (scope == TExportScope::SelectedImages) {
        ForEachFrameOfSelectedImages(archive, type, prefix, isSelected, visit);
    } else {
        ForEachSelectedFrame(archive, type, prefix, isSelected, visit);
    }
}

// The image is selected first because Draw is given just the frame number.
void SaveExportJob(TQvaFile& archive, const TExportJob& job, const TExportColors& colors, TFrameExporter& exporter) {
    archive.SelectImage(job.Image);
    exporter.Draw(archive, job.Frame, colors);
    exporter.Write(job.FileName);
}

bool RunExport(TQvaFile& archive, TExportScope scope, TImageFileType type, std::string_view prefix,
               const TExportCallbacks& callbacks) {
    TFrameExporter exporter(type);
    // Set to false by the visitor below and also returned from it, so one flag both stops the walk
    // and becomes the result. Without a Written callback it stays true.
    bool finished = true;
    ForEachExportJob(archive, scope, type, prefix, callbacks.IsSelected, [&](const TExportJob& job) {
        exporter.Draw(archive, job.Frame, callbacks.Colors ? callbacks.Colors() : TExportColors{});
        if (callbacks.Writing) callbacks.Writing(job.FileName);
        exporter.Write(job.FileName);
        // The file is already written when Written is asked, so stopping here keeps it. A false
        // answer for the very last file still makes the result false.
        if (callbacks.Written && !callbacks.Written(job.FileName)) finished = false;
        return finished;
    });
    return finished;
}

}  // namespace qva
