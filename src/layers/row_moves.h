#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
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

// Moves the items whose rows are marked out of `items`, in order; the others close up. Rows past
// the end of `marked` stay. What it allocates is allocated before anything moves, so an
// exception leaves `items` as it was.
template <class T>
std::vector<T> TakeMarkedRows(std::vector<T>& items, const std::vector<bool>& marked) {
    const std::size_t rows = std::min(items.size(), marked.size());
    std::vector<T> taken;
    taken.reserve(static_cast<std::size_t>(std::count(marked.begin(), marked.begin() + static_cast<std::ptrdiff_t>(rows), true)));
    std::size_t kept = 0;
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (row < rows && marked[row]) {
            taken.push_back(std::move(items[row]));
        } else {
            if (kept != row) items[kept] = std::move(items[row]);
            ++kept;
        }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    items.shrink_to_fit();
    return taken;
}

// The inverse of TakeMarkedRows: puts `taken` back at the marked rows of the list as it was,
// the other items around them in their order. Throws std::invalid_argument when the marks do not
// fit the two lists (as many marks as items in all, as many marked as taken), leaving both as
// they were, and so does an allocation that fails.
template <class T>
void PutBackMarkedRows(std::vector<T>& items, const std::vector<bool>& marked, std::vector<T>& taken) {
    const auto marks = static_cast<std::size_t>(std::count(marked.begin(), marked.end(), true));
    if (marks != taken.size() || marked.size() < marks || marked.size() - marks > items.size()) {
        throw std::invalid_argument("the marked rows do not fit the rows taken");
    }
    const std::size_t rows = items.size() + taken.size();
    items.reserve(rows);
    std::size_t kept = items.size();
    std::size_t back = taken.size();
    items.resize(rows);
    // From the end, so that every item is moved once and lands beyond the ones not yet moved.
    for (std::size_t row = rows; row-- > 0;) {
        if (row < marked.size() && marked[row]) {
            items[row] = std::move(taken[--back]);
        } else {
            --kept;
            if (kept != row) items[row] = std::move(items[kept]);
        }
    }
    taken.clear();
    taken.shrink_to_fit();
}

}  // namespace qva
