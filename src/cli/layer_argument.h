#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/qva_file.h"
#include "cli/index_list.h"
#include "layers/layer.h"

namespace qva::cli {

// One --layer argument: ARCHIVE:IMAGES[:FRAMES][@RRGGBB].
struct TLayerArgument {
    std::string Archive;
    TIndexList Images;
    std::optional<TIndexList> Frames;  // frames of the one image in Images
    std::uint32_t Tint = 0xFFFFFF;
};

// Reads a layer argument. The tint is what follows the last '@' when no ':' follows it;
// FRAMES is split off only when the text between the last two ':' is a list, so an archive
// path may hold ':' anywhere but in front of a list at its end. Throws a usage TCliError.
TLayerArgument ParseLayerArgument(std::string_view text);

// The files that layers are read from, as named: the archives of --layer arguments, or the
// project file.
std::vector<std::string> LayerSourceFiles(std::span<const TLayerArgument> layers, const std::string& project);

// The layers that --layer arguments describe, in the order given (the first at the bottom),
// each filled as "add to layer" fills one from selected images or frames. Each archive path is
// opened once however many layers name it. Throws TCliError for archives that cannot be opened
// and for indices they do not have.
class TLayerStack {
public:
    explicit TLayerStack(std::span<const TLayerArgument> arguments);
    // The layers that a project file selects, as the window shows them once it has opened the
    // file. Throws TCliError for a file that is not a project (2) or cannot be read (1), and
    // for archives, images and frames of the project that are not there (1).
    static TLayerStack OfProject(const std::string& projectPath);

    std::span<TMyImage* const> Layers() const { return Stack_; }
    // The file whose name the outputs take under a folder prefix: the archive the first layer
    // comes from, or the project file.
    const std::string& FirstArchive() const { return FirstArchive_; }

private:
    TLayerStack() = default;
    TQvaFile& Open(const std::string& path);

    std::map<std::string, std::unique_ptr<TQvaFile>> Archives_;
    std::vector<std::unique_ptr<TQvaFile>> ProjectArchives_;
    TLayerList Owned_;
    std::vector<TMyImage*> Stack_;
    std::string FirstArchive_;
};

}  // namespace qva::cli
