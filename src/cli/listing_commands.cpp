#include "cli/listing_commands.h"

#include <functional>

#include "archive/frame_table.h"
#include "archive/qva_file.h"
#include "cli/cli_error.h"
#include "cli/option_set.h"
#include "cli/option_values.h"
#include "export/archive_listing.h"
#include "export/list_texts.h"
#include "imagefile/json_text.h"
#include "imagefile/sink.h"

namespace qva::cli {

namespace {

// The names must keep the order of the cells that ImageRowTexts returns, as nothing ties the two
// together but position. The same holds for kFrameColumns and FrameRowTexts.
constexpr std::string_view kImageColumns = "image\tunknown1\tformat\tframes\tunknown2\toffset";
constexpr std::string_view kFrameColumns = "frame\twidth\theight\tcenter_x\tcenter_y\tblocks_x\tblocks_y\toffset";

// The tab goes before every cell but the first, so no line ends in one. Cells are written as they
// are, without quoting.
void WriteTabSeparated(std::ostream& out, const TRowTexts& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out << '\t';
        out << texts[i];
    }
    out << '\n';
}

// Serves both info and images, which take the same request and differ only in what they run.
void DeclareArchives(TOptionSet& options, TArchivesRequest& request) {
    options.Json(request.Json);
    options.Archives(request.Archives);
}

// The JSON of each archive that opens, as one value, or for several an array of them, each
// element written as its archive opens.
int PrintJson(const TArchivesRequest& request, const TRunContext& context,
              const std::function<void(TJsonStream& json, const TQvaFile& archive, const std::string& path)>& listing) {
    OstreamSink out(context.Out);
    TJsonStream json(out);
    const bool several = request.Archives.size() > 1;
    bool any = false;
    const int code = ForEachArchive(request.Archives, context.Err, context.HelpCommand,
                                    [&](TQvaFile& archive, const std::string& path) {
                                        if (several && !any) json.BeginArray();
                                        any = true;
                                        listing(json, archive, path);
                                    });
    if (several && any) json.End();
    if (any) json.Finish();
    return code;
}

void ArchiveListing(TJsonStream& json, const TQvaFile& archive, const std::string&) { WriteArchiveJson(json, archive); }

// Alone, the array of images; among several archives, each archive's path beside its images.
void ImagesListing(TJsonStream& json, const TQvaFile& archive, const std::string& path, bool named) {
    if (!named) return WriteImagesJson(json, archive);
    json.BeginObject();
    json.Member("archive", path);
    json.Key("images");
    WriteImagesJson(json, archive);
    json.End();
}

int RunInfo(const TArchivesRequest& request, const TRunContext& context) {
    if (request.Json) return PrintJson(request, context, ArchiveListing);
    bool first = true;
    return ForEachArchive(request.Archives, context.Err, context.HelpCommand, [&](TQvaFile& archive, const std::string&) {
        const TRowTexts row = ArchiveRowTexts(0, archive);  // index, file, images, table offset, folder
        context.Out << (first ? "" : "\n") << "File name: " << row[1] << "\nImage table offset: " << row[3]
                    << "\nImages: " << row[2] << "\n";
        first = false;
    });
}

// With several archives, each line starts with the archive's path.
int RunImages(const TArchivesRequest& request, const TRunContext& context) {
    const bool named = request.Archives.size() > 1;
    if (request.Json) {
        return PrintJson(request, context, [named](TJsonStream& json, const TQvaFile& archive, const std::string& path) {
            ImagesListing(json, archive, path, named);
        });
    }
    context.Out << (named ? "archive\t" : "") << kImageColumns << '\n';
    return ForEachArchive(request.Archives, context.Err, context.HelpCommand, [&](TQvaFile& archive, const std::string& path) {
        for (std::int32_t image = 0; image < archive.GetImageCount() && context.Out; ++image) {
            TRowTexts row = ImageRowTexts(archive, image, TListNumbers::Plain);
            if (named) row.insert(row.begin(), path);
            WriteTabSeparated(context.Out, row);
        }
    });
}

void DeclareFrames(TOptionSet& options, TFramesRequest& request) {
    options.Json(request.Json);
    // The archive is declared before IMAGE because words without a dash are assigned in the order
    // of declaration.
    options.Archive(request.Archive);
    options.Value("IMAGE", "IMAGE", "the index of the image", [&request](std::string_view text) { request.Image = ParseIndex(text); });
}

int RunFrames(const TFramesRequest& request, const TRunContext& context) {
    return ForEachArchive(std::span(&request.Archive, 1), context.Err, context.HelpCommand, [&](TQvaFile& archive, const std::string& path) {
        if (request.Image >= archive.GetImageCount()) throw UsageError(path + " has no image " + std::to_string(request.Image));
        const std::shared_ptr<const TFrameTable> table = FrameTableOf(archive, path, request.Image);
        if (request.Json) {
            OstreamSink out(context.Out);
            TJsonStream json(out);
            WriteImageJson(json, archive, request.Image);
            json.Finish();
            return;
        }
        context.Out << kFrameColumns << '\n';
        for (std::int32_t frame = 0; frame < table->FrameCount() && context.Out; ++frame) {
            WriteTabSeparated(context.Out, FrameRowTexts(*table, frame, TListNumbers::Plain));
        }
    });
}

}  // namespace

// The help describes fields that ArchiveJson and ArchiveRowTexts produce, so a change of theirs
// has to be repeated here.
TCommand InfoCommand() {
    return {{"info", "file name, image-table offset and image count of each archive",
             "Prints each archive's file name, the offset of its image table and its number of images, a "
             "blank line between archives.\n\n"
             "With --json, one JSON object per archive (an array of them for several) that lists every "
             "image with its frames: for an image its index, offset, format, frame count and unknown "
             "fields, for a frame its index, offset, size, centre and blocks. An empty image slot has "
             "\"empty\": true; an image whose frame table runs past the end of the file has \"error\" "
             "and the frames before that point.\n",
             "  qvatool info walk.qva cape.qva\n"
             "  qvatool info --json walk.qva | jq '.images[3].frames[0]'\n"
             "      the size and centre of frame 0 of image 3\n"},
            DeclareArchives, RunInfo};
}

TCommand ImagesCommand() {
    return {{"images", "one line per image: index, unknowns, format, frames, offset",
             "Prints a header line, then one tab-separated line per image: its index, the first unknown "
             "field, the format code in decimal, the number of frames, the second unknown field and the "
             "image's offset in hex (0x...). An empty image slot gives its index alone. With several "
             "archives, each line starts with the archive's path. With --json, the array of images of "
             "info --json; for several archives, an array of one object per archive with its path "
             "(\"archive\") and its \"images\".\n",
             "  qvatool images walk.qva\n"
             "  qvatool images *.qva | awk -F'\\t' 'NR > 1 && $4 == 130'\n"
             "      every image of format 130 in the archives of this folder\n"},
            DeclareArchives, RunImages};
}

// One archive is named on the command line, so the rows carry no archive column, unlike those of
// images.
TCommand FramesCommand() {
    return {{"frames", "one line per frame of an image: size, centre, blocks, offset",
             "Prints a header line, then one tab-separated line per frame of image IMAGE: its index, "
             "width, height, centre X and Y, blocks X and Y and its offset in hex (0x...). With --json, "
             "the image as info --json lists it.\n",
             "  qvatool frames walk.qva 3\n"},
            DeclareFrames, RunFrames};
}

}  // namespace qva::cli
