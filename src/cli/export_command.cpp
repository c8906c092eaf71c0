#include "cli/export_command.h"

#include <algorithm>

#include "archive/errors.h"
#include "archive/frame_table.h"
#include "archive/name_bytes.h"
#include "archive/qva_file.h"
#include "cli/cli_error.h"
#include "cli/option_set.h"
#include "cli/output_prefix.h"
#include "export/export_data.h"
#include "export/export_run.h"
#include "imagefile/json_text.h"
#include "imagefile/sink.h"

namespace qva::cli {

namespace {

void DeclareExport(TOptionSet& options, TExportRequest& request) {
    options.Format(request.Type, {TImageFileType::Bmp, TImageFileType::Tga, TImageFileType::Png});
    options.Images(request.Images);
    options.Frames(request.Frames, request.Images);
    options.Background(request.Colors.Background);
    options.Tint(request.Colors.Tint);
    options.Canvas(request.Style.Canvas);
    options.StoredColours(request.Style.Range);
    options.PngLevel(request.Style.Png);
    options.Value("--data", "FILE",
                  "also write FILE, JSON: for every file written its frame, size, centre and canvas offset, and the "
                  "files not written with the reason; paths relative to FILE's folder",
                  [&request](std::string_view text) {
                      if (text.empty()) throw UsageError("the data file name is empty");
                      request.DataPath = std::string(text);
                  });
    options.Jobs(request.Jobs);
    options.Quiet(request.Quiet);
    options.Budgets(request.Budgets);
    options.ArchivesAndPrefix(request.Archives, request.Prefix);
    options.Check([&request] {
        CheckOutputsApart(request.Archives, request.Prefix);
        if (!request.DataPath.empty()) CheckOutputIsNoInput(request.DataPath, request.Archives);
    });
}

// The files of the export, in the order a single worker writes them.
TExportJobList ExportJobs(const TQvaFile& archive, const std::string& path, const std::string& prefix,
                          const TExportRequest& request) {
    // Comes before anything uses an index, so a missing image is reported as a usage error and not
    // met halfway through the export.
    request.Images.CheckExists(archive.GetImageCount(), "image", path);
    if (!request.Frames) {
        // The predicate refers to request and does not copy it, so request must live for as long
        // as the predicate may be called.
        return TExportJobList::SelectedImages(archive, request.Type, prefix,
                                              [&request](std::int32_t image) { return request.Images.Contains(image); });
    }
    // A request with Frames has passed the check that Images names one index, so First() is that
    // index: "4,4-4" gives 4. The cast loses nothing, because the list parser refuses numbers
    // above the 32-bit maximum.
    const auto image = static_cast<std::int32_t>(request.Images.First());
    request.Frames->CheckExists(FrameTableOf(archive, path, image)->FrameCount(), "frame in image " + std::to_string(image), path);
    return TExportJobList::SelectedFrames(archive, image, request.Type, prefix,
                                          [&request](std::int32_t frame) { return request.Frames->Contains(frame); });
}

// Counting walks every frame table to export, so that one that cannot be read ends the export
// before its first file.
std::size_t CountJobs(const TExportJobList& jobs, const std::string& path) {
    try {
        return jobs.Count();
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, path + ": " + error.what());
    }
}

// What a failed file reports: the system's text, with the file or frame it concerns where the
// text does not name it already.
TCliError JobFailure(const std::string& archivePath, const TExportJobError& failure) {
    // Rethrowing the stored exception lets the handlers choose by its real type. Cause must hold
    // an exception, since rethrowing a null pointer is undefined.
    try {
        std::rethrow_exception(failure.Cause);
    } catch (const FileCreateError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const FileOpenError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const StreamReadError& error) {
        // A read error concerns the archive and not the output file, so the message names the
        // archive, image and frame.
        return TCliError(kExitFileFailure, archivePath + ": image " + std::to_string(failure.Image) + ", frame " +
                                               std::to_string(failure.Frame) + ": " + error.what());
    } catch (...) {
        // Catches anything else, even what is not a std::exception, so the text comes from the job
        // error and not from the cause.
        return TCliError(kExitFileFailure, failure.FileName + ": " + failure.what());
    }
}

// The summary of the files left out: a note for frames without pixels, which PNG cannot hold
// (nothing was lost), a failure for pictures too large.
void ReportNotWritten(const std::string& path, const std::vector<TFileNotWritten>& notWritten, std::size_t total,
                      const TRunContext& context) {
    if (notWritten.empty()) return;
    const auto empty = static_cast<std::size_t>(
        std::count_if(notWritten.begin(), notWritten.end(), [](const TFileNotWritten& file) { return file.Reason == "empty"; }));
    const std::size_t tooLarge = notWritten.size() - empty;
    const std::string ofTotal = std::to_string(notWritten.size()) + " of " + std::to_string(total) + " files not written: ";
    const std::string causes =
        empty == 0      ? "their pictures are too large"
        : tooLarge == 0 ? "their frames have no pixels, and a PNG file cannot be empty"
                        : std::to_string(tooLarge) + " pictures too large, " + std::to_string(empty) +
                              " frames without pixels (a PNG file cannot be empty)";
    if (tooLarge > 0) throw TCliError(kExitFileFailure, path + ": " + ofTotal + causes);
    context.Err << "qvatool: " << ShownName(path) << ": " << ofTotal << causes << '\n';
}

// Files refused for one reason, one after another (every frame of an image whose one canvas is
// too large), are named once: the first with its reason, then how many more followed.
class TRefusalLines {
public:
    explicit TRefusalLines(std::ostream& err) : Err_(err) {}
    ~TRefusalLines() { EndRun(); }
    TRefusalLines(const TRefusalLines&) = delete;
    TRefusalLines& operator=(const TRefusalLines&) = delete;

    void Report(const std::string& file, const std::string& reason) {
        if (reason == Reason_) {
            ++Repeats_;
            return;
        }
        EndRun();
        Err_ << "qvatool: " << file << ": " << reason << '\n';
        Reason_ = reason;
    }

    // Says how many followed the last one named.
    void EndRun() {
        if (Repeats_ > 0) Err_ << "qvatool: and " << Repeats_ << " more files for the same reason\n";
        Repeats_ = 0;
    }

private:
    std::ostream& Err_;
    std::string Reason_;
    std::size_t Repeats_ = 0;
};

// What an export with --data keeps until its end: each archive's description and its files,
// written and set aside, so that they are put in place together with the data file. An archive
// whose export fails or is interrupted leaves none of its files.
struct TDescribedRun {
    nlohmann::ordered_json Data = nlohmann::ordered_json::array();
    std::vector<std::unique_ptr<TAtomicFileGroup>> Files;
};

void ExportArchive(const TQvaFile& archive, const std::string& path, const TExportRequest& request,
                   const TRunContext& context, TDescribedRun* described) {
    TExportJobList jobs = ExportJobs(archive, path, OutputPrefix(request.Prefix, path), request);
    jobs.SetStyle(request.Style);
    const TExportJobList listed = jobs;  // the runners use up `jobs`
    const std::size_t total = CountJobs(jobs, path);
    TProgressBar bar = context.Progress(FileNamePart(path), total, request.Quiet);
    TExportCallbacks callbacks;
    callbacks.Colors = [&request] { return request.Colors; };
    callbacks.Progress = [&bar](std::size_t done, std::size_t) { bar.Update(done); };
    callbacks.Cancelled = [] { return FileWritesInterrupted(); };
    std::vector<TFileNotWritten> notWritten;
    TRefusalLines refusals(context.Err);
    callbacks.NotWritten = [&](const TExportJobError& failure) {
        bar.BreakLine();
        refusals.Report(failure.FileName, failure.what());
        notWritten.push_back(FileNotWritten(failure));
    };
    auto files = described != nullptr ? std::make_unique<TAtomicFileGroup>() : nullptr;
    callbacks.Files = files.get();
    bool finished = false;
    try {
        finished = request.Jobs == 1 ? RunExport(jobs, total, callbacks)
                                     : RunExportInParallel(jobs, total, callbacks, request.Jobs);
    } catch (const TExportJobError& failure) {
        throw JobFailure(path, failure);
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, path + ": " + error.what());
    }
    refusals.EndRun();
    if (!finished) throw TCliError(kExitFileFailure, path + ": export interrupted");
    bar.Finish(total);
    if (described != nullptr) {
        described->Data.push_back(ExportDataJson(listed, request.DataPath, notWritten));
        described->Files.push_back(std::move(files));
    }
    ReportNotWritten(path, notWritten, total, context);
}

// Writes the data file, one archive's description or an array of them for several, and only then
// puts the archives' files and it in place.
void CommitDescribedRun(const TExportRequest& request, TDescribedRun& run) {
    const nlohmann::ordered_json& data = run.Data;
    const std::string text = JsonText(request.Archives.size() == 1 && data.size() == 1 ? data.front() : data);
    try {
        TAtomicFileGroup dataFile;
        NamingTheOutput(request.DataPath, [&] {
            dataFile.Write(request.DataPath, [&text](OutputSink& file) { file.Write(text.data(), text.size()); });
        });
        for (const auto& files : run.Files) files->Commit();
        dataFile.Commit();
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, error.what());
    }
}

int RunExport(const TExportRequest& request, const TRunContext& context) {
    request.Budgets.Apply();
    TDescribedRun described;
    TDescribedRun* kept = request.DataPath.empty() ? nullptr : &described;
    const int code = ForEachArchive(request.Archives, context.Err, context.HelpCommand, [&](TQvaFile& archive, const std::string& path) {
        ExportArchive(archive, path, request, context, kept);
    });
    if (kept == nullptr) return code;
    return std::max(code, RunReportingErrors(context.Err, context.HelpCommand, [&] {
                        CommitDescribedRun(request, described);
                        return kExitDone;
                    }));
}

}  // namespace

TCommand ExportCommand() {
    return {{"export", "one file per frame of each archive",
             "Writes one file per frame of the chosen images, PREFIX_<image>_<frame>.<format>, the numbers "
             "padded with zeros to the same width; with --frames, the chosen frames of one image, with "
             "only the frame number padded. A PREFIX ending in / names a folder, made when missing: each "
             "archive's files go into it under the archive's name (out/walk_00_0.bmp). Several archives "
             "need such a folder.\n\n"
             "bmp files are 16-bit pictures drawn over the background with the tint, exactly as the "
             "viewer's preview shows them; tga and png files hold each frame's own pixels with alpha. "
             "png files have their channels widened to the full range (a full channel is 255) and the colour "
             "key 0xFF00 of formats 24 and 136 transparent, as the viewer shows it; with --stored-colours "
             "they hold the values tga files carry, the key opaque. A frame without pixels (a width or height "
             "of 0) makes an empty bmp and a 0 x 0 tga file, but no png file, which cannot be empty; the "
             "summary says how many were left out. Existing files are replaced whole, "
             "never left half written, and keep their permission bits. An output name that is a symbolic "
             "link is replaced by the new file; the file it pointed to is left as it was, so a link "
             "planted under an output name cannot make qvatool write elsewhere. On SIGINT or SIGTERM the "
             "files written stay, the ones under way are not left and no temporary file remains.\n\n"
             "With --canvas image every frame of an image is drawn on one canvas, the union of the "
             "image's frames, so that the image's reference point is the same pixel in every file and the "
             "files stack or play without adjusting. --data FILE.json describes every file written: its "
             "image, frame, size, the frame's own size and centre, where the frame lies in the file and "
             "where the reference point lies; under \"notWritten\" it lists the files left out, with the "
             "reason (\"empty\" or \"too large\") and the message. Its paths are relative to the folder of "
             "FILE.json, so that the two can move together. With --data the files of an archive are put "
             "in place together with FILE.json once all are written: an archive whose export fails or is "
             "interrupted, or a data file that cannot be written, leaves none of them.\n",
             "  qvatool export walk.qva out/\n"
             "      every frame of walk.qva as out/walk_<image>_<frame>.bmp\n"
             "  qvatool export -f png -i 3-5,9 walk.qva cape.qva sprites/\n"
             "      images 3 to 5 and 9 of both archives as PNG files into sprites/\n"
             "  qvatool export -f tga -i 2 -F 0,10- -j 4 walk.qva out/walk2\n"
             "      frames 0 and 10 to the last of image 2 with four workers\n"
             "  qvatool export -f png --canvas image --data out/walk.json walk.qva out/\n"
             "      every image's frames on one canvas each, described in out/walk.json\n"},
            DeclareExport, RunExport};
}

}  // namespace qva::cli
