#include "cli/pack_command.h"

#include <optional>

#include "archive/errors.h"
#include "archive/formats.h"
#include "archive/qva_file.h"
#include "cli/cli_error.h"
#include "cli/option_set.h"
#include "cli/option_values.h"
#include "imagefile/sink.h"
#include "pack/pack_archive.h"
#include "pack/pack_report.h"

namespace qva::cli {

namespace {

// "IMAGE=VALUE" split at its first '='.
std::pair<std::int32_t, std::string_view> ImageAndValue(std::string_view text, const char* what) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals + 1 == text.size()) {
        throw UsageError("'" + std::string(text) + "' is not IMAGE=" + what);
    }
    return {ParseIndex(text.substr(0, equals)), text.substr(equals + 1)};
}

// A format code in decimal or as 0x and hexadecimal digits, one of the drawn formats.
std::uint8_t ParseFormatCode(std::string_view text) {
    int base = 10;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    unsigned value = 0;
    if (!ReadWhole(digits, value, base)) throw UsageError("'" + std::string(text) + "' is not a format code");
    const TFormatInfo* format = value > 255 ? nullptr : FindFormat(static_cast<std::uint8_t>(value));
    if (format == nullptr || !format->Drawn) {
        throw UsageError("'" + std::string(text) + "' is not the code of a drawn format (2, 6, 17, 18, 24, 34, 98, 130 or 136)");
    }
    return format->Code;
}

void DeclarePack(TOptionSet& options, TPackRequest& request) {
    options.Values("--append", "FRAME",
                   "IMAGE=FILE.png: a frame of the PNG file added at the end of the image, its reference point at "
                   "the picture's centre; repeated, in order",
                   [&request](std::string_view text) {
                       const auto [image, file] = ImageAndValue(text, "FILE.png");
                       request.Appends.emplace_back(image, std::string(file));
                   });
    options.Flag("--drop-missing", "drop the frames of an image in EDITS that EDITS leaves out", request.Reading.DropMissing);
    options.Values("--format", "FORMAT", "IMAGE=CODE: every frame of the image encoded anew in format CODE (such as 34 or 0x22)",
                   [&request](std::string_view text) {
                       const auto [image, code] = ImageAndValue(text, "CODE");
                       request.Formats.emplace_back(image, ParseFormatCode(code));
                   });
    options.Value("--canvas", "CANVAS",
                  "what the pictures of EDITS show where its JSON does not say: frame (the default) or image",
                  [&request](std::string_view text) {
                      request.Reading.Canvas = ParseChoice<TCanvasMode>(text, {{"frame", TCanvasMode::Frame}, {"image", TCanvasMode::Image}});
                  });
    options.Flag("--stored-colours",
                 "the pictures hold the channels as stored, not widened to the full range, where the JSON does not say",
                 request.StoredColours);
    options.Value("--key", "KEY",
                  "how the colour key of formats 24 and 136 shows where the JSON does not say: opaque (the default) "
                  "or transparent",
                  [&request](std::string_view text) {
                      request.Reading.Style.KeyShownOpaque = ParseChoice<bool>(text, {{"opaque", true}, {"transparent", false}});
                  });
    options.Flag("--dry-run", "only say what would change, with the error figures; write nothing", request.DryRun);
    options.Jobs(request.Jobs);
    options.Quiet(request.Quiet);
    options.Budgets(request.Budgets);
    options.Words(request.Words, "BASE.qva [EDITS] OUT.qva",
                  "the archive, the JSON of a sheet or an export whose frames go into it, and the archive to write "
                  "(which may be BASE itself)");
    options.Check([&request] {
        if (request.Words.size() < 2 || request.Words.size() > 3) {
            throw UsageError("pack takes BASE.qva, EDITS and OUT.qva (EDITS may be left out with --append or --format)");
        }
        request.Base = request.Words.front();
        request.Output = request.Words.back();
        if (request.Words.size() == 3) request.Edits = request.Words[1];
        if (request.Edits.empty() && request.Appends.empty() && request.Formats.empty()) {
            throw UsageError("nothing to pack: give EDITS, --append or --format");
        }
        if (request.StoredColours) request.Reading.Style.Range = TColourRange::Stored;
    });
}

TEditSet ReadEdits(const TQvaFile& base, const TPackRequest& request) {
    TEditSet edits;
    if (!request.Edits.empty()) edits = ReadEditsFile(base, request.Edits, request.Reading);
    for (const auto& [image, file] : request.Appends) AppendPngFile(edits, base, image, file, request.Reading.Style);
    for (const auto& [image, code] : request.Formats) edits.Images[image].Format = code;
    return edits;
}

// Takes the bytes of a dry run and keeps none.
class TCountingSink final : public TArchiveSink {
public:
    void Write(const void*, std::size_t) override {}
    void Overwrite(std::uint64_t, const void*, std::size_t) override {}
};

int RunPack(const TPackRequest& request, const TRunContext& context) {
    request.Budgets.Apply();
    TQvaFile base;
    OpenArchive(base, request.Base);
    TEditSet edits;
    try {
        edits = ReadEdits(base, request);
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, error.what());
    }
    std::optional<TProgressBar> bar;
    TExportCallbacks callbacks;
    callbacks.Progress = [&](std::size_t done, std::size_t total) {
        if (!bar) bar.emplace(context.Progress(FileNamePart(request.Base), total, request.Quiet));
        bar->Update(done);
    };
    callbacks.Cancelled = [] { return FileWritesInterrupted(); };
    TPackReport report;
    bool finished = false;
    try {
        if (request.DryRun) {
            TCountingSink sink;
            finished = PackArchive(base, edits, sink, callbacks, request.Jobs, report);
        } else {
            finished = PackArchiveToFile(base, edits, request.Output, callbacks, request.Jobs, report);
        }
    } catch (const Error& error) {
        if (bar) bar->BreakLine();
        throw TCliError(kExitFileFailure, error.what());
    }
    if (!finished) throw TCliError(kExitFileFailure, request.Base + ": pack interrupted");
    if (bar) bar->Finish(report.Frames.size());
    for (const std::string& line : PackReportLines(report)) context.Out << line << '\n';
    if (request.DryRun) context.Out << "dry run: " << request.Output << " not written\n";
    return kExitDone;
}

}  // namespace

TCommand PackCommand() {
    return {{"pack", "put edited frames back into an archive",
             "Writes OUT.qva: BASE.qva with the frames that EDITS names replaced by their pictures, and everything "
             "else copied byte for byte. EDITS is the JSON that `qvatool sheet` writes beside its PNG, the --data "
             "JSON of `qvatool export --format png` (the PNG files it names, beside it), or a sheet's JSON that a "
             "sprite editor saved again. Entries say which archive frame they hold; a sheet whose entries do not "
             "say is matched by the frames' names, by its frame tags (\"image N\"), or else by order.\n\n"
             "A frame's picture may change size, and its reference point may move (\"reference\", or a sheet's "
             "\"pivot\" times its cell); where the JSON gives none, the frame's top-left pixel stays where it was. "
             "With the image canvas a frame is its picture's visible pixels: the old rectangle while they lie in "
             "it, else the rectangle around them; a picture with no visible pixel keeps the old rectangle, all "
             "transparent. An entry with the image's frame count as its frame adds a frame. Pictures are encoded "
             "in their image's format, the channels rounded to the nearest stored value; a frame whose picture "
             "comes back to its stored pixels keeps its stored bytes, so an archive exported and packed unedited "
             "comes back byte for byte.\n\n"
             "The JSON says whether the channels were widened and how the colour key shows; older JSON that does "
             "not is read as full range with the key opaque, unless --stored-colours or --key says otherwise. "
             "OUT.qva may be BASE.qva: the new file replaces it once whole. Nothing is written when anything "
             "fails. The report names every image and frame changed, with the encoder's error figures.\n",
             "  qvatool pack walk.qva out/walk.json walk-new.qva\n"
             "      the frames of the sheet out/walk.png, edited, back into a copy of walk.qva\n"
             "  qvatool pack --drop-missing walk.qva out/data.json walk.qva\n"
             "      the exported PNG files into walk.qva itself, dropping frames left out of the JSON\n"
             "  qvatool pack --append 3=cape5.png --format 3=0x22 walk.qva walk-new.qva\n"
             "      a frame added to image 3, and image 3 encoded in format 34\n"
             "  qvatool pack --dry-run walk.qva out/walk.json walk-new.qva\n"
             "      what would change, and by how much, without writing\n"},
            DeclarePack, RunPack};
}

}  // namespace qva::cli
