/*
 * Exercises read streams over memory and over files: integer decoding, positioning, short reads,
 * error texts and opening. The StreamTest cases get their stream from the fixture's Make, which
 * passes the bytes to the factory of the current parameter, so one body covers both kinds. The
 * FileStreamTest cases call OpenFileStream directly, as missing paths, FIFOs, truncation and
 * descriptor flags have no counterpart in memory.
 */
#include "archive/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <random>

#include "archive/errors.h"
#include "support/archive_builder.h"

namespace {

using qva::TReadStream;
using qvatest::Bytes;

// Adding i / 256 shifts each block of 256 by one, so a read that is off by exactly 256 bytes still
// shows: byte 0 is 0, while byte 256 is 1792 + 1, masked to 1.
Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Owns a file on disk, written on construction and removed on destruction. The process id keeps
// test processes running side by side apart, the counter the files within one process.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes)
        : Path_(testing::TempDir() + "stream_test_" + std::to_string(::getpid()) + "_" +
                std::to_string(NextNumber_++) + ".bin") {
        qvatest::WriteBytesToFile(bytes, Path_);
    }
    ~TempFile() { std::filesystem::remove(Path_); }
    const std::string& Path() const { return Path_; }

private:
    static inline int NextNumber_ = 0;
    std::string Path_;
};

// Both stream kinds must behave alike; each case runs over both.
struct StreamKind {
    const char* Name;
    // The second argument is a slot for the file behind the stream. The file kind fills it so that
    // the file outlives the call; the memory kind leaves it alone.
    std::function<std::unique_ptr<TReadStream>(const Bytes&, std::unique_ptr<TempFile>&)> Make;
};
void PrintTo(const StreamKind& kind, std::ostream* out) { *out << kind.Name; }

const StreamKind kStreamKinds[] = {
    {"Memory", [](const Bytes& bytes, std::unique_ptr<TempFile>&) { return qva::MakeMemoryStream(bytes); }},
    {"File",
     [](const Bytes& bytes, std::unique_ptr<TempFile>& file) {
         file = std::make_unique<TempFile>(bytes);
         return qva::OpenFileStream(file->Path());
     }},
};

class StreamTest : public testing::TestWithParam<StreamKind> {
protected:
    std::unique_ptr<TReadStream> Make(const Bytes& bytes) { return GetParam().Make(bytes, File_); }

private:
    // Outlives the stream held by the test body, so the file is removed after the stream is gone.
    // A second Make in one case would replace it and delete the first file.
    std::unique_ptr<TempFile> File_;
};

TEST_P(StreamTest, ReadsLittleEndianIntegers) {
    auto stream = Make({0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(stream->Size(), 11);
    EXPECT_EQ(stream->ReadU8(), 0x01);
    EXPECT_EQ(stream->ReadU16(), 0x1234);
    EXPECT_EQ(stream->ReadU32(), 0x12345678u);
    EXPECT_EQ(stream->ReadI32(), -2);
    EXPECT_EQ(stream->Position(), 11);
    EXPECT_EQ(stream->Remaining(), 0);
}

TEST_P(StreamTest, ShortReadsThrowAndPositionsOutsideAreAllowed) {
    auto stream = Make(Pattern(10));
    std::uint8_t buffer[16];
    stream->Seek(8);
    EXPECT_EQ(stream->Remaining(), 2);
    // Two bytes remain, so asking for three must throw. The position after a failed read is not
    // checked, hence the new Seek before going on.
    EXPECT_THROW(stream->ReadExact(buffer, 3), qva::StreamReadError);

    stream->Seek(1000);  // seeking past the end is fine; the next read fails
    EXPECT_EQ(stream->Remaining(), 0);
    EXPECT_THROW(stream->ReadU8(), qva::StreamReadError);

    stream->Seek(5);
    stream->SeekRelative(-10);
    EXPECT_EQ(stream->Position(), -5);
    // Held at 0 before the start too, not 10 - (-5) = 15.
    EXPECT_EQ(stream->Remaining(), 0);
    EXPECT_THROW(stream->ReadU8(), qva::StreamReadError);

    stream->Seek(10);
    stream->ReadExact(buffer, 0);  // an empty read at the very end succeeds
    stream->Seek(3);
    stream->SeekRelative(4);
    EXPECT_EQ(stream->ReadU8(), Pattern(10)[7]);
}

TEST_P(StreamTest, ErrorTextIsStreamReadError) {
    auto stream = Make(Pattern(1));
    try {
        // Needs four bytes where one is stored. The handler below also requires read errors to
        // derive from qva::Error.
        stream->ReadU32();
        FAIL() << "no error";
    } catch (const qva::Error& error) {
        EXPECT_STREQ(error.what(), "Stream read error");
    }
}

// Random seeks and reads of every size, small ones inside the file stream's buffer and large ones
// past it, crossing buffer edges and going backwards, must give the file's bytes.
TEST_P(StreamTest, RandomReadsGiveTheStoredBytes) {
    const Bytes bytes = Pattern(20000);
    auto stream = Make(bytes);
    std::mt19937 random(12345);
    for (int step = 0; step < 2000; ++step) {
        const std::size_t size = step % 10 == 0 ? random() % 9000 : random() % 40;
        // The + 1 lets a read end exactly at the last byte. Sizes stay below 9000, so the
        // subtraction cannot wrap.
        const std::size_t position = random() % (bytes.size() - size + 1);
        if (step % 3 != 0) stream->Seek(static_cast<std::int64_t>(position));
        const auto at = static_cast<std::size_t>(stream->Position());
        // Happens on steps that read on without seeking: from 19990, a size of 39 would end at
        // 20029. Moving to the random position gives the next step a new start.
        if (at + size > bytes.size()) {
            stream->Seek(static_cast<std::int64_t>(position));
            continue;
        }
        Bytes got(size);
        stream->ReadExact(got.data(), size);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at)))
            << "step " << step << " at " << at << " size " << size;
        ASSERT_EQ(stream->Position(), static_cast<std::int64_t>(at + size));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, StreamTest, testing::ValuesIn(kStreamKinds),
                         [](const auto& test) { return std::string(test.param.Name); });

TEST(FileStreamTest, MissingFileThrowsOpenErrorWithTheSystemReason) {
    const std::string path = testing::TempDir() + "no_such_dir/missing.qva";
    try {
        qva::OpenFileStream(path);
        FAIL() << "no error";
    } catch (const qva::FileOpenError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". " + std::strerror(ENOENT));
    }
}

// Refused at once, with a reason that says what the path is: a FIFO without a writer, opened
// as a plain file, would wait forever (the alarm ends the test program if it does).
TEST(FileStreamTest, PathThatIsNotARegularFileIsRefusedAtOpenWithoutWaiting) {
    const std::string folder = testing::TempDir() + "stream_test_folder_" + std::to_string(::getpid());
    const std::string fifo = testing::TempDir() + "stream_test_fifo_" + std::to_string(::getpid());
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string Path;
        std::string Reason;
    } cases[] = {{folder, "Is a directory"}, {fifo, "Not a regular file"}, {"/dev/null", "Not a regular file"}};
    ::alarm(10);
    for (const auto& [path, reason] : cases) {
        try {
            qva::OpenFileStream(path);
            // Not FAIL(), which would return from the test with the alarm still pending and the
            // folder and FIFO left behind.
            ADD_FAILURE() << path << " was opened";
        } catch (const qva::FileOpenError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file \"" + path + "\". " + reason);
        }
    }
    ::alarm(0);
    std::filesystem::remove(folder);
    std::filesystem::remove(fifo);
}

TEST(FileStreamTest, FileThatShrankAfterOpeningGivesReadError) {
    TempFile file(Pattern(10000));
    auto stream = qva::OpenFileStream(file.Path());
    std::filesystem::resize_file(file.Path(), 100);
    // Both reads lie within the 10000 bytes present at opening, but only 100 are left. The second
    // finds some of its bytes and must still throw.
    stream->Seek(5000);
    EXPECT_THROW(stream->ReadU32(), qva::StreamReadError);
    Bytes big(6000);
    stream->Seek(0);
    EXPECT_THROW(stream->ReadExact(big.data(), big.size()), qva::StreamReadError);
}

// The archive must not leak into programs that the viewer might start.
TEST(FileStreamTest, DescriptorIsCloseOnExec) {
    TempFile file(Pattern(16));
    auto stream = qva::OpenFileStream(file.Path());
    // The links in /proc/self/fd hold resolved paths, so a temporary folder reached through a
    // symlink would not match otherwise.
    const auto target = std::filesystem::canonical(file.Path());
    int found = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // A link that cannot be read yields an empty path instead of an exception, and the entry
        // is skipped.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) != target) continue;
        const int fd = std::stoi(entry.path().filename().string());
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDONLY);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "reads of a file that grows would not wait";
        ++found;
    }
    // Without this the test would pass when no descriptor matched and no flag was checked.
    EXPECT_EQ(found, 1);
}

}  // namespace
