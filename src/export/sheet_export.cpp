#include "export/sheet_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "export/export_frame.h"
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

// How a refusal names a picture.
std::string PictureName(const TPictureSet& set, const TPictureInfo& picture) {
    if (picture.Image < 0) return "Composite row " + std::to_string(picture.Row);
    return CanvasPictureName(set.Style.Canvas, picture.Image, picture.Frame);
}

// What a sheet keeps per picture while it is made, beside the set itself: its cell and
// position in the plan, the packer's rectangle, the picture's place in its sheet's set and that
// set's copy of its entry, with room for the vectors' growth.
constexpr std::int64_t kSheetBytesPerPicture =
    2 * static_cast<std::int64_t>(sizeof(TSheetCell) + sizeof(TSheetPosition) + 24 + sizeof(std::size_t) +
                                  sizeof(TPictureInfo));

std::vector<TSheetCell> SheetCells(const TPictureSet& set, const TSheetGeometry& geometry) {
    std::vector<TSheetCell> cells;
    cells.reserve(set.Pictures.size());
    for (const TPictureInfo& picture : set.Pictures) {
        const TSheetCell cell{picture.Width, picture.Height, picture.Group};
        if (!FitsOnSheet(cell, geometry)) {
            throw Error(PictureName(set, picture) + " is " + std::to_string(picture.Width) + " x " +
                        std::to_string(picture.Height) + " pixels, too large for a sheet of at most " +
                        std::to_string(geometry.MaxSide) + " x " + std::to_string(geometry.MaxSide) +
                        " pixels with its border and extrusion (--max-size)");
        }
        cells.push_back(cell);
    }
    return cells;
}

std::int64_t LargestSheetBytes(const TSheetPlan& plan) {
    std::int64_t largest = 0;
    for (const TSheetSize& size : plan.Sheets) largest = std::max(largest, 4 * std::int64_t{size.Width} * size.Height);
    return largest;
}

class TSubsetDrawer : public TPictureDrawer {
public:
    TSubsetDrawer(std::unique_ptr<TPictureDrawer> drawer, std::shared_ptr<const std::vector<std::size_t>> indices)
        : Drawer_(std::move(drawer)), Indices_(std::move(indices)) {}
    void Draw(std::size_t index, std::vector<std::uint8_t>& pixels) override { Drawer_->Draw(Indices_->at(index), pixels); }

private:
    std::unique_ptr<TPictureDrawer> Drawer_;
    std::shared_ptr<const std::vector<std::size_t>> Indices_;
};

// The pictures of `set` that `indices` names, in that order, drawn by the set's drawers.
TPictureSet Subset(const TPictureSet& set, std::shared_ptr<const std::vector<std::size_t>> indices) {
    TPictureSet subset;
    subset.GroupNames = set.GroupNames;
    subset.Archive = set.Archive;
    subset.Style = set.Style;
    for (const std::size_t index : *indices) subset.Pictures.push_back(set.Pictures[index]);
    subset.NewDrawer = [newDrawer = set.NewDrawer, indices]() -> std::unique_ptr<TPictureDrawer> {
        return std::make_unique<TSubsetDrawer>(newDrawer(), indices);
    };
    if (set.Bytes) {
        subset.Bytes = [bytes = set.Bytes, indices](std::size_t index) { return bytes(indices->at(index)); };
    }
    return subset;
}

// The pictures of each sheet, in the set's order.
std::vector<std::shared_ptr<const std::vector<std::size_t>>> PicturesBySheet(const TSheetPlan& plan) {
    std::vector<std::vector<std::size_t>> bySheet(plan.Sheets.size());
    for (std::size_t i = 0; i < plan.Positions.size(); ++i) {
        bySheet[static_cast<std::size_t>(plan.Positions[i].Sheet)].push_back(i);
    }
    std::vector<std::shared_ptr<const std::vector<std::size_t>>> shared;
    for (auto& indices : bySheet) shared.push_back(std::make_shared<const std::vector<std::size_t>>(std::move(indices)));
    return shared;
}

// Picture `index` of `set` as the JSON files describe it.
TSheetFrameInfo FrameInfo(const TPictureSet& set, const TSheetPlan& plan, std::size_t index, const TSheetOptions& options) {
    const TPictureInfo& picture = set.Pictures[index];
    const TSheetPosition at = plan.Positions[index];
    return {FrameName(set, index, options.Names), picture.Image, picture.Frame, picture.Row, at.X, at.Y,
            picture.Width, picture.Height, false, 0, 0, picture.Width, picture.Height, picture.Reference.X,
            picture.Reference.Y, FrameDurationMs(index, options.FramesPerSecond)};
}

TSheetMeta SheetMeta(const TPictureSet& set, const std::string& pngPath, TSheetSize size) {
    return {FileNamePart(pngPath), size.Width, size.Height, set.Archive, std::string(CanvasName(set.Style.Canvas)),
            std::string(ColourRangeName(set.Style.Range)), std::string(ColourKeyName(set.Style)), {}};
}

// One sheet's JSON: its pictures (`indices` of the set) and the runs of them of one group.
void WriteSheetJson(OutputSink& file, const TPictureSet& set, const TSheetPlan& plan,
                    std::span<const std::size_t> indices, const TSheetOptions& options, TSheetMeta meta) {
    TSheetJsonWriter json(file);
    std::vector<TSheetTag> tags;
    for (std::size_t k = 0; k < indices.size(); ++k) {
        const std::size_t index = indices[k];
        json.AddFrame(FrameInfo(set, plan, index, options));
        const std::int32_t group = set.Pictures[index].Group;
        const auto position = static_cast<std::int32_t>(k);
        if (k == 0 || group != set.Pictures[indices[k - 1]].Group) {
            tags.push_back({set.GroupNames.at(static_cast<std::size_t>(group)), position, position});
        } else {
            tags.back().To = position;
        }
    }
    json.Finish(meta, tags);
}

void WriteMultiAtlasJson(OutputSink& file, const TPictureSet& set, const TSheetPlan& plan,
                         std::span<const std::shared_ptr<const std::vector<std::size_t>>> bySheet,
                         const std::string& pngPath, const TSheetOptions& options) {
    TMultiAtlasJsonWriter json(file);
    for (std::size_t sheet = 0; sheet < bySheet.size(); ++sheet) {
        json.AddSheet(FileNamePart(SheetPngPath(pngPath, sheet)), plan.Sheets[sheet].Width, plan.Sheets[sheet].Height);
        for (const std::size_t index : *bySheet[sheet]) json.AddFrame(FrameInfo(set, plan, index, options));
    }
    json.Finish(SheetMeta(set, pngPath, {}));
}

// The other sheets' JSON files, as sheet `sheet`'s JSON names them.
std::vector<std::string> RelatedSheets(const std::string& pngPath, std::size_t sheets, std::size_t sheet) {
    std::vector<std::string> related;
    if (sheets < 2) return related;
    for (std::size_t other = 0; other < sheets; ++other) {
        if (other != sheet) related.push_back(FileNamePart(SheetJsonPath(SheetPngPath(pngPath, other))));
    }
    return related;
}

void WriteInGroup(TAtomicFileGroup& files, const std::string& path, const TExportCallbacks& callbacks,
                  const std::function<void(OutputSink&)>& write) {
    if (callbacks.Writing) callbacks.Writing(path);
    files.Write(path, write);
}


// Progress over all sheets, `before` pictures of them taken already.
TExportCallbacks CountedFrom(const TExportCallbacks& callbacks, std::size_t before, std::size_t total) {
    TExportCallbacks counted = callbacks;
    if (callbacks.Progress) {
        counted.Progress = [&callbacks, before, total](std::size_t done, std::size_t) { callbacks.Progress(before + done, total); };
    }
    return counted;
}

}  // namespace

std::int32_t FrameDurationMs(std::size_t index, std::int32_t fps) {
    if (fps <= 0) return 0;
    return static_cast<std::int32_t>(EndOfFrameMs(index + 1, fps) - EndOfFrameMs(index, fps));
}

std::string SheetJsonPath(const std::string& pngPath) {
    return (EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) : pngPath) + ".json";
}

std::string SheetPngPath(const std::string& pngPath, std::size_t sheet) {
    if (sheet == 0) return pngPath;
    const std::string number = "-" + std::to_string(sheet);
    return EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) + number + pngPath.substr(pngPath.size() - 4)
                                : pngPath + number;
}

std::string MultiAtlasJsonPath(const std::string& pngPath) {
    return (EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) : pngPath) + ".multiatlas.json";
}

std::size_t SaveSheet(const TPictureSet& set, const std::string& pngPath, const TSheetOptions& options,
                      const TExportCallbacks& callbacks, unsigned workers) {
    const TSheetGeometry& geometry = options.Geometry;
    const TSheetPlan plan = PlanSheet(SheetCells(set, geometry), geometry);
    if (LargestSheetBytes(plan) == 0) throw Error("The frames chosen have no pixels to put on a sheet.");
    const std::int64_t kept =
        LargestSheetBytes(plan) + kSheetBytesPerPicture * static_cast<std::int64_t>(set.Pictures.size());
    CheckTakerFitsMemoryBudget("The sprite sheet " + FileNamePart(pngPath), set, kept);
    const auto bySheet = PicturesBySheet(plan);
    TAtomicFileGroup files;
    std::size_t taken = 0;
    for (std::size_t sheet = 0; sheet < plan.Sheets.size(); ++sheet) {
        const TSheetSize size = plan.Sheets[sheet];
        const std::vector<std::size_t>& indices = *bySheet[sheet];
        std::vector<std::uint8_t> pixels;
        SizePixels32(pixels, size.Width, size.Height, "The sprite sheet");
        const bool finished = DrawPicturesInOrder(
            Subset(set, bySheet[sheet]), workers,
            [&](std::size_t k, std::vector<std::uint8_t>& picture) {
                const TPictureInfo& info = set.Pictures[indices[k]];
                PlaceOnSheet(pixels.data(), size.Width, plan.Positions[indices[k]], picture.data(), info.Width,
                             info.Height, geometry.Extrude);
            },
            CountedFrom(callbacks, taken, set.Pictures.size()), kept);
        if (!finished) return 0;
        taken += indices.size();
        const std::string sheetPath = SheetPngPath(pngPath, sheet);
        WriteInGroup(files, sheetPath, callbacks, [&](OutputSink& file) {
            WritePng(file, pixels.data(), size.Width, size.Height, set.Style.Png);
        });
        pixels = std::vector<std::uint8_t>();  // before the next sheet is made
        TSheetMeta meta = SheetMeta(set, sheetPath, size);
        meta.RelatedSheets = RelatedSheets(pngPath, plan.Sheets.size(), sheet);
        WriteInGroup(files, SheetJsonPath(sheetPath), callbacks,
                     [&](OutputSink& file) { WriteSheetJson(file, set, plan, indices, options, meta); });
    }
    std::size_t written = 2 * plan.Sheets.size();
    if (plan.Sheets.size() > 1) {
        WriteInGroup(files, MultiAtlasJsonPath(pngPath), callbacks,
                     [&](OutputSink& file) { WriteMultiAtlasJson(file, set, plan, bySheet, pngPath, options); });
        ++written;
    }
    files.Commit();
    return written;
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
