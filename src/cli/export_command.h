#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/index_list.h"
#include "cli/option_values.h"
#include "export/export_frame.h"
#include "export/export_names.h"

namespace qva::cli {

struct TExportRequest {
    std::vector<std::string> Archives;
    std::string Prefix;
    TImageFileType Type = TImageFileType::Bmp;
    TIndexList Images;
    std::optional<TIndexList> Frames;  // a frame export of one image when present
    TExportColors Colors;
    TPictureStyle Style;
    std::string DataPath;  // --data: the JSON description of the files, when given
    unsigned Jobs = 1;
    bool Quiet = false;
    TBudgets Budgets{};
};

// export ARCHIVE... PREFIX: one file per frame of the chosen images, or the chosen frames.
TCommand ExportCommand();

}  // namespace qva::cli
