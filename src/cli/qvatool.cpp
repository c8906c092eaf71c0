#include "cli/qvatool.h"

#include <thread>
#include <vector>

#include "archive/errors.h"
#include "cli/cli_args.h"
#include "cli/cli_error.h"
#include "cli/progress_bar.h"
#include "export/export_run.h"
#include "export/list_texts.h"

#ifndef QVATOOL_VERSION
#define QVATOOL_VERSION "unknown"
#endif

namespace qva::cli {

namespace {

constexpr std::string_view kUsage =
    "Usage: qvatool COMMAND ...\n"
    "\n"
    "Lists and exports the sprites of QVA archives.\n"
    "\n"
    "Commands:\n"
    "  info ARCHIVE            file name, image-table offset and image count\n"
    "  images ARCHIVE          one line per image: index, unknown, format, frames, unknown, offset\n"
    "  frames ARCHIVE IMAGE    one line per frame: index, width, height, centre X and Y,\n"
    "                          blocks X and Y, offset\n"
    "  export [OPTIONS] ARCHIVE PREFIX\n"
    "                          one file per frame, named PREFIX_<image>_<frame>.<format>\n"
    "  compose [OPTIONS] --layer LAYER ... PREFIX\n"
    "                          stack frames of several archives into composites\n"
    "                          ('qvatool compose --help' tells more)\n"
    "\n"
    "Export options:\n"
    "  --format bmp|tga|png    file type (default bmp); bmp is drawn over the background with\n"
    "                          the tint, tga and png hold the frame's own pixels with alpha\n"
    "  --images LIST           images to export, such as 0,3,5-9 (default: all)\n"
    "  --frames LIST           only these frames of the one image given by --images\n"
    "  --background RRGGBB     background of bmp files (default FFFFFF; # allowed)\n"
    "  --tint RRGGBB           tint of bmp files (default FFFFFF)\n"
    "  --jobs N                parallel workers (default: the number of cores)\n"
    "  --quiet                 no progress bar\n"
    "\n"
    "  --help                  this text\n"
    "  --version               the version\n"
    "\n"
    "Exit codes: 0 done, 1 a file could not be read or written, 2 bad usage or not a QVA archive.\n";

std::string TabSeparated(const TRowTexts& texts) {
    std::string line;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) line += '\t';
        line += texts[i];
    }
    return line;
}

// A frame table that cannot be read is a file that cannot be read.
std::shared_ptr<const TFrameTable> FrameTableOf(const TQvaFile& archive, const std::string& path, std::int32_t image) {
    std::shared_ptr<const TFrameTable> table = archive.FrameTable(image);
    if (table == nullptr) return EmptyFrameTable();
    if (table->RanShort()) {
        throw TCliError(kExitFileFailure, path + ": image " + std::to_string(image) + ": " + StreamReadError().what());
    }
    return table;
}

void PrintInfo(TQvaFile& archive, std::ostream& out) {
    const TRowTexts row = ArchiveRowTexts(0, archive);  // index, file, images, table offset, folder
    out << "File name: " << row[1] << "\nImage table offset: " << row[3] << "\nImages: " << row[2] << "\n";
}

void PrintImages(TQvaFile& archive, std::ostream& out) {
    for (std::int32_t image = 0; image < archive.GetImageCount(); ++image) {
        out << TabSeparated(ImageRowTexts(archive, image)) << '\n';
    }
}

void PrintFrames(TQvaFile& archive, const std::string& path, std::int32_t image, std::ostream& out) {
    if (image >= archive.GetImageCount()) {
        throw UsageError(path + " has no image " + std::to_string(image));
    }
    const std::shared_ptr<const TFrameTable> table = FrameTableOf(archive, path, image);
    for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) {
        out << TabSeparated(FrameRowTexts(*table, frame)) << '\n';
    }
}

void CheckListFits(const std::optional<TIndexList>& list, std::int64_t count, const std::string& what) {
    if (list && list->Largest() >= count) {
        throw UsageError(what + " " + std::to_string(list->Largest()) + " does not exist (there are " +
                         std::to_string(count) + ")");
    }
}

// The files of the export, in the order a single worker writes them.
TExportJobList ExportJobs(const TQvaFile& archive, const std::string& path, const TExportRequest& request) {
    CheckListFits(request.Images, archive.GetImageCount(), "image");
    if (!request.Frames) {
        return TExportJobList::SelectedImages(archive, request.Type, request.Prefix, [&request](std::int32_t image) {
            return !request.Images || request.Images->Contains(image);
        });
    }
    const auto image = static_cast<std::int32_t>(request.Images->Largest());
    CheckListFits(request.Frames, FrameTableOf(archive, path, image)->FrameCount(), "frame");
    return TExportJobList::SelectedFrames(archive, image, request.Type, request.Prefix,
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
    try {
        std::rethrow_exception(failure.Cause);
    } catch (const FileCreateError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const FileOpenError& error) {
        return TCliError(kExitFileFailure, error.what());
    } catch (const StreamReadError& error) {
        return TCliError(kExitFileFailure, archivePath + ": image " + std::to_string(failure.Image) + ", frame " +
                                               std::to_string(failure.Frame) + ": " + error.what());
    } catch (...) {
        return TCliError(kExitFileFailure, failure.FileName + ": " + failure.what());
    }
}

void Export(const TQvaFile& archive, const std::string& path, const TExportRequest& request, std::ostream& err,
            bool showProgress) {
    TExportJobList jobs = ExportJobs(archive, path, request);
    const std::size_t total = CountJobs(jobs, path);
    const unsigned workers = request.Jobs != 0 ? request.Jobs : std::max(1u, std::thread::hardware_concurrency());
    std::optional<TProgressBar> bar;
    if (showProgress) bar.emplace(err, total);
    TExportCallbacks callbacks;
    callbacks.Colors = [&request] { return request.Colors; };
    callbacks.Progress = [&bar](std::size_t done, std::size_t) {
        if (bar) bar->Show(done);
    };
    try {
        if (workers == 1) {
            RunExport(jobs, total, callbacks);
        } else {
            RunExportInParallel(jobs, total, callbacks, workers);
        }
    } catch (const TExportJobError& failure) {
        if (bar) err << '\n';
        throw JobFailure(path, failure);
    } catch (const Error& error) {
        if (bar) err << '\n';
        throw TCliError(kExitFileFailure, path + ": " + error.what());
    }
    if (bar) bar->Finish(total);
}

int Run(const TCliRequest& request, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    if (request.Command == TCliCommand::Help) {
        out << kUsage;
        return kExitDone;
    }
    if (request.Command == TCliCommand::Version) {
        out << "qvatool " << QVATOOL_VERSION << '\n';
        return kExitDone;
    }
    TQvaFile archive;
    OpenArchive(archive, request.Archive);
    switch (request.Command) {
        case TCliCommand::Info: PrintInfo(archive, out); break;
        case TCliCommand::Images: PrintImages(archive, out); break;
        case TCliCommand::Frames: PrintFrames(archive, request.Archive, request.Image, out); break;
        case TCliCommand::Export:
            Export(archive, request.Archive, request.Export, err, errIsTerminal && !request.Export.Quiet);
            break;
        case TCliCommand::Help:
        case TCliCommand::Version: break;
    }
    return kExitDone;
}

}  // namespace

int RunQvatool(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    return RunReportingErrors(err, "qvatool --help",
                              [&] { return Run(ParseCommandLine(args), out, err, errIsTerminal); });
}

}  // namespace qva::cli
