#include "imagefile/sink.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "support/temp_dir.h"

namespace {

std::vector<std::uint8_t> AsBytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(AtomicFileSink, CommitReplacesTheFileAndLeavesNothingElse) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.bin");
    qvatest::WriteFileText(path, "old contents, longer than the new ones");
    {
        qva::AtomicFileSink sink(path);
        sink.Write("new", 3);
        sink.Write(" data", 5);
        EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("old contents, longer than the new ones"));
        sink.Commit();
    }
    EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("new data"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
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
        EXPECT_THROW(sink.Commit(), qva::FileCreateError);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
    EXPECT_EQ(qvatest::ReadFileBytes(dir.File("taken/inside")), AsBytes("x"));
}

// A file-size limit makes the disk refuse bytes the way a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &Saved_);
        Previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = Saved_;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &Saved_);
        std::signal(SIGXFSZ, Previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit Saved_{};
    void (*Previous_)(int) = SIG_DFL;
};

TEST(AtomicFileSink, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    qvatest::TempDir dir;
    const std::string path = dir.File("out.bin");
    qvatest::WriteFileText(path, "precious");
    try {
        FileSizeLimit limit(100);
        qva::AtomicFileSink sink(path);
        const std::vector<std::uint8_t> block(1000, 7);
        sink.Write(block.data(), block.size());
        sink.Commit();
        FAIL() << "the write went through";
    } catch (const qva::StreamWriteError& error) {
        EXPECT_STREQ(error.what(), "Stream write error");
    }
    EXPECT_EQ(qvatest::ReadFileBytes(path), AsBytes("precious"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.bin"});
}

}  // namespace
