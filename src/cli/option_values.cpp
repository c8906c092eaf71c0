#include "cli/option_values.h"

#include <limits>

#include "cli/cli_error.h"

namespace qva::cli {

std::string FormatNames(std::span<const TImageFileType> types) {
    std::string names;
    for (std::size_t i = 0; i < types.size(); ++i) {
        // The last name gets " or " and those between get a comma: three types read "bmp, tga or
        // png", two read "bmp or tga".
        if (i > 0) names += i + 1 == types.size() ? " or " : ", ";
        names += FileExtension(types[i]);
    }
    return names;
}

TImageFileType ParseFormat(std::string_view text, std::span<const TImageFileType> allowed) {
    for (const TImageFileType type : allowed) {
        if (text == FileExtension(type)) return type;
    }
    throw UsageError("unknown format \"" + std::string(text) + "\" (" + FormatNames(allowed) + ")");
}

void ThrowNotAChoice(std::string_view text, std::span<const std::string_view> words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) list += words.size() == 2 ? " nor " : i + 1 == words.size() ? " or " : ", ";
        list += words[i];
    }
    throw UsageError("\"" + std::string(text) + "\" is " + (words.size() == 2 ? "neither " : "not ") + list);
}

unsigned ParseJobs(std::string_view text) {
    unsigned value = 0;
    if (!ReadWhole(text, value) || value < 1 || value > kMaxJobs) {
        throw UsageError("\"" + std::string(text) + "\" is not a number from 1 to " + std::to_string(kMaxJobs));
    }
    return value;
}

std::int32_t ParseNumber(std::string_view text, std::int32_t least, std::int32_t most) {
    std::int32_t value = 0;
    if (!ReadWhole(text, value) || value < least || value > most) {
        throw UsageError("\"" + std::string(text) + "\" is not a number from " + std::to_string(least) + " to " +
                         std::to_string(most));
    }
    return value;
}

std::int64_t ParseAmount(std::string_view text) {
    const std::optional<std::int64_t> amount = ParseBudgetAmount(text);
    if (!amount) throw UsageError(NotABudgetAmount(text));
    return *amount;
}

void TBudgets::Apply() const {
    SetMaxPicturePixels(MaxPixels);
    SetMaxMemoryBytes(MaxMemory);
    SetMaxOutputBytes(MaxOutput);
}

std::int32_t ParseIndex(std::string_view text, std::string_view list) {
    std::int32_t value = -1;
    if (!ReadWhole(text, value) || value < 0) {
        const std::string where = list.empty() ? "" : " in list \"" + std::string(list) + "\"";
        throw UsageError("bad index \"" + std::string(text) + "\"" + where);
    }
    return value;
}

std::uint32_t ParseWebColor(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::uint32_t web = 0;
    // The length is tested because fewer digits would also parse: "FFF" must not pass as 0x000FFF.
    if (text.size() != 6 || !ReadWhole(text, web, 16)) {
        throw UsageError("bad colour \"" + std::string(text) + "\" (RRGGBB or #RRGGBB)");
    }
    const std::uint32_t red = (web >> 16) & 0xFF;
    const std::uint32_t green = (web >> 8) & 0xFF;
    const std::uint32_t blue = web & 0xFF;
    // The byte order is turned round: "FF8000" is read as 0xFF8000 and returned as 0x0080FF.
    return red | (green << 8) | (blue << 16);
}

}  // namespace qva::cli
