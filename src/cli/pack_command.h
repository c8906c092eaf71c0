#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/option_values.h"
#include "pack/edit_json.h"

namespace qva::cli {

struct TPackRequest {
    std::vector<std::string> Words;  // BASE.qva [EDITS] OUT.qva
    std::string Base;
    std::string Edits;  // empty when only --append and --format edit
    std::string Output;
    std::vector<std::pair<std::int32_t, std::string>> Appends;  // image, PNG file
    std::vector<std::pair<std::int32_t, std::uint8_t>> Formats;  // image, format code
    TEditReading Reading;
    bool StoredColours = false;
    bool DryRun = false;
    unsigned Jobs = 1;
    bool Quiet = false;
    TBudgets Budgets{};
};

// pack BASE.qva [EDITS] OUT.qva: the archive with the frames the edits name replaced.
TCommand PackCommand();

}  // namespace qva::cli
