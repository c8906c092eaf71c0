#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qva {

// One step of dragging the selected rows of a list by `delta` rows. Selected rows are
// visited from the far end in the direction of motion; each goes to its row + delta, the
// rows in between shifting one place back towards it, and takes its selected mark along.
// The focused row index follows a focused moved row; a row that a move lands on loses the
// focus when the moving row had none (-1 is no focused row). The first row visited is the
// one that would leave the list first, so either every selected row moves or, returning
// false, none does.
template <class T>
bool MoveSelectedRows(std::vector<T>& items, std::vector<bool>& selected, std::int32_t& focused,
                      std::int32_t delta) {
    const auto count = static_cast<std::int64_t>(std::min(items.size(), selected.size()));
    if (delta == 0) return true;
    const std::int64_t step = delta > 0 ? -1 : 1;
    const std::int64_t first = delta > 0 ? count - 1 : 0;
    for (std::int64_t row = first; row >= 0 && row < count; row += step) {
        if (!selected[static_cast<std::size_t>(row)]) continue;
        const std::int64_t target = row + delta;
        if (target < 0 || target >= count) return false;
        const auto from = items.begin() + row;
        const auto to = items.begin() + target;
        if (target > row) {
            std::rotate(from, from + 1, to + 1);
        } else {
            std::rotate(to, from, from + 1);
        }
        selected[static_cast<std::size_t>(row)] = false;
        selected[static_cast<std::size_t>(target)] = true;
        if (focused == row) {
            focused = static_cast<std::int32_t>(target);
        } else if (focused == target) {
            focused = -1;
        }
    }
    return true;
}

}  // namespace qva
