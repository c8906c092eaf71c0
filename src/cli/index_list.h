#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qva::cli {

// A set of indices written as comma-separated numbers and ranges, such as "0,3,5-9".
class TIndexList {
public:
    // Throws a usage TCliError for anything else (empty items, signs, reversed ranges, blanks).
    static TIndexList Parse(std::string_view text);

    bool Contains(std::int64_t index) const;
    std::int64_t Largest() const;
    // True when exactly one index is in the set.
    bool IsSingle() const;

private:
    std::vector<std::pair<std::int64_t, std::int64_t>> Ranges_;  // inclusive, as written
};

}  // namespace qva::cli
