#include "export/sheet_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "export/picture_run.h"
#include "imagefile/pixels32.h"
#include "imagefile/png.h"
#include "imagefile/sheet_json.h"
#include "imagefile/sink.h"

namespace qva {

namespace {

std::int64_t EndOfFrameMs(std::size_t frames, std::int32_t fps) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(frames) * 1000.0 / fps));
}

bool EndsWithPng(const std::string& path) {
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

std::string FrameName(const TPictureSet& set, std::size_t index, TSheetNames names) {
    return names == TSheetNames::Index ? std::to_string(index) : set.Pictures[index].Name;
}

void WriteSheetJson(OutputSink& file, const TPictureSet& set, const TSheetPlan& plan, const std::string& pngPath,
                    const TSheetOptions& options) {
    TSheetJsonWriter json(file);
    std::vector<TSheetTag> tags;
    for (std::size_t i = 0; i < set.Pictures.size(); ++i) {
        const TPictureInfo& picture = set.Pictures[i];
        json.AddFrame({FrameName(set, i, options.Names), picture.Image, picture.Frame, picture.Row, plan.Positions[i].X,
                       plan.Positions[i].Y, picture.Width, picture.Height, picture.Reference.X, picture.Reference.Y,
                       FrameDurationMs(i, options.FramesPerSecond)});
        const auto index = static_cast<std::int32_t>(i);
        if (i == 0 || picture.Group != set.Pictures[i - 1].Group) {
            tags.push_back({set.GroupNames.at(static_cast<std::size_t>(picture.Group)), index, index});
        } else {
            tags.back().To = index;
        }
    }
    json.Finish({FileNamePart(pngPath), plan.Width, plan.Height, set.Archive, std::string(CanvasName(set.Style.Canvas)),
                 std::string(ColourRangeName(set.Style.Range)), std::string(ColourKeyName(set.Style))},
                tags);
}

void WriteFile(const std::string& path, const TExportCallbacks& callbacks, const std::function<void(OutputSink&)>& write) {
    if (callbacks.Writing) callbacks.Writing(path);
    AtomicFileSink file(path);
    write(file);
    file.Commit();
}

}  // namespace

std::int32_t FrameDurationMs(std::size_t index, std::int32_t fps) {
    if (fps <= 0) return 0;
    return static_cast<std::int32_t>(EndOfFrameMs(index + 1, fps) - EndOfFrameMs(index, fps));
}

std::string SheetJsonPath(const std::string& pngPath) {
    return (EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) : pngPath) + ".json";
}

bool SaveSheet(const TPictureSet& set, const std::string& pngPath, const TSheetOptions& options,
               const TExportCallbacks& callbacks, unsigned workers) {
    std::vector<TSheetCell> cells;
    for (const TPictureInfo& picture : set.Pictures) cells.push_back({picture.Width, picture.Height, picture.Group});
    const TSheetPlan plan = PlanSheet(cells, options.Layout, options.Padding);
    if (plan.Width <= 0 || plan.Height <= 0) throw Error("The frames chosen have no pixels to put on a sheet.");
    CheckPictureSize("The sprite sheet", plan.Width, plan.Height);
    CheckTakerFitsMemoryBudget("The sprite sheet " + FileNamePart(pngPath), set,
                               4 * std::int64_t{plan.Width} * plan.Height);
    std::vector<std::uint8_t> sheet;
    SizePixels32(sheet, plan.Width, plan.Height, "The sprite sheet");
    const bool finished = DrawPicturesInOrder(
        set, workers,
        [&](std::size_t index, std::vector<std::uint8_t>& pixels) {
            const TPictureInfo& picture = set.Pictures[index];
            PlaceOnSheet(sheet.data(), plan.Width, plan.Positions[index], pixels.data(), picture.Width, picture.Height);
        },
        callbacks, static_cast<std::int64_t>(sheet.size()));
    if (!finished) return false;
    WriteFile(pngPath, callbacks, [&](OutputSink& file) { WritePng(file, sheet.data(), plan.Width, plan.Height, set.Style.Png); });
    WriteFile(SheetJsonPath(pngPath), callbacks,
              [&](OutputSink& file) { WriteSheetJson(file, set, plan, pngPath, options); });
    return true;
}

bool SaveAnimation(const TPictureSet& set, TAnimationFormat format, const std::string& path, std::int32_t fps,
                   const TExportCallbacks& callbacks, unsigned workers) {
    if (set.Pictures.empty() || set.Pictures.front().Width <= 0 || set.Pictures.front().Height <= 0) {
        throw Error("The frames chosen have no pixels to animate.");
    }
    const TPictureInfo& first = set.Pictures.front();
    for (const TPictureInfo& picture : set.Pictures) {
        if (picture.Width != first.Width || picture.Height != first.Height) {
            throw Error("The frames of an animation must share one canvas.");
        }
    }
    const std::int64_t working = AnimationWorkingBytes(format, first.Width, first.Height);
    CheckTakerFitsMemoryBudget("The animation " + FileNamePart(path), set, working);
    if (callbacks.Writing) callbacks.Writing(path);
    AtomicFileSink file(path);
    const std::unique_ptr<TAnimationWriter> writer = NewAnimationWriter(format, file, first.Width, first.Height);
    const bool finished = DrawPicturesInOrder(
        set, workers,
        [&, pace = std::min(fps, FastestFramesPerSecond(format))](std::size_t index, std::vector<std::uint8_t>& pixels) {
            writer->AddFrame(pixels.data(), FrameDurationMs(index, pace));
        },
        callbacks, working);
    if (!finished) return false;
    writer->Finish();
    file.Commit();
    return true;
}

}  // namespace qva
