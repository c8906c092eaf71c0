#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/layer_argument.h"
#include "cli/option_values.h"
#include "export/export_names.h"
#include "export/picture_style.h"

namespace qva::cli {

struct TComposeRequest {
    std::vector<TLayerArgument> Layers;
    std::string Project;  // a project file instead of Layers
    std::string Prefix;
    TImageFileType Type = TImageFileType::Bmp;
    std::uint32_t Background = 0xFFFFFF;
    unsigned Jobs = 1;
    bool PerLayer = false;
    TColourRange Range = TColourRange::Full;  // of per-layer PNG files
    bool Quiet = false;
    TBudgets Budgets{};
};

// compose --layer LAYER... PREFIX, or compose --project FILE PREFIX: the layers stacked into
// one BMP per row, or with --per-layer each layer on its own canvas.
TCommand ComposeCommand();

}  // namespace qva::cli
