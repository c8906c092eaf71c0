#include "cli/layer_argument.h"

#include "archive/errors.h"
#include "archive/frame_table.h"
#include "cli/cli_error.h"
#include "cli/option_values.h"
#include "layers/project.h"
#include "layers/project_layers.h"

namespace qva::cli {

namespace {

// Looks at the characters only, to tell an image list from the end of a path. Text such as "3--"
// passes here and is refused by TIndexList::Parse.
bool IsListText(std::string_view text) {
    return text == "all" || (!text.empty() && text.find_first_not_of("0123456789,-") == std::string_view::npos);
}

// What "add to layer" of the image list, or of the frame list, does with the selection.
void FillLayer(TMyImage& layer, TQvaFile& archive, const TLayerArgument& argument) {
    argument.Images.CheckExists(archive.GetImageCount(), "image", argument.Archive);
    if (!argument.Frames) {
        // Walks the images that exist and not the ranges, so open ends stop at the last image and
        // each image is added once, in ascending order: "5,1,1-2" adds 1, 2 and 5.
        for (std::int32_t image = 0; image < archive.GetImageCount(); ++image) {
            if (argument.Images.Contains(image)) AppendImage(layer, archive, image);
        }
        return;
    }
    const auto image = static_cast<std::int32_t>(argument.Images.First());
    const std::shared_ptr<const TFrameTable> table = FrameTableOf(archive, argument.Archive, image);
    argument.Frames->CheckExists(table->FrameCount(), "frame in image " + std::to_string(image), argument.Archive);
    std::vector<std::int32_t> frames;
    for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) {
        if (argument.Frames->Contains(frame)) frames.push_back(frame);
    }
    AppendFrames(layer, archive, image, frames);
}

}  // namespace

TLayerArgument ParseLayerArgument(std::string_view text) {
    TLayerArgument layerArg;
    const std::size_t at = text.rfind('@');
    if (at != std::string_view::npos && text.find(':', at) == std::string_view::npos) {
        layerArg.Tint = ParseWebColor(text.substr(at + 1));
        text = text.substr(0, at);
    }
    const std::size_t last = text.rfind(':');
    // A colon at position 0 would leave the archive name empty.
    if (last == std::string_view::npos || last == 0) {
        throw UsageError("layer \"" + std::string(text) + "\" is not ARCHIVE:IMAGES[:FRAMES][@RRGGBB]");
    }
    std::string_view head = text.substr(0, last);
    const std::string_view tail = text.substr(last + 1);
    const std::size_t before = head.rfind(':');
    // "walk.qva:2:0,3" splits at the last colon into "walk.qva:2" and "0,3"; "2" is a list, so it
    // names the image and "0,3" the frames. In "dir:x/walk.qva:2" the text "x/walk.qva" is no
    // list, so the whole head stays the path and 2 is the image.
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

std::vector<std::string> LayerSourceFiles(std::span<const TLayerArgument> layers, const std::string& project) {
    std::vector<std::string> files = {project};
    for (const TLayerArgument& layer : layers) files.push_back(layer.Archive);
    return files;
}

TLayerStack::TLayerStack(std::span<const TLayerArgument> arguments) {
    if (!arguments.empty()) FirstArchive_ = arguments.front().Archive;
    try {
        for (const TLayerArgument& argument : arguments) {
            // Each layer has its own allocation, so the pointers in Stack_ stay good while Owned_
            // grows.
            Owned_.push_back(std::make_unique<TMyImage>());
            Owned_.back()->Tint = argument.Tint;
            FillLayer(*Owned_.back(), Open(argument.Archive), argument);
            Stack_.push_back(Owned_.back().get());
        }
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, error.what());
    }
}

TLayerStack TLayerStack::OfProject(const std::string& projectPath) {
    TLayerStack stack;
    stack.FirstArchive_ = projectPath;
    TProject project;
    try {
        project = ReadProjectFile(projectPath);
    } catch (const ProjectFormatError& error) {
        throw TCliError(kExitUsage, error.what());
    } catch (const Error& error) {
        throw TCliError(kExitFileFailure, error.what());
    }
    // The archives opened for the project go into the stack's own list, so they live as long as
    // its layers.
    TOpenedProject opened = BuildProjectLayers(project, projectPath, [&stack](const std::string& path) {
        return FindOrOpenArchive({}, stack.ProjectArchives_, path);
    });
    // A batch job makes every file or none: what the window would leave out is an error here.
    if (!opened.Problems.Empty()) {
        std::string lines = opened.Problems.Text();
        lines.pop_back();
        throw TCliError(kExitFileFailure, projectPath + ": the archives no longer hold what the project names:\n" + lines);
    }
    stack.Owned_ = std::move(opened.Layers);
    // Selected runs parallel to the layers. A layer that is not selected stays owned but is left
    // out of Layers().
    for (std::size_t i = 0; i < stack.Owned_.size(); ++i) {
        if (opened.Selected[i]) stack.Stack_.push_back(stack.Owned_[i].get());
    }
    return stack;
}

// The key is the path as written, so "a.qva" and "./a.qva" are opened separately. Only the
// constructor calls this; when OpenArchive throws, construction ends and the new entry goes with
// the map.
TQvaFile& TLayerStack::Open(const std::string& path) {
    auto& archive = Archives_[path];
    if (archive) return *archive;
    archive = std::make_unique<TQvaFile>();
    OpenArchive(*archive, path);
    return *archive;
}

}  // namespace qva::cli
