// qvaview's command line, run as a user runs it: the program itself in a shell.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "support/hostile_archives.h"
#include "support/temp_dir.h"

namespace {

struct TRun {
    int Code = -1;
    std::string Output;  // standard output and standard error
};

TRun RunInShell(const std::string& command) {
    TRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) run.Output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// As on a terminal without any window system.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";

TEST(QvaviewCommandLine, PrintsVersionAndHelpWithoutADisplay) {
    for (const char* option : {"--version", "-v"}) {
        const TRun run = RunInShell(kNoDisplay + QVAVIEW_PATH + " " + option);
        EXPECT_EQ(run.Code, 0) << option;
        EXPECT_NE(run.Output.find("qvaview " QVA_VERSION "\n"), std::string::npos) << run.Output;
    }
    for (const char* option : {"--help", "-h", "--help-all"}) {
        const TRun run = RunInShell(kNoDisplay + QVAVIEW_PATH + " " + option);
        EXPECT_EQ(run.Code, 0) << option;
        EXPECT_NE(run.Output.find("[ARCHIVE...] [PROJECT]"), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("--version"), std::string::npos) << run.Output;
    }
    // Only the full list names the toolkit's own options.
    EXPECT_NE(RunInShell(kNoDisplay + QVAVIEW_PATH + " --help-all").Output.find("--platform"), std::string::npos);
}

TEST(QvaviewCommandLine, BothProgramsReportTheProjectVersion) {
    const TRun tool = RunInShell(std::string(QVATOOL_PATH) + " --version");
    EXPECT_EQ(tool.Code, 0);
    EXPECT_NE(tool.Output.find(QVA_VERSION), std::string::npos) << tool.Output;
}

TEST(QvaviewCommandLine, RefusesAnUnknownOptionBeforeOpeningAWindow) {
    const TRun run = RunInShell("QT_QPA_PLATFORM=offscreen " + std::string(QVAVIEW_PATH) + " --bogus a.qva");
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Output.find("Unknown option 'bogus'"), std::string::npos) << run.Output;
}

TEST(QvaviewCommandLine, BudgetOptionsAreReadAndABadValueRefusedBeforeOpeningAWindow) {
    const TRun help = RunInShell(kNoDisplay + QVAVIEW_PATH + " --help");
    EXPECT_NE(help.Output.find("--max-pixels <N>"), std::string::npos) << help.Output;
    EXPECT_NE(help.Output.find("--max-memory <SIZE>"), std::string::npos) << help.Output;
    const TRun run = RunInShell("QT_QPA_PLATFORM=offscreen " + std::string(QVAVIEW_PATH) + " --max-pixels 12T a.qva");
    EXPECT_EQ(run.Code, 1);
    EXPECT_NE(run.Output.find("qvaview: \"12T\" is not a number above 0 (K, M or G may follow it) for --max-pixels"),
              std::string::npos)
        << run.Output;
}

// Waits up to 30 seconds for the child to end; a child that does not is killed.
int WaitOrKill(pid_t child) {
    int status = 0;
    for (int i = 0; i < 300; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        usleep(100'000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

// Whether the process catches the signal: its handler is in place (the "SigCgt" mask of
// /proc/PID/status, one bit per signal, in hexadecimal).
bool CatchesSignal(pid_t process, int signal) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const std::uint64_t caught = std::stoull(line.substr(7), nullptr, 16);
        return ((caught >> (signal - 1)) & 1) != 0;
    }
    return false;
}

// Waits up to 30 seconds for the process to catch the signal.
bool WaitUntilCatching(pid_t process, int signal) {
    for (int i = 0; i < 3000; ++i) {
        if (CatchesSignal(process, signal)) return true;
        usleep(10'000);
    }
    return false;
}

// The signal comes as soon as the window can catch it: while the start-up notice, or with an
// archive whose only frame is refused the message that says so, is up or about to be; either
// way it closes them and the window.
TEST(QvaviewCommandLine, StopSignalsCloseTheWindowAndExitWith128PlusTheSignal) {
    qvatest::TempDir dir;
    qvatest::WriteBytesToFile(qvatest::HugeFrameArchive(), dir.File("huge.qva"));
    for (const std::string& archive : {std::string(), dir.File("huge.qva")}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            const pid_t child = fork();
            if (child == 0) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, STDERR_FILENO);
                if (archive.empty()) {
                    execl(QVAVIEW_PATH, "qvaview", nullptr);
                } else {
                    execl(QVAVIEW_PATH, "qvaview", archive.c_str(), nullptr);
                }
                _exit(127);
            }
            EXPECT_TRUE(WaitUntilCatching(child, signal)) << archive;
            kill(child, signal);
            const int status = WaitOrKill(child);
            ASSERT_TRUE(WIFEXITED(status)) << archive << ": ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << archive;
        }
    }
}

}  // namespace
