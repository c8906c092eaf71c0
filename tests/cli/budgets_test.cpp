// qvatool under its budgets and signals: refused pictures, --max-pixels and --max-memory, and
// exports stopped by SIGINT or SIGTERM on both kinds of temporary file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_error.h"
#include "cli/option_values.h"
#include "cli/qvatool.h"
#include "cli/run_tool.h"
#include "support/archive_builder.h"
#include "support/hostile_archives.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using qvatest::RunResult;
using qvatest::RunTool;

TEST(ParseAmount, TakesWholeNumbersWithBinarySuffixes) {
    EXPECT_EQ(qva::cli::ParseAmount("268435456"), 268435456);
    EXPECT_EQ(qva::cli::ParseAmount("256M"), std::int64_t{256} << 20);
    EXPECT_EQ(qva::cli::ParseAmount("4K"), 4096);
    EXPECT_EQ(qva::cli::ParseAmount("2G"), std::int64_t{2} << 30);
    for (const char* bad : {"", "0", "-1", "1.5G", "G", "12T", "1g", "99999999999G"}) {
        EXPECT_THROW(qva::cli::ParseAmount(bad), qva::cli::TCliError) << bad;
    }
}

TEST(QvatoolBudgets, RefusedPictureIsNamedTheOthersWrittenAndTheExitCodeIsOne) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::OneHugeFrameAmongSmallOnes(), dir.File("h.qva"));
    for (const char* jobs : {"1", "3"}) {
        const fs::path out = dir.Path() / (std::string("out") + jobs);
        const RunResult result = RunTool({"export", "-f", "tga", "-j", jobs, dir.File("h.qva"), out.string() + "/"});
        EXPECT_EQ(result.Code, 1) << jobs;
        EXPECT_EQ(result.Err, "qvatool: " + (out / "h_0_2.tga").string() +
                                  ": Frame 2 of image 0 is 32767 x 32767 pixels, more than the limit of 268435456 "
                                  "pixels per picture (--max-pixels)\n"
                                  "qvatool: " + dir.File("h.qva") + ": 1 of 5 files not written: their pictures are too large\n");
        EXPECT_EQ(qvatest::TempDir::NamesIn(out),
                  (std::vector<std::string>{"h_0_0.tga", "h_0_1.tga", "h_0_3.tga", "h_0_4.tga"}));
    }
}

// Every frame on its image's one canvas is refused for the same canvas: one line says so.
TEST(QvatoolBudgets, OneReasonForManyFilesIsSaidOnceWithTheCount) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(40, qvatest::kLargestSide), dir.File("big.qva"));
    // One worker, so that the file named first is the first in order.
    const RunResult result = RunTool({"export", "-j", "1", "--canvas", "image", dir.File("big.qva"), dir.File("out/")});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "qvatool: " + dir.File("out/big_0_00.bmp") +
                              ": The aligned canvas of image 0 is 32767 x 32767 pixels, more than the limit of "
                              "268435456 pixels per picture (--max-pixels)\n"
                              "qvatool: and 39 more files for the same reason\n"
                              "qvatool: " + dir.File("big.qva") + ": 40 of 40 files not written: their pictures are too large\n");
}

TEST(QvatoolBudgets, MaxPixelsSetsTheLimitBothWays) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(2, 64), dir.File("s.qva"));
    EXPECT_EQ(RunTool({"export", "--max-pixels", "4095", dir.File("s.qva"), dir.File("a")}).Code, 1);
    EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path()), std::vector<std::string>{"s.qva"});
    EXPECT_EQ(RunTool({"export", "--max-pixels", "4K", "--max-memory", "1M", "-j", "2", dir.File("s.qva"), dir.File("b")}).Code, 0);
    EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path()), (std::vector<std::string>{"b_0_0.bmp", "b_0_1.bmp", "s.qva"}));
    EXPECT_EQ(RunTool({"export", "--max-memory", "0", dir.File("s.qva"), dir.File("c")}).Code, 2);
}

// Two ordinary frames whose centres lie far apart, and seven frame headers of 32767 x 32767
// (which once made compose write seven BMPs of 2 GiB): refused before anything is written.
TEST(QvatoolBudgets, CompositesOfHugeCanvasesAreRefused) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::FarCentresArchive(), dir.File("far.qva"));
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(7, qvatest::kLargestSide), dir.File("huge7.qva"));
    const std::string far = "layer 0 (" + dir.File("far.qva") + "), layer 1 (" + dir.File("far.qva") + "): ";
    const std::string huge = "layer 0 (" + dir.File("huge7.qva") + "): ";
    const struct {
        std::vector<std::string> Layers;
        std::string Size;  // with the layers the message names
    } cases[] = {
        {{"--layer", dir.File("far.qva") + ":0", "--layer", dir.File("far.qva") + ":1"}, far + "The composite picture is 45169 x 32857"},
        {{"--layer", dir.File("huge7.qva") + ":0", "-j", "7"}, huge + "The composite picture is 32767 x 32767"},
        {{"--layer", dir.File("huge7.qva") + ":0", "--per-layer", "-f", "tga"}, huge + "The composite picture is 32767 x 32767"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"compose"};
        args.insert(args.end(), c.Layers.begin(), c.Layers.end());
        args.push_back(dir.File("c"));
        const RunResult result = RunTool(args);
        EXPECT_EQ(result.Code, 1) << c.Size;
        EXPECT_EQ(result.Err, "qvatool: " + c.Size +
                                  " pixels, more than the limit of 268435456 pixels per picture (--max-pixels)\n");
        EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path()), (std::vector<std::string>{"far.qva", "huge7.qva"}));
    }
}

// One frame too large fails the whole sheet or animation before anything is drawn, named as the
// frame or the canvas it would be drawn on.
TEST(QvatoolBudgets, SheetsAndAnimationsOfAFrameTooLargeAreRefusedByItsName) {
    qvatest::TempDir dir;
    const std::string archive = dir.File("h.qva");
    qvatest::WriteBytesToFile(qvatest::OneHugeFrameAmongSmallOnes(), archive);
    const std::string limit = " is 32767 x 32767 pixels, more than the limit of 268435456 pixels per picture (--max-pixels)\n";
    const struct {
        std::vector<std::string> Args;
        std::string Picture;
    } cases[] = {
        {{"sheet", archive, dir.File("s.png")}, "Frame 2 of image 0"},
        {{"sheet", "--canvas", "image", archive, dir.File("s.png")}, "The aligned canvas of image 0"},
        {{"anim", "-f", "gif", archive, "0", dir.File("a.gif")}, "The aligned canvas of image 0"},
    };
    for (const auto& c : cases) {
        const RunResult result = RunTool(c.Args);
        EXPECT_EQ(result.Code, 1) << c.Picture;
        EXPECT_EQ(result.Err, "qvatool: " + archive + ": " + c.Picture + limit);
        EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path()), std::vector<std::string>{"h.qva"});
    }
}

// What a sheet or an animation keeps while its frames are drawn (the sheet, the encoder's working
// memory) must fit in the memory budget beside its largest frame, or drawing one frame at a time
// would still pass it: such a sheet or animation is refused before anything is written.
TEST(QvatoolBudgets, SheetsAndAnimationsThatCannotFitTheMemoryBudgetAreRefused) {
    qvatest::TempDir dir;
    const std::string archive = dir.File("a.qva");
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(4, 2048), archive);  // 16 MiB a frame
    const struct {
        std::vector<std::string> Args;
        int BudgetMiB;
        std::string Refusal;  // empty: written
    } cases[] = {
        // Four frames side by side (64 MiB), one frame drawn for it and what the sheet keeps
        // for each frame (a few hundred bytes).
        {{"sheet", archive, dir.File("s.png")}, 80, "The sprite sheet s.png needs 81 MiB"},
        {{"sheet", archive, dir.File("s.png")}, 81, ""},
        // The WebP encoder's four frames and the one it is given, with what decoding that one
        // reads (half a MiB for frames 2048 pixels wide).
        {{"anim", archive, "0", dir.File("a.webp")}, 80, "The animation a.webp needs 81 MiB"},
        {{"anim", archive, "0", dir.File("a.webp")}, 81, ""},
        // GIF's five bytes a pixel beside the frame.
        {{"anim", "-f", "gif", archive, "0", dir.File("a.gif")}, 36, "The animation a.gif needs 37 MiB"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        const std::string budget = std::to_string(c.BudgetMiB);
        args.insert(args.begin() + 1, {"--max-memory", budget + "M"});
        const RunResult result = RunTool(args);
        if (c.Refusal.empty()) {
            EXPECT_EQ(result.Code, 0) << args.back() << ": " << result.Err;
            EXPECT_TRUE(fs::exists(args.back()));
            fs::remove(args.back());
            continue;
        }
        EXPECT_EQ(result.Code, 1) << c.Refusal;
        EXPECT_EQ(result.Err, "qvatool: " + archive + ": " + c.Refusal +
                                  " at once, its largest picture included, more than the memory budget of " + budget +
                                  " MiB (--max-memory)\n");
        EXPECT_FALSE(fs::exists(args.back())) << c.Refusal;
    }
}

// A sheet of 65,535 frames keeps a few hundred bytes for each besides its pixels: 22 MiB here,
// counted with the 62.5 MiB sheet of 4096 x 4000 and what drawing a frame takes, so that a budget the sheet alone fits in
// refuses it before anything is drawn.
TEST(QvatoolBudgets, WhatASheetKeepsPerFrameCountsAgainstTheMemoryBudget) {
    qvatest::TempDir dir;
    const std::string archive = dir.File("tall.qva");
    qvatest::WriteBytesToFile(qvatest::ManyTallFramesArchive(), archive);
    const RunResult result =
        RunTool({"sheet", "--max-memory", "64M", "--max-size", "4096", "-q", archive, dir.File("t.png")});
    EXPECT_EQ(result.Code, 1);
    EXPECT_EQ(result.Err, "qvatool: " + archive +
                              ": The sprite sheet t.png needs 85 MiB at once, its largest picture included, more than "
                              "the memory budget of 64 MiB (--max-memory)\n");
    EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path()), std::vector<std::string>{"tall.qva"});
}

// ---- Peak memory, of the program itself ----

struct MeasuredRun {
    int Code = -1;
    std::int64_t PeakBytes = 0;  // the most memory it held at once (maximum resident set)
};

MeasuredRun RunMeasured(const std::vector<std::string>& args) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>("qvatool")};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(QVATOOL_PATH, argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::int64_t{usage.ru_maxrss} * 1024};
}

// Eight frames of 2048 x 2048 (16 MiB each at 32 bits) under a budget of two of them: whatever
// --jobs says, every command stays within the budget plus what the program takes without any
// picture and a little room for the writers' state. Sheets share the budget with their own
// storage (4 frames side by side, 64 MiB, and what they keep per frame) and animations with their encoder's (4 frames for WebP,
// 5 bytes a pixel for GIF), so they get more; a pack's frame holds its picture, the stored frame
// and what the encoder decodes to measure it, so it gets room for one.
TEST(QvatoolBudgets, EveryCommandStaysWithinTheMemoryBudgetAtAnyJobs) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine and adds its own";
#endif
    qvatest::TempDir dir;
    const std::string archive = dir.File("a.qva");
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(8, 2048), archive);
    const std::string layer = archive + ":0";
    const std::int64_t alone = RunMeasured({"info", archive}).PeakBytes;
    constexpr std::int64_t kSlack = std::int64_t{16} << 20;
    struct Case {
        std::vector<std::string> Args;
        std::int64_t Budget;
    };
    const std::string out = dir.File("out");
    const std::string data = dir.File("data.json");
    ASSERT_EQ(RunMeasured({"export", "-f", "png", "--data", data, archive, dir.File("png/")}).Code, 0);
    const std::vector<Case> cases = {
        {{"export", "-f", "bmp", archive, out}, 32},
        {{"export", "-f", "tga", archive, out}, 32},
        {{"compose", "--layer", layer, out}, 32},
        {{"compose", "--per-layer", "-f", "tga", "--layer", layer, out}, 32},
        {{"sheet", "-i", "0", "-F", "0-3", archive, out + ".png"}, 97},
        {{"sheet", "--layer", archive + ":0:0-3", out + ".png"}, 97},
        {{"anim", archive, "0", out + ".webp"}, 96},
        {{"anim", "--layer", layer, out + ".webp"}, 96},
        {{"anim", "-f", "gif", archive, "0", out + ".gif"}, 48},
        {{"pack", archive, data, out + ".qva"}, 96},
        {{"pack", "--format", "0=0x11", archive, out + ".qva"}, 96},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "8"}) {
            std::vector<std::string> args = c.Args;
            args.insert(args.begin() + 1, {"--jobs", jobs, "--max-memory", std::to_string(c.Budget) + "M"});
            const MeasuredRun run = RunMeasured(args);
            std::string shown;
            for (const std::string& arg : args) shown += " " + arg;
            EXPECT_EQ(run.Code, 0) << shown;
            EXPECT_LE(run.PeakBytes, (c.Budget << 20) + alone + kSlack) << shown << ": " << (run.PeakBytes >> 20) << " MiB";
        }
    }
}

// Frames of 1024 x 1024 make BMP files of 2 MiB: an output budget of 5 MiB takes two of them
// and refuses the rest, and the export fails.
TEST(QvatoolBudgets, MaxOutputEndsTheFilesPastIt) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(6, 1024), dir.File("a.qva"));
    const MeasuredRun run = RunMeasured({"export", "-j", "1", "--max-output", "5M", dir.File("a.qva"), dir.File("out/")});
    EXPECT_EQ(run.Code, 1);
    EXPECT_EQ(qvatest::TempDir::NamesIn(dir.Path() / "out"), (std::vector<std::string>{"a_0_0.bmp", "a_0_1.bmp"}));
}

// ---- Signals, on the installed program ----

constexpr int kFrames = 400;
constexpr int kSide = 1024;
constexpr std::uintmax_t kBmpSize = 66 + 2 * kSide * kSide;

// Starts qvatool exporting every frame as BMP into `folder`, sends `signal` once the first file
// is there and returns how the program ended (its wait status).
int ExportStoppedBy(int signal, const std::string& archive, const fs::path& folder, bool refuseTmpfile) {
    const pid_t child = fork();
    if (child == 0) {
        if (refuseTmpfile) {
            setenv("LD_PRELOAD", QVA_NO_TMPFILE_SHIM, 1);
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        }
        const std::string prefix = (folder / "f").string();
        execl(QVATOOL_PATH, "qvatool", "export", "--quiet", "-j", "4", archive.c_str(), prefix.c_str(), nullptr);
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        bool written = false;
        for (const auto& entry : fs::directory_iterator(folder)) written |= entry.path().filename().string().starts_with("f_");
        if (written) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, signal);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(QvatoolSignals, StoppedExportKeepsWholeFilesLeavesNoTemporaryAndExitsWith128PlusTheSignal) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::LargeFramesArchive(kFrames, kSide), dir.File("big.qva"));
    int run = 0;
    for (const bool refuseTmpfile : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const fs::path folder = dir.Path() / ("out" + std::to_string(run++));
            fs::create_directory(folder);
            const int status = ExportStoppedBy(signal, dir.File("big.qva"), folder, refuseTmpfile);
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << (refuseTmpfile ? "named temporaries" : "O_TMPFILE");
            const std::vector<std::string> names = qvatest::TempDir::NamesIn(folder);
            EXPECT_GE(names.size(), 1u);
            EXPECT_LT(names.size(), static_cast<std::size_t>(kFrames));
            for (const std::string& name : names) {
                EXPECT_TRUE(name.starts_with("f_0_")) << name;
                EXPECT_EQ(fs::file_size(folder / name), kBmpSize) << name;
            }
        }
    }
}

// A listing of the repeated-offset archive runs for minutes: a stop signal ends it at its next
// write, as it ends an export.
TEST(QvatoolSignals, StopSignalEndsALongListing) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::RepeatedOffsetArchive(3750, 60000), dir.File("repeated.qva"));
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execl(QVATOOL_PATH, "qvatool", "info", "--json", dir.File("repeated.qva").c_str(), nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

}  // namespace
