#include "export/sheet_export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "export/export_frame.h"
#include "export/picture_run.h"
#include "export/sheet_cuts.h"
#include "imagefile/engine_files.h"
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
    // tolower is undefined for negative values, which a plain char can have in a non-ASCII path,
    // hence the unsigned char.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

// Picture `index` of the set as a file names it that lists it at `position` of its frames.
std::string FrameName(const TPictureSet& set, std::size_t index, std::size_t position, TSheetNames names) {
    return names == TSheetNames::Index ? std::to_string(position) : set.Pictures[index].Name;
}

// How a refusal names a picture.
std::string PictureName(const TPictureSet& set, const TPictureInfo& picture) {
    if (picture.Image < 0) return "Composite row " + std::to_string(picture.Row);
    return CanvasPictureName(set.Style.Canvas, picture.Image, picture.Frame);
}

// What a sheet keeps per picture while it is made, beside the set itself: its cut, its cell and
// position in the plan, the packer's rectangle, the hash that finds repeats, the picture's place
// in its sheet's set and that set's copy of its entry, with room for the vectors' growth.
constexpr std::int64_t kSheetBytesPerPicture =
    2 * static_cast<std::int64_t>(sizeof(TSheetCut) + sizeof(TSheetCell) + sizeof(TSheetPosition) +
                                  24 /* stbrp_rect */ + 32 /* a hash map node */ + sizeof(std::size_t) +
                                  sizeof(TPictureInfo));

// Each picture's cell: its cut, none for a picture that repeats another.
std::vector<TSheetCell> SheetCells(const TPictureSet& set, const std::vector<TSheetCut>& cuts, const TSheetGeometry& geometry) {
    std::vector<TSheetCell> cells;
    cells.reserve(set.Pictures.size());
    for (std::size_t i = 0; i < set.Pictures.size(); ++i) {
        const TPictureInfo& picture = set.Pictures[i];
        const TSheetCut& cut = cuts[i];
        const TSheetCell cell = cut.Repeats < 0 ? TSheetCell{cut.Width, cut.Height, picture.Group} : TSheetCell{0, 0, picture.Group};
        if (!FitsOnSheet(cell, geometry)) {
            throw Error(PictureName(set, picture) + " is " + std::to_string(cell.Width) + " x " +
                        std::to_string(cell.Height) + " pixels, too large for a sheet of at most " +
                        std::to_string(geometry.MaxSide) + " x " + std::to_string(geometry.MaxSide) +
                        " pixels with its border and extrusion (--max-size)");
        }
        cells.push_back(cell);
    }
    return cells;
}

std::vector<TSheetCut> WholePictures(const TPictureSet& set) {
    std::vector<TSheetCut> cuts;
    cuts.reserve(set.Pictures.size());
    for (const TPictureInfo& picture : set.Pictures) {
        cuts.push_back({0, 0, std::max(picture.Width, 0), std::max(picture.Height, 0)});
    }
    return cuts;
}

// Where each picture goes; a picture that repeats another lies where that one does.
TSheetPlan PlanCuts(const TPictureSet& set, const std::vector<TSheetCut>& cuts, const TSheetGeometry& geometry) {
    TSheetPlan plan = PlanSheet(SheetCells(set, cuts, geometry), geometry);
    for (std::size_t i = 0; i < cuts.size(); ++i) {
        if (cuts[i].Repeats >= 0) plan.Positions[i] = plan.Positions[static_cast<std::size_t>(cuts[i].Repeats)];
    }
    return plan;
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
    if (set.Working) {
        subset.Working = [working = set.Working, indices](std::size_t index) { return working(indices->at(index)); };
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

// What the sheet files describe: the pictures, the part of each on a sheet and where it lies.
struct TSheetContents {
    const TPictureSet& Set;
    const std::vector<TSheetCut>& Cuts;
    const TSheetPlan& Plan;
    const TSheetOptions& Options;
};

// Picture `index` as the files describe it that list it at `position`.
TSheetFrameInfo FrameInfo(const TSheetContents& sheet, std::size_t index, std::size_t position) {
    const TPictureInfo& picture = sheet.Set.Pictures[index];
    const TSheetCut& cut = sheet.Cuts[index];
    const TSheetPosition at = sheet.Plan.Positions[index];
    return {FrameName(sheet.Set, index, position, sheet.Options.Names), picture.Image, picture.Frame, picture.Row, at.X, at.Y,
            cut.Width, cut.Height, sheet.Options.Trim, cut.X, cut.Y, picture.Width, picture.Height, picture.Reference.X,
            picture.Reference.Y, FrameDurationMs(index, sheet.Options.FramesPerSecond)};
}

TSheetMeta SheetMeta(const TPictureSet& set, const std::string& pngPath, TSheetSize size) {
    return {FileNamePart(pngPath), size.Width, size.Height, set.Archive, std::string(CanvasName(set.Style.Canvas)),
            std::string(ColourRangeName(set.Style.Range)), std::string(ColourKeyName(set.Style)), {}};
}

// The runs of pictures of one group among `count` pictures in a row, the one at position k being
// picture pictureAt(k) of the set; each run from its first position to its last.
std::vector<TSheetTag> GroupRuns(const TPictureSet& set, std::size_t count,
                                 const std::function<std::size_t(std::size_t)>& pictureAt) {
    std::vector<TSheetTag> runs;
    std::int32_t previous = -1;
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t group = set.Pictures[pictureAt(k)].Group;
        const auto position = static_cast<std::int32_t>(k);
        if (k == 0 || group != previous) {
            runs.push_back({set.GroupNames.at(static_cast<std::size_t>(group)), position, position});
        } else {
            runs.back().To = position;
        }
        previous = group;
    }
    return runs;
}

// The runs of pictures of one group, over the whole set.
std::vector<TSheetTag> GroupRuns(const TPictureSet& set) {
    return GroupRuns(set, set.Pictures.size(), [](std::size_t index) { return index; });
}

// One sheet's JSON: its pictures (`indices` of the set) and the runs of them of one group.
void WriteSheetJson(OutputSink& file, const TSheetContents& sheet, std::span<const std::size_t> indices,
                    const TSheetMeta& meta) {
    TSheetJsonWriter json(file);
    for (std::size_t k = 0; k < indices.size(); ++k) json.AddFrame(FrameInfo(sheet, indices[k], k));
    json.Finish(meta, GroupRuns(sheet.Set, indices.size(), [indices](std::size_t k) { return indices[k]; }));
}

void WriteMultiAtlasJson(OutputSink& file, const TSheetContents& sheet,
                         std::span<const std::shared_ptr<const std::vector<std::size_t>>> bySheet,
                         const std::string& pngPath) {
    TMultiAtlasJsonWriter json(file);
    std::size_t position = 0;  // over all the sheets
    std::vector<std::size_t> nextOnSheet;  // each sheet's first position
    for (std::size_t s = 0; s < bySheet.size(); ++s) {
        nextOnSheet.push_back(position);
        json.AddSheet(FileNamePart(SheetPngPath(pngPath, s)), sheet.Plan.Sheets[s].Width, sheet.Plan.Sheets[s].Height);
        for (const std::size_t index : *bySheet[s]) json.AddFrame(FrameInfo(sheet, index, position++));
    }
    // A sheet's pictures keep the set's order, so in that order each one's position is the next
    // of its sheet's; a run of one group may lie on several sheets.
    std::vector<std::string> names;
    const std::vector<TPictureInfo>& pictures = sheet.Set.Pictures;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto onSheet = static_cast<std::size_t>(sheet.Plan.Positions[i].Sheet);
        names.push_back(FrameName(sheet.Set, i, nextOnSheet[onSheet]++, sheet.Options.Names));
        if (i + 1 == pictures.size() || pictures[i + 1].Group != pictures[i].Group) {
            json.AddAnimation(sheet.Set.GroupNames.at(static_cast<std::size_t>(pictures[i].Group)), names);
            names.clear();
        }
    }
    json.Finish(SheetMeta(sheet.Set, pngPath, {}));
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

// Says that the file is next and writes it into the group; false, writing nothing, when Cancelled
// stops the sheet before it.
bool WriteInGroup(TAtomicFileGroup& files, const std::string& path, const TExportCallbacks& callbacks,
                  const std::function<void(OutputSink&)>& write) {
    if (callbacks.Writing) callbacks.Writing(path);
    if (callbacks.Cancelled && callbacks.Cancelled()) return false;
    files.Write(path, write);
    return true;
}


void WriteGodotFrames(OutputSink& file, const TSheetContents& sheet, const std::string& pngPath) {
    std::vector<std::string> images;
    for (std::size_t s = 0; s < sheet.Plan.Sheets.size(); ++s) images.push_back(FileNamePart(SheetPngPath(pngPath, s)));
    TGodotSpriteFramesWriter godot(file, images);
    for (std::size_t i = 0; i < sheet.Set.Pictures.size(); ++i) godot.AddFrame(sheet.Plan.Positions[i].Sheet, FrameInfo(sheet, i, i));
    godot.Finish(GroupRuns(sheet.Set), sheet.Options.FramesPerSecond);
}

void WriteTextAtlas(OutputSink& file, const TSheetContents& sheet,
                    std::span<const std::shared_ptr<const std::vector<std::size_t>>> bySheet, const std::string& pngPath) {
    // A group's pictures are one run of the set: a picture's place in the run is its index.
    std::vector<std::int32_t> firstOfGroup(sheet.Set.GroupNames.size(), 0);
    for (const TSheetTag& run : GroupRuns(sheet.Set)) {
        firstOfGroup[static_cast<std::size_t>(sheet.Set.Pictures[static_cast<std::size_t>(run.From)].Group)] = run.From;
    }
    TTextAtlasWriter atlas(file);
    for (std::size_t s = 0; s < bySheet.size(); ++s) {
        atlas.AddSheet(FileNamePart(SheetPngPath(pngPath, s)), sheet.Plan.Sheets[s].Width, sheet.Plan.Sheets[s].Height);
        for (const std::size_t index : *bySheet[s]) {
            const auto group = static_cast<std::size_t>(sheet.Set.Pictures[index].Group);
            atlas.AddRegion(sheet.Set.GroupNames.at(group), static_cast<std::int32_t>(index) - firstOfGroup[group],
                            FrameInfo(sheet, index, index));
        }
    }
}

// Puts picture `index`, drawn into `picture`, on the sheet: its cut, or for a picture that
// repeats another, a check that the pixels there are its own.
void PlaceCut(std::uint8_t* sheet, std::int32_t sheetWidth, const TSheetContents& contents, std::size_t index,
              const std::uint8_t* picture) {
    const TSheetCut& cut = contents.Cuts[index];
    const std::int32_t pitch = contents.Set.Pictures[index].Width;
    const std::uint8_t* cutPixels = picture + 4 * (static_cast<std::size_t>(cut.Y) * static_cast<std::size_t>(pitch) +
                                                   static_cast<std::size_t>(cut.X));
    const TSheetPosition at = contents.Plan.Positions[index];
    if (cut.Repeats < 0) {
        PlaceOnSheet(sheet, sheetWidth, at, {cutPixels, pitch, cut.Width, cut.Height}, contents.Options.Geometry.Extrude);
        return;
    }
    const TSheetCut& first = contents.Cuts[static_cast<std::size_t>(cut.Repeats)];
    const std::uint8_t* placed =
        sheet + 4 * (static_cast<std::size_t>(at.Y) * static_cast<std::size_t>(sheetWidth) + static_cast<std::size_t>(at.X));
    if (first.Width != cut.Width || first.Height != cut.Height ||
        !SameCutPixels(cutPixels, pitch, placed, sheetWidth, cut.Width, cut.Height)) {
        throw Error(PictureName(contents.Set, contents.Set.Pictures[index]) + " and " +
                    PictureName(contents.Set, contents.Set.Pictures[static_cast<std::size_t>(cut.Repeats)]) +
                    " look alike to --dedupe but differ; make the sheet without it");
    }
}

}  // namespace

std::int32_t FrameDurationMs(std::size_t index, std::int32_t fps) {
    // Guards the division in EndOfFrameMs.
    if (fps <= 0) return 0;
    // At 30 frames a second the ends round to 0, 33, 67 and 100 ms, so the first three frames last
    // 33, 34 and 33 ms.
    return static_cast<std::int32_t>(EndOfFrameMs(index + 1, fps) - EndOfFrameMs(index, fps));
}

std::string SheetFilePath(const std::string& pngPath, std::string_view ending) {
    return (EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) : pngPath) + std::string(ending);
}

std::string SheetJsonPath(const std::string& pngPath) {
    return SheetFilePath(pngPath, ".json");
}

std::string SheetPngPath(const std::string& pngPath, std::size_t sheet) {
    if (sheet == 0) return pngPath;
    const std::string number = "-" + std::to_string(sheet);
    return EndsWithPng(pngPath) ? pngPath.substr(0, pngPath.size() - 4) + number + pngPath.substr(pngPath.size() - 4)
                                : pngPath + number;
}

std::string MultiAtlasJsonPath(const std::string& pngPath) {
    return SheetFilePath(pngPath, ".multiatlas.json");
}

std::size_t SaveSheet(const TPictureSet& set, const std::string& pngPath, const TSheetOptions& options,
                      const TExportCallbacks& callbacks, unsigned workers) {
    const TSheetGeometry& geometry = options.Geometry;
    const std::string sheetName = "The sprite sheet " + FileNamePart(pngPath);
    const std::int64_t bookkeeping = kSheetBytesPerPicture * static_cast<std::int64_t>(set.Pictures.size());
    const bool cutFirst = options.Trim || options.Dedupe;
    std::vector<TSheetCut> cuts;
    if (cutFirst) {
        CheckTakerFitsMemoryBudget(sheetName, set, bookkeeping);
        std::optional<std::vector<TSheetCut>> found =
            FindSheetCuts(set, options.Trim, options.Dedupe, workers, callbacks, bookkeeping);
        if (!found) return 0;
        cuts = std::move(*found);
    } else {
        cuts = WholePictures(set);
    }
    const TSheetPlan plan = PlanCuts(set, cuts, geometry);
    if (LargestSheetBytes(plan) == 0) throw Error("The frames chosen have no pixels to put on a sheet.");
    const std::int64_t kept = LargestSheetBytes(plan) + bookkeeping;
    CheckTakerFitsMemoryBudget(sheetName, set, kept);
    const TSheetContents contents{set, cuts, plan, options};
    const auto bySheet = PicturesBySheet(plan);
    TAtomicFileGroup files;
    const std::size_t total = set.Pictures.size();
    std::size_t taken = 0;
    for (std::size_t sheet = 0; sheet < plan.Sheets.size(); ++sheet) {
        const TSheetSize size = plan.Sheets[sheet];
        const std::vector<std::size_t>& indices = *bySheet[sheet];
        std::vector<std::uint8_t> pixels;
        SizePixels32(pixels, size.Width, size.Height, "The sprite sheet");
        TExportCallbacks counted = callbacks;
        if (callbacks.Progress) {
            // After the cutting, the second half of the progress.
            counted.Progress = [&, before = taken](std::size_t done, std::size_t) {
                callbacks.Progress(cutFirst ? (total + before + done) / 2 : before + done, total);
            };
        }
        const bool finished = DrawPicturesInOrder(
            Subset(set, bySheet[sheet]), workers,
            [&](std::size_t k, std::vector<std::uint8_t>& picture) {
                PlaceCut(pixels.data(), size.Width, contents, indices[k], picture.data());
            },
            counted, kept);
        if (!finished) return 0;
        taken += indices.size();
        const std::string sheetPath = SheetPngPath(pngPath, sheet);
        const auto writePng = [&](OutputSink& file) { WritePng(file, pixels.data(), size.Width, size.Height, set.Style.Png); };
        if (!WriteInGroup(files, sheetPath, callbacks, writePng)) return 0;
        pixels = std::vector<std::uint8_t>();  // before the next sheet is made
        TSheetMeta meta = SheetMeta(set, sheetPath, size);
        meta.RelatedSheets = RelatedSheets(pngPath, plan.Sheets.size(), sheet);
        const auto writeJson = [&](OutputSink& file) { WriteSheetJson(file, contents, indices, meta); };
        if (!WriteInGroup(files, SheetJsonPath(sheetPath), callbacks, writeJson)) return 0;
    }
    // The files that describe the whole set, after its sheets.
    std::vector<std::pair<std::string, std::function<void(OutputSink&)>>> setFiles;
    if (plan.Sheets.size() > 1) {
        setFiles.emplace_back(MultiAtlasJsonPath(pngPath),
                              [&](OutputSink& file) { WriteMultiAtlasJson(file, contents, bySheet, pngPath); });
    }
    if (options.GodotFrames) {
        setFiles.emplace_back(SheetFilePath(pngPath, ".tres"),
                              [&](OutputSink& file) { WriteGodotFrames(file, contents, pngPath); });
    }
    if (options.TextAtlas) {
        setFiles.emplace_back(SheetFilePath(pngPath, ".atlas"),
                              [&](OutputSink& file) { WriteTextAtlas(file, contents, bySheet, pngPath); });
    }
    for (const auto& [path, write] : setFiles) {
        if (!WriteInGroup(files, path, callbacks, write)) return 0;
    }
    files.Commit();
    return 2 * plan.Sheets.size() + setFiles.size();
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
    const std::unique_ptr<TAnimationWriter> writer = NewAnimationWriter(format, file, first.Width, first.Height, set.Pictures.size());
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
