#include "cli/progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace qva::cli {

namespace {
constexpr std::size_t kBarWidth = 30;
}

TProgressBar::TProgressBar(std::ostream& out, std::size_t total)
    : Out_(out), Total_(total), Start_(std::chrono::steady_clock::now()) {}

void TProgressBar::Show(std::size_t done) {
    const std::size_t filled = Total_ == 0 ? kBarWidth : std::min(kBarWidth, done * kBarWidth / Total_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    char figures[96];
    std::snprintf(figures, sizeof figures, "] %zu/%zu files, %.1f files/s", done, Total_, rate);
    Out_ << "\r[" << std::string(filled, '#') << std::string(kBarWidth - filled, ' ') << figures << std::flush;
}

void TProgressBar::Finish(std::size_t done) {
    Show(done);
    Out_ << '\n' << std::flush;
}

}  // namespace qva::cli
