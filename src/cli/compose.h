#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/index_list.h"
#include "export/export_names.h"

namespace qva::cli {

// One --layer argument: ARCHIVE:IMAGES[:FRAMES][@RRGGBB].
struct TLayerArgument {
    std::string Archive;
    TIndexList Images;
    std::optional<TIndexList> Frames;  // frames of the one image in Images
    std::uint32_t Tint = 0xFFFFFF;
};

struct TComposeRequest {
    TImageFileType Type = TImageFileType::Bmp;
    std::uint32_t Background = 0xFFFFFF;
    bool PerLayer = false;
    std::vector<TLayerArgument> Layers;
    std::string Prefix;
    bool Help = false;
};

// Reads a layer argument. The tint is what follows the last '@' when no ':' follows it;
// FRAMES is split off only when the text between the last two ':' is a list, so an archive
// path may hold ':' anywhere but in front of a list at its end. Throws a usage TCliError.
TLayerArgument ParseLayerArgument(std::string_view text);

// The arguments after "compose". Throws a usage TCliError.
TComposeRequest ParseComposeArguments(std::span<const std::string_view> args);

// The compose command: builds the layers and writes the stacked composite, or each layer's
// own composite with --per-layer. Returns the exit code; messages go to `err`.
int RunCompose(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace qva::cli
