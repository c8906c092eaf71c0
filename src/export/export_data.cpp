#include "export/export_data.h"

#include <map>
#include <utility>

#include "archive/errors.h"
#include "export/export_frame.h"
#include "imagefile/json_text.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

TJson Point(TCanvasPoint point) { return {{"x", point.X}, {"y", point.Y}}; }
TJson Size(std::int32_t width, std::int32_t height) { return {{"w", width}, {"h", height}}; }

using TFrameKey = std::pair<std::int32_t, std::int32_t>;  // image, frame

std::map<TFrameKey, const TFileNotWritten*> ByFrame(const std::vector<TFileNotWritten>& notWritten) {
    std::map<TFrameKey, const TFileNotWritten*> byFrame;
    for (const TFileNotWritten& file : notWritten) byFrame.emplace(TFrameKey{file.Image, file.Frame}, &file);
    return byFrame;
}

}  // namespace

TFileNotWritten FileNotWritten(const TExportJobError& notWritten) {
    std::string reason = "too large";
    try {
        std::rethrow_exception(notWritten.Cause);
    } catch (const EmptyPictureError&) {
        reason = "empty";
    } catch (...) {
    }
    return {notWritten.Image, notWritten.Frame, std::move(reason), notWritten.what()};
}

nlohmann::ordered_json ExportDataJson(TExportJobList jobs, const std::string& dataPath,
                                      const std::vector<TFileNotWritten>& notWritten) {
    const TPictureStyle style = jobs.Style();
    const TCanvasMode mode = style.Canvas;
    TJson files = TJson::array();
    TJson left = TJson::array();
    const std::map<TFrameKey, const TFileNotWritten*> notWrittenByFrame = ByFrame(notWritten);
    std::shared_ptr<const TFrameTable> canvasTable;
    TAlignedCanvas imageCanvas;
    TExportJob job;
    while (jobs.Next(job)) {
        if (mode == TCanvasMode::Image && job.Table != canvasTable) {
            imageCanvas = AlignFrames(*job.Table);
            canvasTable = job.Table;
        }
        const std::string file = PathFromFolderOf(jobs.FileName(job), dataPath);
        if (const auto out = notWrittenByFrame.find({job.Image, job.Frame}); out != notWrittenByFrame.end()) {
            TJson item = TJson::object();
            SetNameMember(item, "file", file);
            item.update(TJson{{"image", job.Image}, {"frame", job.Frame}, {"reason", out->second->Reason},
                              {"message", out->second->Message}});
            left.push_back(std::move(item));
            continue;
        }
        const TQvaFrameHeader header = *job.Table->FrameHeader(job.Frame);
        const TAlignedCanvas canvas = mode == TCanvasMode::Image ? imageCanvas : FrameCanvas(header);
        TJson item = TJson::object();
        SetNameMember(item, "file", file);
        item.update(TJson{
            {"image", job.Image},
            {"frame", job.Frame},
            {"size", Size(canvas.Width, canvas.Height)},
            {"frameSize", Size(header.Width, header.Height)},
            {"center", {{"x", header.CenterX}, {"y", header.CenterY}}},
            {"offset", Point(canvas.FrameOffset(header))},
            {"reference", Point(canvas.Reference)},
        });
        files.push_back(std::move(item));
    }
    TJson data = TJson::object();
    SetNameMember(data, "archive", FileNamePart(jobs.Archive().FileName()));
    data.update(TJson{
        {"canvas", CanvasName(mode)},
        {"colours", ColourRangeName(style.Range)},
        {"key", ColourKeyName(style)},
        {"files", files},
        {"notWritten", left},
    });
    return data;
}

}  // namespace qva
