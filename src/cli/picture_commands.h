#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/index_list.h"
#include "cli/layer_argument.h"
#include "cli/option_values.h"
#include "export/picture_style.h"
#include "imagefile/animation.h"
#include "export/sheet_export.h"

namespace qva::cli {

// Where the pictures of a sheet or an animation come from: frames of one archive, or the
// composite rows of --layer arguments or of a project's layers.
struct TPictureSource {
    std::string Archive;  // empty with layers
    TIndexList Images;
    std::optional<TIndexList> Frames;
    std::vector<TLayerArgument> Layers;
    std::string Project;
    TPictureStyle Style;
    TBudgets Budgets{};
};

struct TSheetRequest {
    std::vector<std::string> Words;  // [ARCHIVE] OUT.png
    TPictureSource Source;
    std::string Output;
    TSheetOptions Sheet;
    unsigned Jobs = 1;
    bool Quiet = false;
};

struct TAnimRequest {
    std::vector<std::string> Words;  // ARCHIVE IMAGE OUT, or OUT with layers
    TPictureSource Source;
    std::string Output;
    TAnimationFormat Format = TAnimationFormat::Webp;
    std::int32_t Fps = 10;
    unsigned Jobs = 1;
    bool Quiet = false;
};

// sheet [ARCHIVE] OUT.png: the chosen frames, or composite rows, on one sprite sheet with its JSON.
TCommand SheetCommand();
// anim ARCHIVE IMAGE OUT, or anim --layer ... OUT: a looping animated WebP or GIF.
TCommand AnimCommand();

}  // namespace qva::cli
