#include "export/export_data.h"

#include "export/export_frame.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

TJson Point(TCanvasPoint point) { return {{"x", point.X}, {"y", point.Y}}; }
TJson Size(std::int32_t width, std::int32_t height) { return {{"w", width}, {"h", height}}; }

}  // namespace

nlohmann::ordered_json ExportDataJson(TExportJobList jobs) {
    const TPictureStyle style = jobs.Style();
    const TCanvasMode mode = style.Canvas;
    TJson files = TJson::array();
    std::shared_ptr<const TFrameTable> canvasTable;
    TAlignedCanvas imageCanvas;
    TExportJob job;
    while (jobs.Next(job)) {
        if (mode == TCanvasMode::Image && job.Table != canvasTable) {
            imageCanvas = AlignFrames(*job.Table);
            canvasTable = job.Table;
        }
        const TQvaFrameHeader header = *job.Table->FrameHeader(job.Frame);
        const TAlignedCanvas canvas = mode == TCanvasMode::Image ? imageCanvas : FrameCanvas(header);
        files.push_back({
            {"file", jobs.FileName(job)},
            {"image", job.Image},
            {"frame", job.Frame},
            {"size", Size(canvas.Width, canvas.Height)},
            {"frameSize", Size(header.Width, header.Height)},
            {"center", {{"x", header.CenterX}, {"y", header.CenterY}}},
            {"offset", Point(canvas.FrameOffset(header))},
            {"reference", Point(canvas.Reference)},
        });
    }
    return {
        {"archive", FileNamePart(jobs.Archive().FileName())},
        {"canvas", CanvasName(mode)},
        {"colours", ColourRangeName(style.Range)},
        {"key", ColourKeyName(style)},
        {"files", files},
    };
}

}  // namespace qva
