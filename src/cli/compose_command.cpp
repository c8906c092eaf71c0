#include "cli/compose_command.h"

#include <algorithm>

#include "archive/errors.h"
#include "cli/cli_error.h"
#include "cli/option_set.h"
#include "cli/output_prefix.h"
#include "layers/composite.h"
#include "layers/composite_export.h"

namespace qva::cli {

namespace {

void DeclareCompose(TOptionSet& options, TComposeRequest& request) {
    options.Format(request.Type, {TImageFileType::Bmp, TImageFileType::Tga, TImageFileType::Png});
    options.Layers(request.Layers);
    options.Project(request.Project);
    options.Flag("--per-layer", "each layer k on its own canvas: PREFIX_<k>_<row>.<format>", request.PerLayer);
    options.Background(request.Background);
    options.StoredColours(request.Range);
    options.Jobs(request.Jobs);
    options.Quiet(request.Quiet);
    options.Budgets(request.Budgets);
    options.Prefix(request.Prefix);
    // Deferred to a callback because at declaration the request still holds its defaults; the
    // captured reference needs the request to stay where it is until the check has run.
    options.Check([&request] {
        if (!request.Project.empty() && !request.Layers.empty()) {
            throw UsageError("--layer and --project do not go together");
        }
        if (request.Layers.empty() && request.Project.empty()) {
            throw UsageError("at least one --layer, or a --project, is needed");
        }
        if (request.Type != TImageFileType::Bmp && !request.PerLayer) {
            throw UsageError("--format " + std::string(FileExtension(request.Type)) +
                             " needs --per-layer: stacked composites are BMP");
        }
    });
}

// Files of an entry with an archive, which the per-layer exports write.
std::size_t FilesOf(const TMyImage& layer) {
    std::size_t files = 0;
    // An entry without an archive is a row that draws nothing and writes no file; counting it
    // would keep the bar short of its total.
    for (const TMyFrame& entry : layer.Frames) files += entry.Archive != nullptr ? 1 : 0;
    return files;
}

// The archives a layer's entries come from, as messages name the layer: "layer 1 (cape.qva)".
std::string LayerText(std::span<TMyImage* const> layers, std::size_t k) {
    std::vector<std::string> archives;
    for (const TMyFrame& entry : layers[k]->Frames) {
        if (entry.Archive == nullptr) continue;
        if (std::find(archives.begin(), archives.end(), entry.Archive->FileName()) == archives.end()) {
            archives.push_back(entry.Archive->FileName());
        }
    }
    std::string text = "layer " + std::to_string(k);
    for (std::size_t i = 0; i < archives.size(); ++i) text += (i == 0 ? " (" : ", ") + archives[i];
    return archives.empty() ? text : text + ")";
}

// The layers of the stacked composite, as its messages name them: the first few, and how many
// more there are.
std::string StackText(std::span<TMyImage* const> layers) {
    constexpr std::size_t kNamed = 4;
    std::string text;
    for (std::size_t k = 0; k < std::min(layers.size(), kNamed); ++k) text += (k == 0 ? "" : ", ") + LayerText(layers, k);
    if (layers.size() > kNamed) text += " and " + std::to_string(layers.size() - kNamed) + " more layers";
    return text;
}

// Runs one composite export under a progress bar that counts its files; `writing` is told each
// file before it is written.
template <class Save>
TCompositeExportResult WithProgress(const TRunContext& context, const TComposeRequest& request, std::string label,
                                    std::size_t files, const std::function<void(const std::string&)>& writing, Save save) {
    TProgressBar bar = context.Progress(std::move(label), files, request.Quiet);
    std::size_t done = 0;
    const TCompositeProgress progress{writing, [&](const std::string&) {
                                          bar.Update(++done);
                                          return true;
                                      }};
    const TCompositeExportResult result = save(progress);
    if (result == TCompositeExportResult::Written) bar.Finish(done);
    return result;
}

TCompositeExportResult SaveLayer(const std::string& stem, const TMyImage& layer, const TComposeRequest& request,
                                 const TCompositeProgress& progress) {
    switch (request.Type) {
        case TImageFileType::Tga: return SaveCompositeTga(stem, layer, progress, request.Jobs);
        case TImageFileType::Png: return SaveCompositePng(stem, layer, progress, request.Range, request.Jobs);
        // Leaves the switch for the return below. Only BMP takes the background, and only PNG the
        // colour range.
        case TImageFileType::Bmp: break;
    }
    return SaveCompositeBmp(stem, layer, request.Background, progress, request.Jobs);
}

int RunCompose(const TComposeRequest& request, const TRunContext& context) {
    request.Budgets.Apply();
    return RunReportingErrors(context.Err, context.HelpCommand, [&] {
        const TLayerStack stack =
            request.Project.empty() ? TLayerStack(request.Layers) : TLayerStack::OfProject(request.Project);
        const std::span<TMyImage* const> layers = stack.Layers();
        if (layers.empty()) {
            context.Err << "qvatool: the project selects no layer; nothing written\n";
            return kExitDone;
        }
        const std::string prefix = OutputPrefix(request.Prefix, stack.FirstArchive());
        const std::vector<std::string> inputs = LayerSourceFiles(request.Layers, request.Project);
        std::string underWay;  // the file being written
        const auto writing = [&](const std::string& fileName) {
            CheckOutputIsNoInput(fileName, inputs);
            underWay = fileName;
        };
        // What a save of these layers refused is named by them, a full disk by the file.
        const auto naming = [&](const std::function<std::string()>& layersText,
                                const std::function<TCompositeExportResult()>& save) {
            try {
                TCompositeExportResult result{};
                NamingTheOutput(underWay, [&] { result = save(); });
                return result;
            } catch (const InterruptedError& error) {
                throw TCliError(kExitFileFailure, error.what());
            } catch (const Error& error) {
                throw TCliError(kExitFileFailure, layersText() + ": " + error.what());
            }
        };
        bool wrote = false;
        if (!request.PerLayer) {
            wrote = naming([&] { return StackText(layers); }, [&] {
                        return WithProgress(context, request, "composite", static_cast<std::size_t>(LargestCount(layers)),
                                            writing, [&](const TCompositeProgress& progress) {
                                                return SaveStackedComposite(prefix, layers, request.Background, progress,
                                                                            request.Jobs);
                                            });
                    }) != TCompositeExportResult::Empty;
        }
        for (std::size_t k = 0; request.PerLayer && k < layers.size(); ++k) {
            const std::string stem = prefix + "_" + std::to_string(k);
            wrote |= naming([&] { return LayerText(layers, k); }, [&] {
                         return WithProgress(context, request, "layer " + std::to_string(k), FilesOf(*layers[k]), writing,
                                             [&](const TCompositeProgress& progress) {
                                                 return SaveLayer(stem, *layers[k], request, progress);
                                             });
                     }) != TCompositeExportResult::Empty;
        }
        if (!wrote) context.Err << "qvatool: no layer has a frame to draw; nothing written\n";
        return kExitDone;
    });
}

}  // namespace

TCommand ComposeCommand() {
    return {{"compose", "stacks frames of several archives into composites",
             "Stacks layers of frames around their shared reference point, the first layer at the bottom, "
             "and writes one BMP per row, PREFIX_<row>.bmp: each layer's entry for the row drawn with the "
             "layer's tint over the background. With --per-layer, each layer k gets its own canvas and "
             "files PREFIX_<k>_<row>.<format>; tga and png are untinted, with alpha, png in full range with "
             "the colour key transparent unless --stored-colours is given. A PREFIX ending in / "
             "names a folder, made when missing: the files go into it under the name of the first layer's "
             "archive. A file that is one of the layers' archives or the project, by any name, is refused "
             "before it is written.\n\n"
             "LAYER is ARCHIVE:IMAGES[:FRAMES][@RRGGBB]: every frame of the IMAGES (an empty image slot as "
             "a row that draws nothing), or only the FRAMES of the one image that IMAGES names, tinted "
             "RRGGBB (default FFFFFF, none). IMAGES and FRAMES are lists as for export's --images: "
             "0,3,5-9, 3-, -5 or all.\n\n"
             "--project FILE takes the layers from a project file that the window saved instead: those it "
             "marks selected, with their names, tints and entries, giving the files the window gives for "
             "them. An archive, image or frame that the project names and is not there ends the command.\n",
             "  qvatool compose --layer body.qva:0 --layer cape.qva:0@FF8000 out/walk\n"
             "      image 0 of body.qva with image 0 of cape.qva over it, tinted orange\n"
             "  qvatool compose --per-layer -f png --layer a.qva:2:0-7 --layer b.qva:2 out/\n"
             "      each layer on its own canvas as PNG files, out/a_<k>_<row>.png\n"
             "  qvatool compose --project walk.qvaproj out/\n"
             "      the layers walk.qvaproj selects, stacked as out/walk_<row>.bmp\n"
             "  qvatool compose -j 4 --layer body.qva:all --layer cape.qva:all out/walk\n"
             "      every image of both archives stacked row by row, drawn by four workers\n"},
            DeclareCompose, RunCompose};
}

}  // namespace qva::cli
