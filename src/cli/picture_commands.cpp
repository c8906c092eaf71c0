#include "cli/picture_commands.h"

#include "archive/errors.h"
#include "archive/frame_table.h"
#include "archive/qva_file.h"
#include "cli/cli_error.h"
#include "cli/option_set.h"
#include "cli/option_values.h"
#include "cli/output_prefix.h"
#include "export/archive_pictures.h"
#include "export/sheet_export.h"
#include "imagefile/sink.h"
#include "layers/composite_pictures.h"

namespace qva::cli {

namespace {

constexpr std::string_view kLayersOrArchive = "--layer or --project stands in for the archive";

// The check keeps a reference to `source`, as the option bindings do, so the request must stay at
// the same address until the options are finished.
void DeclareLayerSource(TOptionSet& options, TPictureSource& source) {
    options.Layers(source.Layers);
    options.Project(source.Project);
    options.StoredColours(source.Style.Range);
    options.Budgets(source.Budgets);
    options.Check([&source] {
        if (!source.Project.empty() && !source.Layers.empty()) throw UsageError("--layer and --project do not go together");
    });
}

// Tells the two kinds of source apart for the word count, the checks and the run. The answer means
// something only after the options are converted, because before that both fields can still be
// unset.
bool HasLayers(const TPictureSource& source) { return !source.Layers.empty() || !source.Project.empty(); }

// The files the pictures are read from, as named: the archive, the layers' archives or the project.
std::vector<std::string> InputsOf(const TPictureSource& source) {
    std::vector<std::string> inputs = LayerSourceFiles(source.Layers, source.Project);
    inputs.push_back(source.Archive);
    return inputs;
}

// Takes the archive and the outputs from the words: `archiveWords` of them name the archive
// (and what follows it) unless layers stand in for it.
void SplitWords(const std::vector<std::string>& words, TPictureSource& source, std::size_t archiveWords,
                const std::string& usage) {
    // The output always counts as one word. A sheet passes 1 for `archiveWords` and so needs two
    // words, an animation passes 2 and needs three; with layers both need exactly one.
    const std::size_t expected = HasLayers(source) ? 1 : archiveWords + 1;
    if (words.size() != expected) {
        throw UsageError(HasLayers(source) ? "with --layer or --project only the output file is given"
                                           : "the arguments are " + usage + "; " + std::string(kLayersOrArchive));
    }
    // The count has been checked, so the first and last word exist. With layers the single word is
    // the output and must not be taken for an archive.
    if (!HasLayers(source)) source.Archive = words.front();
    if (words.back().empty()) throw UsageError("the output file name is empty");
}

// The frames a source's archive lists for the pictures, by its images and frames.
TExportJobList ArchiveJobs(const TQvaFile& archive, const std::string& path, const TPictureSource& source) {
    // The image numbers are checked against the archive before any of them is used to select jobs
    // or to look up a frame table.
    source.Images.CheckExists(archive.GetImageCount(), "image", path);
    const auto images = [&source](std::int32_t image) { return source.Images.Contains(image); };
    TExportJobList jobs = TExportJobList::SelectedImages(archive, TImageFileType::Png, "", images);
    // A frame list applies to a single image, taken as the first of the image list. The jobs
    // selected above are then replaced as a whole by those for the chosen frames of that image.
    if (source.Frames) {
        const auto image = static_cast<std::int32_t>(source.Images.First());
        source.Frames->CheckExists(FrameTableOf(archive, path, image)->FrameCount(), "frame in image " + std::to_string(image), path);
        jobs = TExportJobList::SelectedFrames(archive, image, TImageFileType::Png, "",
                                              [&source](std::int32_t frame) { return source.Frames->Contains(frame); });
    }
    // Set after the branch because the assignment in it replaces the whole list and would lose a
    // style set earlier.
    jobs.SetStyle(source.Style);
    return jobs;
}

// Runs `save` on the pictures of the source under a progress bar, reporting what fails.
int WithPictures(const TPictureSource& source, const TRunContext& context, bool quiet,
                 const std::function<void(const TPictureSet&, const TExportCallbacks&)>& save) {
    source.Budgets.Apply();
    const std::vector<std::string> inputs = InputsOf(source);
    const auto run = [&](const TPictureSet& set, const std::string& label, const std::string& where) {
        TProgressBar bar = context.Progress(label, set.Pictures.size(), quiet);
        TExportCallbacks callbacks;
        // Every file of a sheet (its JSON, further sheets, engine files), not only the one named.
        callbacks.Writing = [&inputs](const std::string& fileName) { CheckOutputIsNoInput(fileName, inputs); };
        callbacks.Progress = [&bar](std::size_t done, std::size_t) { bar.Update(done); };
        callbacks.Cancelled = [] { return FileWritesInterrupted(); };
        try {
            save(set, callbacks);
        } catch (const TCliError&) {
            throw;
        } catch (const Error& error) {
            throw TCliError(kExitFileFailure, where + error.what());
        }
        bar.Finish(set.Pictures.size());
    };
    if (!HasLayers(source)) {
        return ForEachArchive(std::span(&source.Archive, 1), context.Err, context.HelpCommand,
                              [&](TQvaFile& archive, const std::string& path) {
                                  TPictureSet set;
                                  try {
                                      set = ArchivePictures(ArchiveJobs(archive, path, source));
                                  } catch (const Error& error) {
                                      throw TCliError(kExitFileFailure, path + ": " + error.what());
                                  }
                                  run(set, FileNamePart(path), path + ": ");
                              });
    }
    return RunReportingErrors(context.Err, context.HelpCommand, [&] {
        const TLayerStack stack =
            source.Project.empty() ? TLayerStack(source.Layers) : TLayerStack::OfProject(source.Project);
        run(CompositePictures(stack.Layers(), source.Style, "composite"), "composite", "");
        return kExitDone;
    });
}

void DeclareSheet(TOptionSet& options, TSheetRequest& request) {
    options.Images(request.Source.Images);
    options.Frames(request.Source.Frames, request.Source.Images);
    options.Canvas(request.Source.Style.Canvas);
    options.Value("--padding", "N", "pixels between the cells, 0 to 256 (default 0)",
                  [&request](std::string_view text) { request.Sheet.Geometry.Padding = ParseNumber(text, 0, kMaxSheetPadding); });
    options.Value("--layout", "LAYOUT", "rows: each image's frames on a row of their own (the default); packed: as "
                                             "tight as possible",
                  [&request](std::string_view text) {
                      request.Sheet.Geometry.Layout = ParseChoice<TSheetLayout>(text, {{"rows", TSheetLayout::Rows}, {"packed", TSheetLayout::Packed}});
                  });
    options.Value("--max-size", "N", "no sheet wider or taller than N pixels, 16 to 65536 (default 8192, the common "
                                     "texture limit); what does not fit goes on further sheets",
                  [&request](std::string_view text) { request.Sheet.Geometry.MaxSide = ParseNumber(text, kSmallestMaxSheetSide, kLargestMaxSheetSide); });
    options.Flag("--power-of-two", "sheet sides that are powers of two", request.Sheet.Geometry.PowerOfTwo);
    options.Flag("--square", "square sheets", request.Sheet.Geometry.Square);
    options.Value("--extrude", "N", "each cell's edge pixels repeated N pixels around it, 0 to 64 (default 0)",
                  [&request](std::string_view text) { request.Sheet.Geometry.Extrude = ParseNumber(text, 0, kMaxSheetExtrude); });
    options.Value("--border", "N", "N transparent pixels around each sheet, 0 to 256 (default 0)",
                  [&request](std::string_view text) { request.Sheet.Geometry.Border = ParseNumber(text, 0, kMaxSheetBorder); });
    options.Flag("--trim", "each cell cut to its visible pixels; the JSON says where the cut lies in the frame",
                 request.Sheet.Trim);
    options.Flag("--dedupe", "frames that repeat an earlier one pixel for pixel share its cell", request.Sheet.Dedupe);
    options.Values("--engine", "ENGINE",
                   "also an engine's own file, repeated: godot, a Godot 4 SpriteFrames resource (OUT.tres); atlas, "
                   "a libGDX and Spine text atlas (OUT.atlas)",
                   [&request](std::string_view text) {
                       *ParseChoice<bool*>(text, {{"godot", &request.Sheet.GodotFrames}, {"atlas", &request.Sheet.TextAtlas}}) =
                           true;
                   });
    options.Value("--names", "NAMES", "index: frames named by their position in the JSON (the default); frame: "
                                          "<image>_<frame>",
                  [&request](std::string_view text) {
                      request.Sheet.Names = ParseChoice<TSheetNames>(text, {{"index", TSheetNames::Index}, {"frame", TSheetNames::Frame}});
                  });
    options.FramesPerSecond(request.Sheet.FramesPerSecond);
    options.PngLevel(request.Source.Style.Png);
    DeclareLayerSource(options, request.Source);
    options.Jobs(request.Jobs);
    options.Quiet(request.Quiet);
    options.Words(request.Words, "[ARCHIVE] OUT.png", "the archive, unless --layer or --project; the sheet to write");
    options.Check([&request] {
        SplitWords(request.Words, request.Source, 1, "ARCHIVE OUT.png");
        request.Output = request.Words.back();
        CheckOutputIsNoInput(request.Output, InputsOf(request.Source));
        if (HasLayers(request.Source) && request.Source.Frames) throw UsageError("--frames goes with an archive, not with layers");
    });
}

int RunSheet(const TSheetRequest& request, const TRunContext& context) {
    return WithPictures(request.Source, context, request.Quiet, [&](const TPictureSet& set, const TExportCallbacks& callbacks) {
        NamingTheOutput(request.Output, [&] { SaveSheet(set, request.Output, request.Sheet, callbacks, request.Jobs); });
    });
}

void DeclareAnim(TOptionSet& options, TAnimRequest& request) {
    options.Value("-f,--format", "FORMAT",
                  "webp (the default): lossless with full alpha; gif: 256 colours a frame and alpha only on or "
                  "off, so partial alpha is lost; apng: animated PNG, lossless with full alpha",
                  [&request](std::string_view text) {
                      request.Format = ParseChoice<TAnimationFormat>(
                          text, {{"webp", TAnimationFormat::Webp}, {"gif", TAnimationFormat::Gif}, {"apng", TAnimationFormat::Apng}});
                  });
    options.FramesPerSecond(request.Fps, "; played at most 50 a second as gif, 90 as webp, as browsers hold frames "
                                         "of 10 ms or less for 100 ms");
    DeclareLayerSource(options, request.Source);
    options.Jobs(request.Jobs);
    options.Quiet(request.Quiet);
    options.Words(request.Words, "[ARCHIVE IMAGE] OUT",
                  "the archive and the image, unless --layer or --project; the animation to write");
    options.Check([&request] {
        SplitWords(request.Words, request.Source, 2, "ARCHIVE IMAGE OUT");
        request.Output = request.Words.back();
        CheckOutputIsNoInput(request.Output, InputsOf(request.Source));
        // Every frame of the one image, or every row of the layers, on one canvas.
        request.Source.Style.Canvas = TCanvasMode::Image;
        if (!HasLayers(request.Source)) request.Source.Images = TIndexList::Parse(std::to_string(ParseIndex(request.Words[1])));
    });
}

int RunAnim(const TAnimRequest& request, const TRunContext& context) {
    if (const std::int32_t fastest = FastestFramesPerSecond(request.Format); request.Fps > fastest) {
        context.Err << "qvatool: " << AnimationExtension(request.Format) << " animations play at most " << fastest
                    << " frames a second in browsers, which hold shorter frames for 100 ms: " << request.Output
                    << " plays at " << fastest << ", not " << request.Fps << '\n';
    }
    return WithPictures(request.Source, context, request.Quiet, [&](const TPictureSet& set, const TExportCallbacks& callbacks) {
        NamingTheOutput(request.Output,
                        [&] { SaveAnimation(set, request.Format, request.Output, request.Fps, callbacks, request.Jobs); });
    });
}

}  // namespace

TCommand SheetCommand() {
    return {{"sheet", "frames on one sprite sheet with JSON for game engines",
             "Draws the chosen frames on one PNG sprite sheet, OUT.png, and describes it in OUT.json in "
             "the layout sprite editors write and game engines and their importers read: for every frame "
             "its name (\"filename\": its position in \"frames\", or with --names frame "
             "<image>_<frame>), where it came from (\"image\" and \"frameIndex\", or a composite "
             "\"row\"), its cell on the sheet (\"frame\"), its size, its duration, and its reference "
             "point three times: as \"pivot\" and \"anchor\" in fractions of the cell (it may lie "
             "outside 0 to 1) and as \"reference\" in pixels of the cell; \"animations\" lists each "
             "image's frames by their position, as PixiJS names them; \"meta\" gives the sheet's size, the archive, the canvas, the "
             "colours (\"full\" or \"stored\"), how the colour key was written (\"key\") and one "
             "\"frameTags\" entry per image. Frames come in image and frame order. Phaser's Aseprite "
             "loader and PixiJS's Spritesheet play the images as they are.\n\n"
             "No sheet is wider or taller than --max-size (8192, the common texture limit): rows wrap at "
             "it, the packer tries about square sheets first, and what does not fit goes on further "
             "sheets, OUT-1.png, OUT-2.png ... each with its JSON; each sheet's \"meta\" names the JSON "
             "files of the others in \"related_multi_packs\" (as PixiJS loads them), and "
             "OUT.multiatlas.json lists every sheet, as Phaser's multiatlas loader reads it (each sheet's "
             "JSON names its frames by their position in it, the multiatlas by their position among all of "
             "them), with each image's frame names under \"animations\". A frame "
             "larger than a sheet is refused by name. Every file is written in full before any replaces "
             "an earlier one, and then all are: a failed write leaves the earlier files as they were. "
             "File names in the JSON files are relative to their own folder.\n\n"
             "--trim cuts each cell to its visible pixels (alpha above 0) and says so: \"trimmed\" is "
             "true, \"spriteSourceSize\" is where the cut lies in the frame or canvas and \"sourceSize\" "
             "the frame's or canvas's size, while \"pivot\", \"anchor\" and \"reference\" stay those "
             "of the whole frame or canvas: an engine that honours \"spriteSourceSize\" draws every frame "
             "exactly where the untrimmed one would be. --dedupe stores frames that repeat an earlier one "
             "pixel for pixel once; their entries point at the same cell.\n\n"
             "Each frame gets a cell of its own size, or with --canvas image a cell of its image's canvas, "
             "so that the frames of an image line up. --layout rows puts each image's frames on a row of "
             "their own; --layout packed packs all cells as tight as it can. The channels are widened to "
             "the full range and the colour key 0xFF00 of formats 24 and 136 is transparent unless "
             "--stored-colours is given.\n\n"
             "With --layer (as for compose) or --project, the sheet holds the composite rows instead: each "
             "row's layers stacked by their alpha, untinted.\n",
             "  qvatool sheet -i 3 walk.qva out/walk3.png\n"
             "      image 3's frames on out/walk3.png, described in out/walk3.json\n"
             "  qvatool sheet --canvas image --layout packed --padding 1 walk.qva out/all.png\n"
             "      every image, frames of one image on cells of one size, packed\n"
             "  qvatool sheet --layout packed --max-size 4096 --power-of-two --extrude 1 walk.qva out/all.png\n"
             "      on sheets of at most 4096 x 4096, each cell's edge repeated around it\n"
             "  qvatool sheet --layer body.qva:0 --layer cape.qva:0 out/walk.png\n"
             "      the composite rows of two layers\n"},
            DeclareSheet, RunSheet};
}

TCommand AnimCommand() {
    return {{"anim", "an image's frames as a looping animated WebP, GIF or PNG",
             "Writes every frame of image IMAGE, in order, as a looping animation in OUT: all frames on "
             "the image's canvas, so that its reference point stays on one pixel. WebP files and animated PNG "
             "files (APNG, which readers without animation show as the first frame) are lossless with full "
             "alpha; each frame of either stands alone on a clear canvas. GIF files hold at most 256 colours a frame, chosen by giflib's quantiser "
             "when a frame has more, and alpha only on or off (from 128 up on): partial alpha is lost. "
             "The channels are widened to the full range and the colour key 0xFF00 of formats 24 and 136 "
             "is transparent unless --stored-colours is given.\n\n"
             "Browsers hold a frame of 10 ms or less for 100 ms, and GIF delays are whole hundredths of a "
             "second: a GIF plays at most 50 frames a second (every delay 2 hundredths), a WebP at most 90 "
             "(no frame 10 ms or shorter). A faster --fps plays at that pace, with a note.\n\n"
             "With --layer (as for compose) or --project instead of ARCHIVE IMAGE, the animation plays the "
             "composite rows: each row's layers stacked by their alpha, untinted, on the composite canvas.\n",
             "  qvatool anim walk.qva 3 out/walk3.webp\n"
             "      image 3 at 10 frames a second\n"
             "  qvatool anim -f gif --fps 15 walk.qva 3 out/walk3.gif\n"
             "  qvatool anim -f apng walk.qva 3 out/walk3.png\n"
             "  qvatool anim --layer body.qva:0 --layer cape.qva:0 out/walk.webp\n"},
            DeclareAnim, RunAnim};
}

}  // namespace qva::cli
