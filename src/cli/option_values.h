#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "archive/picture_budget.h"
#include "export/export_names.h"

namespace qva::cli {

// The texts of option values, read the same way by every command. Each throws a usage
// TCliError that quotes the text it cannot take.

// A file type by its extension ("bmp", "png", ...), one of `allowed`.
TImageFileType ParseFormat(std::string_view text, std::span<const TImageFileType> allowed);

// "bmp, tga or png": the extensions of `types` for help texts and messages.
std::string FormatNames(std::span<const TImageFileType> types);

// A worker count from 1 to kMaxJobs.
inline constexpr unsigned kMaxJobs = 1024;
unsigned ParseJobs(std::string_view text);

// A number from `least` to `most`, such as a padding or a frame rate.
std::int32_t ParseNumber(std::string_view text, std::int32_t least, std::int32_t most);

// A count such as --max-pixels 300000000 or --max-memory 2G (ParseBudgetAmount).
std::int64_t ParseAmount(std::string_view text);

// The budgets that drawing commands run under (picture_budget.h), as the options gave them.
struct TBudgets {
    std::int64_t MaxPixels;
    std::int64_t MaxMemory;
    // Makes them the process's budgets.
    void Apply() const;
};

// A non-negative index that fits 32 bits, such as the image of `frames ARCHIVE IMAGE`.
std::int32_t ParseIndex(std::string_view text);

// "RRGGBB" or "#RRGGBB", red first as on the web, to a colour value (red in the low byte).
std::uint32_t ParseWebColor(std::string_view text);

}  // namespace qva::cli
