#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qva::cli {

// A set of indices written as comma-separated numbers and ranges: "0,3,5-9", the open ranges
// "3-" (3 to the end) and "-5" (0 to 5), or "all".
class TIndexList {
public:
    // Every index; the same as "all" and "0-".
    static TIndexList All();
    // Throws a usage TCliError for anything else (empty items, signs, reversed ranges, blanks).
    static TIndexList Parse(std::string_view text);

    bool Contains(std::int64_t index) const;
    // True when the text names exactly one index, such as "4" or "4,4-4".
    bool IsSingle() const;
    // The smallest index in the set; of a single-index list, its index.
    std::int64_t First() const;
    // Throws a usage TCliError unless every index the text names exists among `count` (what is
    // "image" or "frame", where the archive or image they belong to): the ends of closed ranges
    // and the starts of open ones; "all" names none, so it fits an empty archive.
    void CheckExists(std::int64_t count, std::string_view what, std::string_view where) const;

private:
    static constexpr std::int64_t kOpenEnd = std::numeric_limits<std::int64_t>::max();
    std::vector<std::pair<std::int64_t, std::int64_t>> Ranges_;  // inclusive, as written
};

}  // namespace qva::cli
