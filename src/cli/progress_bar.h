#pragma once

#include <chrono>
#include <cstddef>
#include <ostream>

namespace qva::cli {

// One line on a terminal, redrawn in place: a bar, files done of total, and files per second.
class TProgressBar {
public:
    TProgressBar(std::ostream& out, std::size_t total);

    void Show(std::size_t done);
    // The last state, then a line end.
    void Finish(std::size_t done);

private:
    std::ostream& Out_;
    std::size_t Total_;
    std::chrono::steady_clock::time_point Start_;
};

}  // namespace qva::cli
