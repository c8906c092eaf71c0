#include "cli/index_list.h"

#include <algorithm>

#include "cli/cli_error.h"
#include "cli/option_values.h"

namespace qva::cli {

TIndexList TIndexList::All() {
    TIndexList list;
    list.Ranges_.emplace_back(0, kOpenEnd);
    return list;
}

TIndexList TIndexList::Parse(std::string_view text) {
    if (text == "all") return All();
    TIndexList list;
    std::size_t start = 0;
    // The <= matters for a comma at the end: after "3," start is 2, equal to the size, so one
    // more, empty item is read and refused. Empty text is refused the same way.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view item = text.substr(start, comma - start);
        const std::size_t dash = item.find('-');
        // "-5" has its dash at 0 and gives 0 to 5; "3-" has it at the end and gives 3 to kOpenEnd.
        // A lone "-" counts as neither, so its empty number is refused.
        const bool openStart = dash == 0 && item.size() > 1;
        const bool openEnd = dash != std::string_view::npos && dash + 1 == item.size() && dash > 0;
        const std::int64_t first = openStart ? 0 : ParseIndex(item.substr(0, dash), text);
        const std::int64_t last = dash == std::string_view::npos ? first
                                  : openEnd                      ? kOpenEnd
                                                                 : ParseIndex(item.substr(dash + 1), text);
        if (last < first) throw UsageError("reversed range \"" + std::string(item) + "\" in list \"" + std::string(text) + "\"");
        list.Ranges_.emplace_back(first, last);
        start = comma + 1;
    }
    return list;
}

bool TIndexList::Contains(std::int64_t index) const {
    return std::any_of(Ranges_.begin(), Ranges_.end(),
                       [index](const auto& range) { return range.first <= index && index <= range.second; });
}

// Expects a list from Parse or All, which holds at least one range.
bool TIndexList::IsSingle() const {
    return std::all_of(Ranges_.begin(), Ranges_.end(), [this](const auto& range) {
        return range.first == range.second && range.first == Ranges_.front().first;
    });
}

std::int64_t TIndexList::First() const {
    std::int64_t first = kOpenEnd;
    for (const auto& range : Ranges_) first = std::min(first, range.first);
    return first;
}

void TIndexList::CheckExists(std::int64_t count, std::string_view what, std::string_view where) const {
    // Stays -1 when no index is named, which passes even for a count of 0. With "2-4,9-" and a
    // count of 9, largest becomes 4, then 9, and 9 is reported as missing.
    std::int64_t largest = -1;
    for (const auto& [first, last] : Ranges_) {
        if (last != kOpenEnd) {
            largest = std::max(largest, last);
        } else if (first > 0) {
            largest = std::max(largest, first);
        }
    }
    if (largest >= count) {
        throw UsageError(std::string(where) + " has no " + std::string(what) + " " + std::to_string(largest) +
                         " (there are " + std::to_string(count) + ")");
    }
}

}  // namespace qva::cli
