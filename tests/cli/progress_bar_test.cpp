/*
 * Checks the text of a progress line and the rules for when it is redrawn. ProgressLine is tested
 * as a plain function from counts and elapsed seconds to a string. TProgressBar writes to a string
 * stream and takes its time from a lambda over a local variable, so time passes only when a test
 * changes that variable and nothing sleeps. Redraws are counted by their carriage returns, and a
 * bar's scope is closed where the test needs what its destructor writes.
 */
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qva::cli::ProgressLine;
using qva::cli::TProgressBar;

struct LineCase {
    std::size_t Done;
    std::size_t Total;
    double Seconds;
    std::string Expected;
};

// With nothing done there is no rate to reckon from, so the time left is dashes. A total of 0
// counts as complete instead of dividing by zero.
TEST(ProgressLine, ShowsPercentageRateAndTimeLeft) {
    // Percentage and bar are rounded down, so 100% means done: 39 of 40 is 97.5%, shown as 97% and
    // 19 of 20 cells. The time left is the remaining files over the rate: 30 / 5.0 = 6 seconds,
    // 8000 / 500 = 16, and 7200 / 1.0 = 2:00:00. A finished line shows the time taken instead.
    const std::vector<LineCase> cases = {
        {0, 40, 0.0, "a.qva [                    ]   0%  0/40 files  0.0 files/s  --:-- left"},
        {10, 40, 2.0, "a.qva [#####               ]  25%  10/40 files  5.0 files/s  0:06 left"},
        {39, 40, 3.9, "a.qva [################### ]  97%  39/40 files  10.0 files/s  0:00 left"},
        {40, 40, 4.0, "a.qva [####################] 100%  40/40 files  10.0 files/s  in 0:04"},
        {1000, 9000, 2.0, "a.qva [##                  ]  11%  1000/9000 files  500 files/s  0:16 left"},
        {1, 7201, 1.0, "a.qva [                    ]   0%  1/7201 files  1.0 files/s  2:00:00 left"},
        {0, 0, 0.5, "a.qva [####################] 100%  0/0 files  0.0 files/s  in 0:01"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(ProgressLine("a.qva", c.Done, c.Total, c.Seconds), c.Expected);
    // Without a name the line starts at the bar, with no leading blank; half done fills 10 of the
    // 20 cells.
    EXPECT_EQ(ProgressLine("", 1, 2, 1.0).rfind("[##########", 0), 0u);
}

// Counts the redraws: each starts with a carriage return.
std::size_t Draws(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\r')); }

TEST(TProgressBar, RedrawsAtMostTenTimesASecondAndEndsOnce) {
    std::ostringstream out;
    // The clock does not start at 0, so "in 0:01" below holds only if time is counted from the
    // bar's construction.
    double now = 100.0;
    {
        TProgressBar bar(out, "a", 1000, [&now] { return now; });
        for (std::size_t done = 0; done < 1000; ++done) {
            bar.Update(done);
            now += 0.001;  // one second in all
        }
        bar.Update(1000);  // complete: left to Finish
        bar.Finish(1000);
    }
    const std::string text = out.str();
    // One simulated second allows about ten redraws and the final one. The margin absorbs the
    // rounding in adding 0.001 a thousand times.
    EXPECT_LE(Draws(text), 11u) << text;
    EXPECT_GE(Draws(text), 9u) << text;
    // Finish ends the line; the destructor, which has run by now, must not end it again.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find("1000/1000"), text.rfind("1000/1000"));  // the last state is drawn once
    EXPECT_NE(text.find("in 0:01"), std::string::npos);
}

TEST(TProgressBar, SameLineIsNotDrawnAgain) {
    std::ostringstream out;
    double now = 0;
    TProgressBar bar(out, "a", 10, [&now] { return now; });
    bar.Update(0);
    for (int i = 0; i < 20; ++i) {
        // A whole second passes between calls, so it is the unchanged text that prevents a redraw,
        // not the rate limit.
        now += 1.0;
        bar.Update(0);  // nothing done yet: the same line every time
    }
    EXPECT_EQ(Draws(out.str()), 1u);
    bar.Update(5);
    EXPECT_EQ(Draws(out.str()), 2u);
}

TEST(TProgressBar, ALineLeftOpenIsEndedAndShorterLinesCoverLongerOnes) {
    std::ostringstream out;
    double now = 0;
    {
        // This bar is destroyed without Finish, so the line end has to come from its destructor.
        TProgressBar bar(out, "a", 100, [&now] { return now; });
        now = 1.0;
        bar.Update(50);  // "50.0 files/s  0:01 left"
        now = 100.0;
        bar.Update(51);  // "0.5 files/s  1:36 left": one character shorter
    }
    const std::string text = out.str();
    ASSERT_EQ(Draws(text), 2u);
    // Each draw starts with '\r', so the first line runs from position 1 up to the second '\r'.
    const std::string first = text.substr(1, text.find('\r', 1) - 1);
    const std::string second = text.substr(text.find('\r', 1) + 1);
    EXPECT_EQ(second.size(), first.size() + 1);  // blanks up to the old length, then the line end
    EXPECT_EQ(second.back(), '\n');
}

}  // namespace
