/*
 * Stacks frames of archives into composite pictures from an argument list parsed by hand.
 * RunCompose parses and runs inside RunReportingErrors, so usage mistakes and file failures share
 * one way out. ParseComposeArguments turns the words into a request, with ParseLayerArgument
 * splitting each --layer value; Compose then fills one TMyImage per layer from archives cached in
 * a TArchiveSet and saves one stacked composite or a composite per layer. Index lists meet their
 * upper limits only in FillLayer, since the counts are known once the archive is open.
 */
#include "cli/compose.h"

#include <map>
#include <memory>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "cli/cli_args.h"
#include "cli/cli_error.h"
#include "layers/composite_export.h"
#include "layers/layer.h"

namespace qva::cli {

namespace {

constexpr std::string_view kComposeUsage =
    "Usage: qvatool compose [OPTIONS] --layer LAYER [--layer LAYER ...] PREFIX\n"
    "\n"
    "Stacks layers of frames around their shared reference point, the first layer at the\n"
    "bottom, and writes one BMP per row: PREFIX_<row>.bmp.\n"
    "\n"
    "LAYER is ARCHIVE:IMAGES[:FRAMES][@RRGGBB]:\n"
    "  IMAGES                  images such as 0,3,5-9, each with all its frames (an empty\n"
    "                          image slot as a row that draws nothing)\n"
    "  FRAMES                  only these frames of the one image given by IMAGES\n"
    "  @RRGGBB                 the layer's tint (default FFFFFF, none)\n"
    "\n"
    "Options:\n"
    "  --per-layer             each layer k on its own canvas instead: PREFIX_<k>_<row>.<format>\n"
    "  --format bmp|tga        file type of --per-layer (default bmp); tga is untinted, with alpha\n"
    "  --background RRGGBB     background of bmp files (default FFFFFF; # allowed)\n"
    "  --help                  this text\n";

// A test of characters, not of syntax: "0,3-5" passes and so does "--", while text with a letter
// or a dot does not. ParseLayerArgument uses it to tell IMAGES from the end of a path.
bool IsListText(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789,-") == std::string_view::npos;
}

// Splits "--name=value" and takes "--name value" from the following argument.
std::string_view OptionValue(std::span<const std::string_view> args, std::size_t& next, std::string_view name,
                             std::optional<std::string_view> inlineValue) {
    // `next` already points past the option, so the following argument is taken whatever it looks
    // like, even another option. An inline value leaves `next` alone and may be empty, as in
    // "--format=".
    if (inlineValue) return *inlineValue;
    if (next >= args.size()) throw UsageError("option " + std::string(name) + " needs a value");
    return args[next++];
}

TImageFileType ParseComposeFormat(std::string_view text) {
    if (text == "bmp") return TImageFileType::Bmp;
    if (text == "tga") return TImageFileType::Tga;
    throw UsageError("unknown format \"" + std::string(text) + "\" (bmp or tga)");
}

void CheckListFits(const TIndexList& list, std::int64_t count, const std::string& what, const std::string& path) {
    // The largest index speaks for the whole list: "0,7" against 5 images reports 7, and a count
    // of 0 rejects even index 0.
    if (list.Largest() >= count) {
        throw UsageError(path + " has no " + what + " " + std::to_string(list.Largest()) + " (there are " +
                         std::to_string(count) + ")");
    }
}

// Each archive path opened once, however many layers name it.
class TArchiveSet {
public:
    TQvaFile& Open(const std::string& path) {
        // A new path gets an empty slot here. The key is the path as written, so two spellings of
        // one file are opened twice. References handed out stay valid as the map grows.
        auto& archive = Archives_[path];
        if (archive) return *archive;
        archive = std::make_unique<TQvaFile>();
        OpenArchive(*archive, path);
        return *archive;
    }

private:
    std::map<std::string, std::unique_ptr<TQvaFile>> Archives_;
};

// What "add to layer" of the image list, or of the frame list, does with the selection.
void FillLayer(TMyImage& layer, TQvaFile& archive, const TLayerArgument& layerArg) {
    CheckListFits(layerArg.Images, archive.GetImageCount(), "image", layerArg.Archive);
    if (!layerArg.Frames) {
        // Walks the archive, not the list, so images are appended in ascending order and once
        // each, even when the list gives 5 before 0. The frames below are gathered the same way.
        for (std::int32_t image = 0; image < archive.GetImageCount(); ++image) {
            if (layerArg.Images.Contains(image)) AppendImage(layer, archive, image);
        }
        return;
    }
    // ParseLayerArgument accepts FRAMES only with a single image, so Largest is that image; the
    // check above has bounded it by the image count before the cast.
    const auto image = static_cast<std::int32_t>(layerArg.Images.Largest());
    const std::shared_ptr<const TFrameTable> table = archive.FrameTable(image);
    // Comes before the count is used: a table cut short would otherwise turn a read failure into a
    // complaint about a frame number.
    if (table->RanShort()) throw StreamReadError();
    CheckListFits(*layerArg.Frames, table->FrameCount(), "frame in image " + std::to_string(image), layerArg.Archive);
    std::vector<std::int32_t> frames;
    for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) {
        if (layerArg.Frames->Contains(frame)) frames.push_back(frame);
    }
    AppendFrames(layer, archive, image, frames);
}

int Compose(const TComposeRequest& request, std::ostream& out, std::ostream& err) {
    if (request.Help) {
        out << kComposeUsage;
        return kExitDone;
    }
    // Declared before the layers and so destroyed after them: the archives outlive what was filled
    // from them.
    TArchiveSet archives;
    TLayerList layers;
    std::vector<TMyImage*> stack;
    try {
        for (const TLayerArgument& layerArg : request.Layers) {
            // Each argument gets its layer, even one with nothing to draw, so that k in the file
            // names is the argument's position counted from 0: the second layer of "out/walk" has
            // the stem "out/walk_1".
            layers.push_back(std::make_unique<TMyImage>());
            layers.back()->Tint = layerArg.Tint;
            FillLayer(*layers.back(), archives.Open(layerArg.Archive), layerArg);
            stack.push_back(layers.back().get());
        }
        if (!request.PerLayer) {
            if (SaveStackedComposite(request.Prefix, stack, request.Background) == TCompositeExportResult::Empty) {
                err << "qvatool: no layer has a frame to draw; nothing written\n";
            }
            return kExitDone;
        }
        for (std::size_t k = 0; k < stack.size(); ++k) {
            const std::string stem = request.Prefix + "_" + std::to_string(k);
            if (request.Type == TImageFileType::Tga) {
                SaveCompositeTga(stem, *stack[k], {});
            } else {
                SaveCompositeBmp(stem, *stack[k], request.Background, {});
            }
        }
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, error.what());
    }
    return kExitDone;
}

}  // namespace

TLayerArgument ParseLayerArgument(std::string_view text) {
    TLayerArgument layerArg;
    const std::size_t at = text.rfind('@');
    // In "old@2/a.qva:0" a ':' follows the '@', which therefore belongs to the path; in
    // "a.qva:0@FF8000" it starts the tint.
    if (at != std::string_view::npos && text.find(':', at) == std::string_view::npos) {
        layerArg.Tint = ParseWebColor(text.substr(at + 1));
        text = text.substr(0, at);
    }
    const std::size_t last = text.rfind(':');
    if (last == std::string_view::npos || last == 0) {
        throw UsageError("layer \"" + std::string(text) + "\" is not ARCHIVE:IMAGES[:FRAMES][@RRGGBB]");
    }
    std::string_view head = text.substr(0, last);
    const std::string_view tail = text.substr(last + 1);
    const std::size_t before = head.rfind(':');
    // "body.qva:2:0-7" splits into image 2 and frames 0-7 of body.qva. In "C:/a.qva:3" the part
    // between the colons is "/a.qva", no list, so 3 is IMAGES and the path keeps its colon.
    if (before != std::string_view::npos && before > 0 && IsListText(head.substr(before + 1))) {
        layerArg.Images = TIndexList::Parse(head.substr(before + 1));
        layerArg.Frames = TIndexList::Parse(tail);
        head = head.substr(0, before);
        if (!layerArg.Images.IsSingle()) throw UsageError("layer frames need exactly one image, not \"" + std::string(text) + "\"");
    } else {
        layerArg.Images = TIndexList::Parse(tail);
    }
    layerArg.Archive = std::string(head);
    return layerArg;
}

TComposeRequest ParseComposeArguments(std::span<const std::string_view> args) {
    TComposeRequest request;
    std::vector<std::string_view> positionals;
    bool optionsEnded = false;
    for (std::size_t next = 0; next < args.size();) {
        const std::string_view arg = args[next++];
        // A word with a single dash counts as a positional; so does each word after "--", which
        // lets a prefix begin with two dashes.
        if (optionsEnded || arg.size() < 2 || arg.substr(0, 2) != "--") {
            positionals.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const std::optional<std::string_view> inlineValue =
            equals == std::string_view::npos ? std::nullopt : std::optional(arg.substr(equals + 1));
        // Returns at once, so the checks at the end do not apply, though a mistake in an earlier
        // word has already thrown.
        if (name == "--help" && !inlineValue) {
            request.Help = true;
            return request;
        }
        if (name == "--per-layer" && !inlineValue) {
            request.PerLayer = true;
        } else if (name == "--format") {
            request.Type = ParseComposeFormat(OptionValue(args, next, name, inlineValue));
        } else if (name == "--background") {
            request.Background = ParseWebColor(OptionValue(args, next, name, inlineValue));
        } else if (name == "--layer") {
            request.Layers.push_back(ParseLayerArgument(OptionValue(args, next, name, inlineValue)));
        } else {
            throw UsageError("unknown option " + std::string(name) + " of compose");
        }
    }
    // Checks on combinations wait until all words are read, because --format tga may come before
    // --per-layer.
    if (request.Layers.empty()) throw UsageError("compose needs at least one --layer");
    if (positionals.size() != 1) throw UsageError("compose takes one file-name prefix");
    request.Prefix = std::string(positionals[0]);
    if (request.Prefix.empty()) throw UsageError("the file-name prefix is empty");
    if (request.Type == TImageFileType::Tga && !request.PerLayer) {
        throw UsageError("--format tga needs --per-layer: stacked composites are BMP");
    }
    return request;
}

int RunCompose(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    return RunReportingErrors(err, "qvatool compose --help",
                              [&] { return Compose(ParseComposeArguments(args), out, err); });
}

}  // namespace qva::cli
