#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/picture_budget.h"
#include "export/export_names.h"

namespace qva::cli {

// The texts of option values, read the same way by every command. Each throws a usage
// TCliError that quotes the text it cannot take.

// Whether the whole of `text` is a number of type T in `base`, and then `value` holds it.
template <class T>
bool ReadWhole(std::string_view text, T& value, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && error == std::errc() && stop == end;
}

// A file type by its extension ("bmp", "png", ...), one of `allowed`.
TImageFileType ParseFormat(std::string_view text, std::span<const TImageFileType> allowed);

// "bmp, tga or png": the extensions of `types` for help texts and messages.
std::string FormatNames(std::span<const TImageFileType> types);

// A word of a closed set, such as the frame|image of --canvas.
template <class T>
struct TWordChoice {
    std::string_view Word;
    T Value;
};

// Throws the usage error for `text`, which is none of `words`: "is neither a nor b" for two,
// "is not a, b or c" for more.
[[noreturn]] void ThrowNotAChoice(std::string_view text, std::span<const std::string_view> words);

// The value of the word `text` among `choices`.
template <class T>
T ParseChoice(std::string_view text, std::initializer_list<TWordChoice<T>> choices) {
    std::vector<std::string_view> words;
    for (const TWordChoice<T>& choice : choices) {
        if (text == choice.Word) return choice.Value;
        words.push_back(choice.Word);
    }
    ThrowNotAChoice(text, words);
}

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
    std::int64_t MaxOutput;
    // Makes them the process's budgets.
    void Apply() const;
};

// A non-negative index that fits 32 bits, such as the image of `frames ARCHIVE IMAGE`; the error
// names the `list` the index came from, if any.
std::int32_t ParseIndex(std::string_view text, std::string_view list = {});

// "RRGGBB" or "#RRGGBB", red first as on the web, to a colour value (red in the low byte).
std::uint32_t ParseWebColor(std::string_view text);

}  // namespace qva::cli
