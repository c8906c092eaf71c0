#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace qva::cli {

// The text of the bar for `done` of `total` files after `seconds`, such as
// "walk.qva [#########           ]  45%  123/456 files  80.0 files/s  0:04 left";
// once all are done, the time taken instead of the time left.
std::string ProgressLine(std::string_view label, std::size_t done, std::size_t total, double seconds);

// The one progress display of qvatool: a line redrawn in place on a terminal. A default-made
// bar draws nothing, for output that is not a terminal and for --quiet.
class TProgressBar {
public:
    // Seconds on a clock that only goes forward.
    using TClock = std::function<double()>;
    static double SteadySeconds();

    TProgressBar() = default;
    TProgressBar(std::ostream& out, std::string label, std::size_t total, TClock clock = SteadySeconds);
    TProgressBar(TProgressBar&& other) noexcept;
    TProgressBar& operator=(TProgressBar&&) = delete;
    // Ends a line left open, as after a failure.
    ~TProgressBar();

    // Redraws for `done` files at most every 100 ms, and only when the line changes. The
    // complete state is Finish's to draw, so that the last line is drawn once.
    void Update(std::size_t done);
    // The final line, then a line end.
    void Finish(std::size_t done);
    // Ends the line drawn, so that a message can follow on a line of its own; the next Update
    // draws the bar anew below it.
    void BreakLine();

private:
    void Draw(const std::string& line);

    std::ostream* Out_ = nullptr;
    std::string Label_;
    std::size_t Total_ = 0;
    TClock Clock_;
    double Start_ = 0;
    double LastDraw_ = 0;
    std::string LastLine_;
    bool LineOpen_ = false;
};

}  // namespace qva::cli
