/*
 * Formats a one-line progress display and redraws it over itself. ProgressLine builds the text
 * from counts and elapsed seconds; TProgressBar supplies the seconds from its clock and decides
 * when to draw. Update and Finish both pass through Draw, which remembers the last text and marks
 * the line as open. That state drives the redraw limit, the padding and the closing line end. A
 * null Out_ makes the public calls do nothing.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

namespace qva::cli {

namespace {

constexpr std::size_t kBarWidth = 20;
constexpr double kRedrawSeconds = 0.1;

// "0:07", "12:34", "1:02:03".
std::string Duration(double seconds) {
    // Rounds to the nearest second, so 59.6 gives "1:00"; negative input counts as 0.
    const auto whole = static_cast<long long>(std::max(0.0, seconds) + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::string ProgressLine(std::string_view label, std::size_t done, std::size_t total, double seconds) {
    done = std::min(done, total);
    const double fraction = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
    // Truncation keeps the bar short of full until the end: 455 of 456 gives 19 marks and 99%.
    const auto filled = static_cast<std::size_t>(fraction * kBarWidth);
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    std::string time;
    if (done == total) {
        time = "in " + Duration(seconds);
    } else {
        // The average rate so far predicts the rest: 100 of 300 files in 40 s is 2.5 files/s,
        // hence "1:20 left". Without a rate there is nothing to divide by.
        time = rate > 0 ? Duration(static_cast<double>(total - done) / rate) + " left" : "--:-- left";
    }
    char figures[128];
    std::snprintf(figures, sizeof figures, "] %3d%%  %zu/%zu files  %.*f files/s  %s",
                  static_cast<int>(fraction * 100), done, total, rate < 100 ? 1 : 0, rate, time.c_str());
    std::string line(label);
    if (!line.empty()) line += ' ';
    return line + "[" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + figures;
}

double TProgressBar::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Start_ calls Clock_, so Clock_ must stay declared before it in the class.
TProgressBar::TProgressBar(std::ostream& out, std::string label, std::size_t total, TClock clock)
    : Out_(&out), Label_(std::move(label)), Total_(total), Clock_(std::move(clock)), Start_(Clock_()) {}

// The source loses its stream and its open line, so its destructor writes nothing and the line is
// ended once.
TProgressBar::TProgressBar(TProgressBar&& other) noexcept
    : Out_(std::exchange(other.Out_, nullptr)),
      Label_(std::move(other.Label_)),
      Total_(other.Total_),
      Clock_(std::move(other.Clock_)),
      Start_(other.Start_),
      LastDraw_(other.LastDraw_),
      LastLine_(std::move(other.LastLine_)),
      LineOpen_(std::exchange(other.LineOpen_, false)) {}

TProgressBar::~TProgressBar() {
    if (Out_ != nullptr && LineOpen_) *Out_ << '\n' << std::flush;
}

void TProgressBar::Update(std::size_t done) {
    if (Out_ == nullptr || done >= Total_) return;
    const double now = Clock_();
    if (LineOpen_ && now - LastDraw_ < kRedrawSeconds) return;
    const std::string line = ProgressLine(Label_, done, Total_, now - Start_);
    if (line == LastLine_) return;
    LastDraw_ = now;
    Draw(line);
}

void TProgressBar::Finish(std::size_t done) {
    if (Out_ == nullptr) return;
    Draw(ProgressLine(Label_, done, Total_, Clock_() - Start_));
    *Out_ << '\n' << std::flush;
    LineOpen_ = false;
    // Later calls and the destructor then leave the finished line alone.
    Out_ = nullptr;
}

void TProgressBar::BreakLine() {
    if (Out_ == nullptr || !LineOpen_) return;
    *Out_ << '\n';
    LineOpen_ = false;
    // Padding and the unchanged-line test refer to text on the current line, which is now empty.
    LastLine_.clear();
    LastDraw_ = 0;
}

void TProgressBar::Draw(const std::string& line) {
    // Blanks cover what a longer earlier line left at the end.
    const std::size_t blanks = LastLine_.size() > line.size() ? LastLine_.size() - line.size() : 0;
    *Out_ << '\r' << line << std::string(blanks, ' ') << std::flush;
    LastLine_ = line;
    LineOpen_ = true;
}

}  // namespace qva::cli
