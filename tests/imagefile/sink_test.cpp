#include "imagefile/sink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "archive/errors.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

void WriteAndCommit(const std::string& path, const std::string& text) {
    qva::AtomicFileSink sink(path);
    sink.Write(text.data(), text.size());
    sink.Commit();
}

mode_t PermissionsOf(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so for a symbolic link this gives the bits of the link itself.
    if (lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    return info.st_mode & 0777;
}

mode_t CurrentUmask() {
    // The mask can be read only by setting it, so it is 0 for a moment and put back at once. A
    // file created by another thread in between would get too many permissions.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Whether the folder takes files without a name; true unless the file system (or the shim
// that the second run of these tests preloads) refuses them.
bool FolderTakesUnnamedFiles(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool RunsWithTmpfileRefused() {
    const char* preload = std::getenv("LD_PRELOAD");
    // Looks for the shim by part of its file name, so renaming the library means changing this
    // text as well.
    return preload != nullptr && std::string(preload).find("qva_no_tmpfile") != std::string::npos;
}

TEST(AtomicFileSink, CommitReplacesTheFileAndLeavesNothingElse) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.bin");
    qvatest::WriteFileText(path, "old contents, longer than the new ones");
    {
        qva::AtomicFileSink sink(path);
        sink.Write("new", 3);
        sink.Write(" data", 5);
        // Until Commit, readers of the path still see the old contents in full.
        EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("old contents, longer than the new ones"));
        sink.Commit();
    }
    EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("new data"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

// The archive writer fills in its header and table last, over bytes written and flushed before.
TEST(AtomicFileSink, OverwriteReplacesBytesWrittenBeforeWhereverTheyAre) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.qva");
    {
        qva::AtomicFileSink sink(path);
        sink.Write("head", 4);
        const std::vector<std::uint8_t> large(200 * 1024, 'x');
        sink.Write(large.data(), large.size());
        sink.Write("tail", 4);
        sink.Overwrite(0, "HE", 2);
        sink.Overwrite(4 + large.size() + 2, "IL", 2);
        sink.Commit();
    }
    const std::vector<std::uint8_t> bytes = qvatest::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 4 + 200 * 1024 + 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "HEadx");
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "xtaIL");
}

TEST(AtomicFileSink, WithoutCommitTheOldFileStaysAndTheTemporaryGoes) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.bin");
    qvatest::WriteFileText(path, "keep me");
    {
        qva::AtomicFileSink sink(path);
        sink.Write("partial", 7);
    }
    EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("keep me"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});

    { qva::AtomicFileSink unused(dir.File("new.bin")); }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFileSink, MissingFolderCannotBeCreated) {
    qvatest::TempDir dir;
    const std::string path = dir.File("no/such/folder/out.bmp");
    try {
        qva::AtomicFileSink sink(path);
        FAIL() << "no error";
    } catch (const qva::FileCreateError& error) {
        // The message carries the path and the system's text for the error, and it comes from the
        // constructor, before anything is written.
        EXPECT_EQ(std::string(error.what()), "Cannot create file \"" + path + "\". No such file or directory");
    }
}

TEST(AtomicFileSink, TargetThatIsAFolderFailsAtCommitAndKeepsIt) {
    qvatest::TempDir dir;
    std::filesystem::create_directory(dir.Path() / "taken");
    qvatest::WriteFileText(dir.File("taken/inside"), "x");
    {
        qva::AtomicFileSink sink(dir.File("taken"));
        sink.Write("abc", 3);
        // The folder does not get in the way until the temporary file has to take its name, so
        // opening and writing succeed and only Commit fails.
        EXPECT_THROW(sink.Commit(), qva::FileCreateError);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("taken/inside")), AsBytes("x"));
}

TEST(AtomicFileSink, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.bin");
    qvatest::WriteFileText(path, "precious");
    try {
        qvatest::FileSizeLimit limit(100);
        qva::AtomicFileSink sink(path);
        const std::vector<std::uint8_t> block(1000, 7);
        sink.Write(block.data(), block.size());
        sink.Commit();
        FAIL() << "the write went through";
    } catch (const qva::StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error. File too large");
    }
    EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("precious"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

TEST(AtomicFileSink, TemporaryFileHasANameOnlyWhereTheFolderRefusesUnnamedFiles) {
    qvatest::TempDir dir;
    const bool unnamed = FolderTakesUnnamedFiles(dir.Path());
    if (RunsWithTmpfileRefused()) {
        EXPECT_FALSE(unnamed) << "the shim did not refuse O_TMPFILE";
    }
    qva::AtomicFileSink sink(dir.File("out.bin"));
    sink.Write("abc", 3);
    // Listed while the sink is still open, as its temporary file is gone once the sink is
    // destroyed.
    const std::vector<std::string> names = dir.Names();
    if (unnamed) {
        EXPECT_TRUE(names.empty());
    } else {
        ASSERT_EQ(names.size(), 1u);
        // rfind with position 0 can match only at the start, so this is a test for the prefix.
        EXPECT_EQ(names[0].rfind(".qvatmp-", 0), 0u) << names[0];
    }
}

TEST(AtomicFileSink, ReplacedFileKeepsItsPermissionBitsAndANewFileTakesTheUmask) {
    qvatest::TempDir dir;
    // 0444 shows that a read-only file is replaced too, as the new file takes over its name and
    // the old one is not opened for writing. The number in the file name is decimal, 384 for 0600.
    for (const mode_t mode : {0600, 0640, 0751, 0444}) {
        const std::string path = dir.File("kept-" + std::to_string(mode) + ".bin");
        qvatest::WriteFileText(path, "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        WriteAndCommit(path, "new");
        EXPECT_EQ(PermissionsOf(path), mode) << std::oct << mode;
        EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("new"));
    }
    const std::string fresh = dir.File("fresh.bin");
    WriteAndCommit(fresh, "new");
    // With a umask of 022 this is 0644.
    EXPECT_EQ(PermissionsOf(fresh), 0666 & ~CurrentUmask());
}

// The link is replaced by the new file; whatever it pointed to stays as it was, also a file
// outside the folder, and a dangling link creates nothing where it points.
TEST(AtomicFileSink, SymbolicLinkUnderTheNameIsReplacedAndItsTargetUntouched) {
    qvatest::TempDir dir;
    const std::string target = dir.File("target.bin");
    qvatest::WriteFileText(target, "keep me");
    // The bits differ from those a new file gets under the usual umask, so taking them over from
    // the link's target would show.
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    fs::create_symlink(target, dir.File("out.bin"));
    fs::create_symlink(dir.File("nowhere.bin"), dir.File("dangling.bin"));

    WriteAndCommit(dir.File("out.bin"), "new");
    WriteAndCommit(dir.File("dangling.bin"), "new");

    for (const char* name : {"out.bin", "dangling.bin"}) {
        // symlink_status does not follow links, so a link that was still there would fail this
        // check.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.File(name)))) << name;
        EXPECT_EQ(qvatest::ReadFileBytes(dir.File(name)), AsBytes("new")) << name;
        EXPECT_EQ(PermissionsOf(dir.File(name)), 0666 & ~CurrentUmask()) << name;
    }
    EXPECT_EQ(qvatest::ReadFileBytes(target), AsBytes("keep me"));
    EXPECT_EQ(PermissionsOf(target), 0600u);
    // nowhere.bin is missing from the list: writing through the dangling link would have created
    // it.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"dangling.bin", "out.bin", "target.bin"}));
}

// True when both saves under way end in InterruptedError.
bool SavesEndWhenInterrupted(const qvatest::TempDir& dir) {
    // Both sinks are open before the interrupt. One then meets it in Write and the other in
    // Commit, so both calls are tested.
    qva::AtomicFileSink replacing(dir.File("old.bin"));
    qva::AtomicFileSink creating(dir.File("new.bin"));
    replacing.Write("partial", 7);
    qva::InterruptFileWrites();
    try {
        creating.Write("partial", 7);
        return false;
    } catch (const qva::InterruptedError&) {
    }
    try {
        replacing.Commit();
        return false;
    } catch (const qva::InterruptedError&) {
    }
    return true;
}

TEST(AtomicFileGroup, FilesAreReplacedOnlyWhenAllAreWritten) {
    qvatest::TempDir dir;
    qvatest::WriteFileText(dir.File("a.png"), "old picture");
    qvatest::WriteFileText(dir.File("a.json"), "old description");
    {
        qva::TAtomicFileGroup group;
        group.Write(dir.File("a.png"), [](qva::OutputSink& file) { file.Write("new picture", 11); });
        qva::AtomicFileSink& json = group.Add(dir.File("a.json"));
        json.Write("new description", 15);
        EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.png")), AsBytes("old picture"));
        group.Commit();
    }
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.png")), AsBytes("new picture"));
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.json")), AsBytes("new description"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.json", "a.png"}));
}

// Files written elsewhere, by several threads at once, wait in the group for its Commit.
TEST(AtomicFileGroup, KeptFilesWaitForTheCommit) {
    qvatest::TempDir dir;
    {
        qva::TAtomicFileGroup dropped;
        auto file = std::make_unique<qva::AtomicFileSink>(dir.File("dropped.bin"));
        file->Write("x", 1);
        dropped.Keep(std::move(file));
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{});
    qva::TAtomicFileGroup group;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto file = std::make_unique<qva::AtomicFileSink>(dir.File(std::to_string(t * 25 + i) + ".bin"));
                file->Write("kept", 4);
                group.Keep(std::move(file));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(std::filesystem::exists(dir.File("0.bin")));
    group.Commit();
    EXPECT_EQ(dir.Names().size(), 100u);
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("99.bin")), AsBytes("kept"));
}

TEST(AtomicFileGroup, AFailureOfAnyFileLeavesEveryFileAsItWas) {
    const auto folderInTheWay = [](const qvatest::TempDir& dir, qva::TAtomicFileGroup& group) {
        std::filesystem::create_directory(dir.Path() / "a.json");
        group.Write(dir.File("a.json"), [](qva::OutputSink& file) { file.Write("x", 1); });
    };
    const auto fullDisk = [](const qvatest::TempDir& dir, qva::TAtomicFileGroup& group) {
        qvatest::FileSizeLimit limit(100);
        const std::vector<std::uint8_t> block(1000, 7);
        group.Write(dir.File("a.json"), [&](qva::OutputSink& file) { file.Write(block.data(), block.size()); });
    };
    // Refused before the commit renames the picture into place, not by the rename that follows it.
    const auto nameTooLong = [](const qvatest::TempDir& dir, qva::TAtomicFileGroup& group) {
        group.Write(dir.File(std::string(300, 'n') + ".json"), [](qva::OutputSink& file) { file.Write("x", 1); });
        group.Commit();
    };
    for (const auto& fail : {std::function(folderInTheWay), std::function(fullDisk), std::function(nameTooLong)}) {
        qvatest::TempDir dir;
        qvatest::WriteFileText(dir.File("a.png"), "old picture");
        {
            qva::TAtomicFileGroup group;
            group.Write(dir.File("a.png"), [](qva::OutputSink& file) { file.Write("new picture", 11); });
            EXPECT_THROW(fail(dir, group), qva::Error);
        }
        EXPECT_EQ(qvatest::ReadFileBytes(dir.File("a.png")), AsBytes("old picture"));
        const std::vector<std::string> names = dir.Names();
        // The folder stays where it was put; nothing else is left.
        EXPECT_TRUE(names == (std::vector<std::string>{"a.json", "a.png"}) || names == std::vector<std::string>{"a.png"})
            << "left behind: " << testing::PrintToString(names);
    }
}

// Run in a child process: the interrupt cannot be taken back.
void SaveWhileInterrupted(const qvatest::TempDir& dir) {
    qvatest::WriteFileText(dir.File("old.bin"), "old");
    // Committed before the interrupt, so this file must survive it.
    WriteAndCommit(dir.File("done.bin"), "done");
    const bool interrupted = SavesEndWhenInterrupted(dir);
    if (!interrupted) std::cerr << "a save went on after the interrupt";
    // The sinks are already destroyed here, as they lived in the function called above. exit does
    // not destroy the caller's local objects, so the child leaves the folder to the parent, which
    // looks into it afterwards.
    std::exit(interrupted ? 0 : 1);
}

TEST(AtomicFileSink, InterruptEndsTheSavesUnderWayAndRemovesTheirTemporaryFiles) {
    qvatest::TempDir dir;
    // The interrupt stays inside the child process, so later tests in this one can still write
    // files.
    EXPECT_EXIT(SaveWhileInterrupted(dir), testing::ExitedWithCode(0), "");
    // new.bin was never committed and is missing, and neither save left a temporary file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"done.bin", "old.bin"}));
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("old.bin")), AsBytes("old"));
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("done.bin")), AsBytes("done"));
}

// A process killed outright on the named path leaves its temporary file: the first save into the
// folder removes those of processes that are gone and that nobody wrote for ten minutes.
TEST(AtomicFileSink, SaveRemovesTemporariesThatDeadProcessesLeft) {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    const std::string gone = std::to_string(child);
    const std::string alive = std::to_string(getppid());
    qvatest::TempDir dir;
    const std::vector<std::string> names = {".qvatmp-" + gone + "-0", ".qvatmp-" + gone + "-1", ".qvatmp-" + alive + "-0",
                                            ".qvatmp-" + gone + "-x"};
    for (const std::string& name : names) qvatest::WriteFileText(dir.File(name), "partial");
    const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const std::string& name : {names[0], names[2], names[3]}) utimensat(AT_FDCWD, dir.File(name).c_str(), hourAgo, 0);

    WriteAndCommit(dir.File("out.bin"), "new");
    // Gone and old: removed. Written lately, of a living process, or not one of ours: kept.
    std::vector<std::string> kept = {names[1], names[2], names[3], "out.bin"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(dir.Names(), kept);
}

}  // namespace
