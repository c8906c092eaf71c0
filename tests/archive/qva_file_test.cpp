#include "archive/qva_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <thread>

#include "archive/errors.h"
#include "support/archive_builder.h"

namespace {

using qva::TQvaFile;
using qvatest::ArchiveBuilder;
using qvatest::Bytes;
using qvatest::Frame;
using qvatest::Image;

// Wraps a memory stream, counting reads and telling when it is destroyed.
// Counts the reads of a stream and of every cursor made from it.
class CountingStream final : public qva::TReadStream {
public:
    // Held by shared pointer, so reads through cursors from NewReader() add to the same totals.
    // The counters are plain numbers, which suits streams read from one thread at a time.
    struct TCounts {
        int Reads = 0;
        std::size_t BytesRead = 0;
    };

    CountingStream(Bytes bytes, bool* destroyed = nullptr)
        : CountingStream(qva::MakeMemoryStream(std::move(bytes)), std::make_shared<TCounts>(), destroyed) {}
    CountingStream(std::unique_ptr<qva::TReadStream> inner, std::shared_ptr<TCounts> counts, bool* destroyed)
        : Counts(std::move(counts)), Inner_(std::move(inner)), Destroyed_(destroyed) {}
    ~CountingStream() override {
        if (Destroyed_) *Destroyed_ = true;
    }
    std::unique_ptr<qva::TReadStream> NewReader() const override {
        // The cursor gets no `destroyed` flag, so only the end of the original stream sets it. It
        // gets no OnRead hook either.
        return std::make_unique<CountingStream>(Inner_->NewReader(), Counts, nullptr);
    }
    std::int64_t Size() const override { return Inner_->Size(); }
    std::int64_t Position() const override { return Inner_->Position(); }
    void Seek(std::int64_t position) override { Inner_->Seek(position); }
    void ReadExact(void* buffer, std::size_t count) override {
        // Runs before the count goes up, so a hook that sees Reads at 0 knows that this is the
        // first read. Counting comes before the inner read as well, so a read that throws is still
        // counted.
        if (OnRead) OnRead();
        ++Counts->Reads;
        Counts->BytesRead += count;
        Inner_->ReadExact(buffer, count);
    }

    std::shared_ptr<TCounts> Counts;
    std::function<void()> OnRead;

private:
    std::unique_ptr<qva::TReadStream> Inner_;
    bool* Destroyed_;
};

// One colour everywhere, so that every format, block formats included, can hold it.
qvatest::Picture Flat(int width, int height, std::uint32_t argb = 0xFF30A0F0) {
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), argb)};
}

// The centre values also serve as labels: several tests recognise a frame by its CenterX after the
// walk.
Frame FrameAt(std::uint8_t format, int width, int height, int centerX, int centerY) {
    Frame frame = qvatest::MakeFrame(format, Flat(width, height));
    frame.CenterX = static_cast<std::int16_t>(centerX);
    frame.CenterY = static_cast<std::int16_t>(centerY);
    return frame;
}

bool OpenBytes(TQvaFile& file, Bytes bytes) { return file.Open(qva::MakeMemoryStream(std::move(bytes)), "mem.qva"); }

// Goes through the accessors one by one instead of trusting IsOpen(), because an open that fails
// late could leave a name, an image table or a current image behind.
void ExpectClosed(const TQvaFile& file) {
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.FileName(), "");
    EXPECT_EQ(file.GetImageCount(), 0);
    EXPECT_EQ(file.GetImageOffset(0), 0u);
    EXPECT_EQ(file.CurrentImage(), -1);
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.GetFrameHeader(0), nullptr);
    EXPECT_EQ(file.Header().ImageTableOffset, 0u);
}

// A null header is not zero, so a frame that is out of range fails the check instead of passing
// for an entry the walk did not reach.
bool IsZero(const qva::TQvaFrameHeader* header) {
    return header && header->Width == 0 && header->Height == 0 && header->CenterX == 0 && header->CenterY == 0 &&
           header->BlocksX == 0 && header->BlocksY == 0;
}

// Tests depend on these sizes: image 1 has two frames, 5 and 6 pixels wide, so a width alone tells
// which of them was read, and image 0 has a single frame, so the frame count tells the images
// apart.
ArchiveBuilder TwoImageArchive() {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRaw565Key, {FrameAt(qvatest::kFormatRaw565Key, 4, 3, -2, -3)});
    builder.AddImage(qvatest::kFormatRle565Key, {FrameAt(qvatest::kFormatRle565Key, 5, 5, 1, 2),
                                                 FrameAt(qvatest::kFormatRle565Key, 6, 2, 3, 4)});
    return builder;
}

// ---- Open ----

struct MagicCase {
    const char* Name;
    std::array<std::uint8_t, 32> Magic;
    bool Accepted;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of its raw bytes.
void PrintTo(const MagicCase& c, std::ostream* out) { *out << c.Name; }

// Copies the text without its terminator, so `fill` decides what follows it. The 16 characters of
// "Morvek Game Lib." leave byte 16 as the first fill byte. The text must not be longer than 32
// characters.
std::array<std::uint8_t, 32> MagicOf(const char* text, std::uint8_t fill = 0) {
    std::array<std::uint8_t, 32> magic{};
    magic.fill(fill);
    std::memcpy(magic.data(), text, std::strlen(text));
    return magic;
}

std::array<std::uint8_t, 32> MagicWithGarbageAfterZero() {
    auto magic = MagicOf("Morvek Game Lib.", 0x5A);
    // Puts a zero right after the 16 characters and leaves 0x5A in bytes 17 to 31.
    magic[16] = 0;
    return magic;
}

class MagicTest : public testing::TestWithParam<MagicCase> {};

TEST_P(MagicTest, DecidesWhetherTheFileIsAnArchive) {
    ArchiveBuilder builder = TwoImageArchive();
    builder.SetMagicBytes(GetParam().Magic);
    TQvaFile file;
    EXPECT_EQ(OpenBytes(file, builder.Build()), GetParam().Accepted);
    EXPECT_EQ(file.IsOpen(), GetParam().Accepted);
    if (!GetParam().Accepted) ExpectClosed(file);
}

// Together the cases pin the accepted form: the 16 characters exactly, case included, then a zero
// at byte 16, with the bytes after it free to hold anything. A magic that does not match makes
// Open return false; it does not throw.
INSTANTIATE_TEST_SUITE_P(
    Magic, MagicTest,
    testing::Values(MagicCase{"Exact", MagicOf("Morvek Game Lib."), true},
                    MagicCase{"GarbageAfterTheZero", MagicWithGarbageAfterZero(), true},
                    MagicCase{"Byte16NotZero", MagicOf("Morvek Game Lib.X"), false},
                    MagicCase{"NoZeroAtAll", MagicOf("Morvek Game Lib.", 0x20), false},
                    MagicCase{"TooShort", MagicOf("Morvek Game Lib"), false},
                    MagicCase{"OtherCase", MagicOf("morvek game lib."), false},
                    MagicCase{"Empty", MagicOf(""), false}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(OpenTest, ReadsHeaderAndImageTable) {
    ArchiveBuilder builder = TwoImageArchive();
    // An empty slot is a table entry with offset 0. It counts as an image, which makes three here,
    // and its offset looks the same as the 0 returned for an index out of range.
    builder.AddEmptySlot();
    // With the table behind the images, a reader that expected it right after the header would
    // find the wrong entries.
    builder.SetHeaderUnknown(0xCAFEF00D).SetTablePlacement(ArchiveBuilder::TablePlacement::AfterImages);
    const auto layout = builder.Layout();
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.FileName(), "mem.qva");
    EXPECT_EQ(file.Header().Unknown, 0xCAFEF00Du);
    EXPECT_EQ(file.Header().ImageTableOffset, layout.ImageTableOffset);
    ASSERT_EQ(file.GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(file.GetImageOffset(i), layout.Images[static_cast<std::size_t>(i)].Offset);
    EXPECT_EQ(file.GetImageOffset(2), 0u);  // the empty slot
    EXPECT_EQ(file.GetImageOffset(-1), 0u);
    EXPECT_EQ(file.GetImageOffset(3), 0u);
    // No image is current yet.
    EXPECT_EQ(file.CurrentImage(), -1);
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.GetFrameHeader(0), nullptr);
    EXPECT_EQ(file.GetFrameOffset(0), 0u);
}

TEST(OpenTest, SizeCheckCountsTwentyBytesPerImage) {
    ArchiveBuilder builder = TwoImageArchive();
    builder.AddEmptySlot();
    builder.SetTablePlacement(ArchiveBuilder::TablePlacement::AfterImages);
    Bytes exact = builder.Build();
    // Makes sure the file ends exactly at the limit, 60 bytes past the table offset for three
    // images. With spare bytes at the end, cutting one off below would prove nothing.
    ASSERT_EQ(exact.size(), builder.Layout().ImageTableOffset + 20u * 3u);

    TQvaFile file;
    EXPECT_TRUE(OpenBytes(file, exact));
    Bytes shorter = exact;
    qvatest::Truncate(shorter, exact.size() - 1);
    EXPECT_FALSE(OpenBytes(file, shorter));
    ExpectClosed(file);
}

TEST(OpenTest, SizeCheckIsNotFooledByThirtyTwoBitWrapAround) {
    Bytes bytes = TwoImageArchive().Build();
    // The 32-bit word at the table offset is the image count, so the patch below changes how many
    // images the file claims to have and leaves the entries alone.
    const std::uint32_t tableOffset = qvatest::ReadU32At(bytes, qvatest::kHeaderImageTableOffsetAt);
    // 20 x 0x0CCCCCCD = 0x1'0000'0004: in 32 bits the check would see only 4 bytes.
    qvatest::PatchU32(bytes, tableOffset, 0x0CCCCCCD);
    TQvaFile file;
    EXPECT_FALSE(OpenBytes(file, bytes));
    ExpectClosed(file);
}

TEST(OpenTest, EmptyImageTableOpensWhenItsCountLiesInTheFile) {
    ArchiveBuilder builder;
    builder.SetTablePlacement(ArchiveBuilder::TablePlacement::AfterImages);
    Bytes bytes = builder.Build();
    // The file is the header and a count of 0. Twenty bytes times no images asks for nothing more,
    // so it opens.
    ASSERT_EQ(bytes.size(), qvatest::kHeaderSize + 4);
    TQvaFile file;
    EXPECT_TRUE(OpenBytes(file, bytes));
    EXPECT_EQ(file.GetImageCount(), 0);

    qvatest::Truncate(bytes, bytes.size() - 1);
    // Now the count itself cannot be read in full, so Open throws; a size check that fails returns
    // false instead.
    EXPECT_THROW(OpenBytes(file, bytes), qva::StreamReadError);
    ExpectClosed(file);
}

// A file too short to hold a header is no archive, as random bytes are not; one whose table
// lies past its end is a damaged archive.
TEST(OpenTest, ShortFilesAreNoArchivesAndATablePastTheEndIsAReadError) {
    Bytes bytes = TwoImageArchive().Build();
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{39}}) {
        Bytes cut = bytes;
        qvatest::Truncate(cut, size);
        TQvaFile file;
        EXPECT_FALSE(OpenBytes(file, cut)) << size;
        ExpectClosed(file);
    }
    Bytes pastEnd = bytes;
    qvatest::PatchU32(pastEnd, qvatest::kHeaderImageTableOffsetAt, 0xFFFFFFF0);
    TQvaFile file;
    EXPECT_THROW(OpenBytes(file, pastEnd), qva::StreamReadError);
    ExpectClosed(file);
}

TEST(OpenTest, SecondOpenClosesTheFirstBeforeReadingAndAlsoWhenItFails) {
    TQvaFile file;
    bool firstDestroyed = false;
    ASSERT_TRUE(file.Open(std::make_unique<CountingStream>(TwoImageArchive().Build(), &firstDestroyed), "a.qva"));
    // Gives the first archive a current image with frames, so that the final check can show they
    // are gone.
    file.SelectImage(1);
    ASSERT_EQ(file.GetFrameCount(), 2);

    ArchiveBuilder notAnArchive = TwoImageArchive();
    // The second file is refused for its magic, and by then the first one is already closed: a
    // failed Open does not bring the earlier archive back.
    notAnArchive.SetMagicText("something else");
    auto second = std::make_unique<CountingStream>(notAnArchive.Build());
    bool firstGoneAtFirstRead = false;
    auto* secondStream = second.get();
    // The hook runs inside Open, when `second` has been moved from, so it needs the raw pointer
    // taken beforehand. Reads is 0 only during the first read, which is the moment at which the
    // first stream must already have been destroyed.
    second->OnRead = [&, secondStream] {
        if (secondStream->Counts->Reads == 0) firstGoneAtFirstRead = firstDestroyed;
    };
    EXPECT_FALSE(file.Open(std::move(second), "b.qva"));
    EXPECT_TRUE(firstGoneAtFirstRead);
    ExpectClosed(file);
}

TEST(OpenTest, OpensAFileByNameAndRaisesTheOpenError) {
    const std::string path = testing::TempDir() + "qva_file_test_" + std::to_string(::getpid()) + ".qva";
    TwoImageArchive().WriteFile(path);
    TQvaFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.FileName(), path);
    file.SelectImage(1);
    EXPECT_EQ(file.GetFrameHeader(1)->Width, 6);
    // The archive is still open here. Opening the same path again finds nothing there, and that
    // failure has to close the first archive as well.
    std::filesystem::remove(path);

    EXPECT_THROW(file.Open(path), qva::FileOpenError);
    ExpectClosed(file);
}

TEST(OpenTest, ClearClosesEverything) {
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, TwoImageArchive().Build()));
    file.SelectImage(1);
    file.Clear();
    ExpectClosed(file);
    EXPECT_EQ(file.CurrentImageHeader().Format, 0);
    // Selecting on a closed file is ignored quietly, and asking for a header gives null; neither
    // throws.
    file.SelectImage(0);  // closed: nothing to select
    EXPECT_EQ(file.CurrentImage(), -1);
    EXPECT_EQ(file.GetImageHeader(0), nullptr);
}

// ---- Image headers and selection ----

TEST(SelectImageTest, ImageHeadersAndEmptySlots) {
    ArchiveBuilder builder;
    Image image;
    // Read as signed numbers, 200 in one byte would come back as -56, and the 65000 below in two
    // bytes as -536.
    image.Unknown1 = 200;
    image.Format = qvatest::kFormatRaw565Key;
    image.Unknown2 = 65000;
    image.Frames = {FrameAt(image.Format, 2, 2, 0, 0)};
    builder.AddEmptySlot();
    builder.AddImage(image);
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));

    const qva::TQvaImageHeader* header = file.GetImageHeader(1);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Unknown1, 200);
    EXPECT_EQ(header->Format, qvatest::kFormatRaw565Key);
    EXPECT_EQ(header->FrameCount, 1);
    EXPECT_EQ(header->Unknown2, 65000);
    EXPECT_EQ(file.GetImageHeader(0), nullptr);
    EXPECT_EQ(file.GetImageHeader(-1), nullptr);
    EXPECT_EQ(file.GetImageHeader(2), nullptr);
    EXPECT_EQ(file.CurrentImage(), -1);  // reading a header selects nothing

    file.SelectImage(1);
    ASSERT_EQ(file.GetFrameCount(), 1);
    // Selecting an empty slot is a real selection: the current index moves to it, and the frames
    // and header of image 1 must not show through.
    file.SelectImage(0);
    EXPECT_EQ(file.CurrentImage(), 0);
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.CurrentImageHeader().Format, 0);
    EXPECT_EQ(file.GetFrameHeader(0), nullptr);
    EXPECT_EQ(file.GetFrameOffset(0), 0u);
}

TEST(SelectImageTest, IndexOutOfRangeChangesNothing) {
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, TwoImageArchive().Build()));
    file.SelectImage(1);
    // Index 2 is one past the last image. The largest int would expose a range check that adds to
    // the index before comparing, since the sum would overflow.
    for (int index : {-1, 2, std::numeric_limits<int>::max()}) {
        file.SelectImage(index);
        EXPECT_EQ(file.CurrentImage(), 1);
        EXPECT_EQ(file.GetFrameCount(), 2);
        EXPECT_EQ(file.GetFrameHeader(1)->Width, 6);
    }
}

TEST(SelectImageTest, RepeatReadsNothingAndTheWalkSkipsPixelData) {
    ArchiveBuilder builder;
    // At 4 bytes per pixel the first frame alone holds 200 x 150 x 4 = 120000 bytes of pixels, so
    // a walk that read them would miss the expected 26 bytes by far.
    builder.AddImage(qvatest::kFormatRaw565Alpha, {FrameAt(qvatest::kFormatRaw565Alpha, 200, 150, 0, 0),
                                                   FrameAt(qvatest::kFormatRaw565Alpha, 100, 100, 0, 0)});
    // Tiles are at most 256 on a side here, so 300x260 splits into columns of 256 and 44 and rows
    // of 256 and 4. That makes four tiles, each with a header of 2 bytes that the walk must read
    // to find the tile's length.
    builder.AddImage(qvatest::kFormatTiled4444, {FrameAt(qvatest::kFormatTiled4444, 300, 260, 0, 0)});
    auto owned = std::make_unique<CountingStream>(builder.Build());
    CountingStream* stream = owned.get();
    TQvaFile file;
    ASSERT_TRUE(file.Open(std::move(owned), "count.qva"));

    const std::size_t beforeSelect = stream->Counts->BytesRead;
    file.SelectImage(0);
    EXPECT_EQ(stream->Counts->BytesRead - beforeSelect, 6u + 2 * 10u);  // image header and two frame headers
    const int readsAfterSelect = stream->Counts->Reads;
    // The image is already current, so the call returns without touching the stream.
    file.SelectImage(0);
    EXPECT_EQ(stream->Counts->Reads, readsAfterSelect);

    const std::size_t beforeTiled = stream->Counts->BytesRead;
    file.SelectImage(1);
    EXPECT_EQ(stream->Counts->BytesRead - beforeTiled, 6u + 10u + 4 * 2u);  // and the four tile headers
}

TEST(SelectImageTest, ImageHeaderPastTheEndThrowsAndLeavesNoFramesOfTheEarlierImage) {
    Bytes bytes = TwoImageArchive().Build();
    const std::uint32_t tableOffset = qvatest::ReadU32At(bytes, qvatest::kHeaderImageTableOffsetAt);
    qvatest::PatchU32(bytes, tableOffset + 4, 0x7FFFFFF0);  // image 0 lies past the end
    TQvaFile file;
    // Opening succeeds although entry 0 points nowhere: where an image lies matters only once that
    // image is asked for.
    ASSERT_TRUE(OpenBytes(file, bytes));
    file.SelectImage(1);
    ASSERT_EQ(file.GetFrameCount(), 2);
    EXPECT_THROW(file.GetImageHeader(0), qva::StreamReadError);
    EXPECT_THROW(file.SelectImage(0), qva::StreamReadError);
    // The image becomes current even though reading it failed, with no frames of its own and none
    // left from image 1.
    EXPECT_EQ(file.CurrentImage(), 0);
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.GetFrameHeader(0), nullptr);
    file.SelectImage(0);  // already current: no new attempt, no error
}

// ---- The frame-table walk ----

class WalkTest : public testing::TestWithParam<std::uint8_t> {};

// Frames of several sizes, one with two tile columns and one with two tile rows; every frame's
// offset and header must come out where the builder put them.
TEST_P(WalkTest, FindsEveryFrameOfEveryFormat) {
    const std::uint8_t format = GetParam();
    ArchiveBuilder builder;
    builder.AddImage(format, {FrameAt(format, 300, 2, -150, -1), FrameAt(format, 5, 7, 3, -4),
                              FrameAt(format, 16, 260, -8, -260), FrameAt(format, 1, 1, 0, 0)});
    builder.AddImage(format, {FrameAt(format, 12, 8, 1, 1)});
    const auto layout = builder.Layout();
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));

    for (int image = 0; image < 2; ++image) {
        file.SelectImage(image);
        const auto& placed = layout.Images[static_cast<std::size_t>(image)];
        ASSERT_EQ(file.GetFrameCount(), placed.FrameOffsets.size());
        EXPECT_EQ(file.CurrentImageHeader().Format, format);
        for (std::size_t i = 0; i < placed.FrameOffsets.size(); ++i) {
            const auto index = static_cast<std::int32_t>(i);
            EXPECT_EQ(file.GetFrameOffset(index), placed.FrameOffsets[i]) << "frame " << i;
            EXPECT_EQ(file.GetFrameOffset(index) + 10, placed.PayloadOffsets[i]);
        }
    }
    file.SelectImage(0);
    const qva::TQvaFrameHeader* header = file.GetFrameHeader(2);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Width, 16);
    EXPECT_EQ(header->Height, 260);
    EXPECT_EQ(header->CenterX, -8);
    EXPECT_EQ(header->CenterY, -260);
    EXPECT_EQ(file.GetFrameHeader(4), nullptr);
    EXPECT_EQ(file.GetFrameHeader(-1), nullptr);
    EXPECT_EQ(file.GetFrameOffset(4), 0u);
    // The image's bytes end where the next image begins.
    EXPECT_EQ(file.CurrentTable()->End(), std::optional<std::int64_t>(layout.Images[1].Offset));
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, WalkTest,
                         testing::Values(qvatest::kFormatTiled4444, qvatest::kFormatRle565Alpha,
                                         qvatest::kFormatTiledRle4444, qvatest::kFormatTiledRle4444Alt,
                                         qvatest::kFormatRle565Key, qvatest::kFormatTiledBlock,
                                         qvatest::kFormatChunk, qvatest::kFormatTiledBlockAlpha,
                                         qvatest::kFormatRaw565Alpha, qvatest::kFormatRaw565Key),
                         [](const auto& test) { return "Format" + std::to_string(test.param); });

// Payload lengths worked out by hand, not by the builder.
struct PayloadCase {
    const char* Name;
    std::uint8_t Format;
    Frame First;
    std::uint32_t PayloadLength;
};
void PrintTo(const PayloadCase& c, std::ostream* out) { *out << c.Name; }

Frame TiledWithoutTiles() {
    Frame frame = FrameAt(qvatest::kFormatTiled4444, 10, 10, 0, 0);
    // Without tile columns there are no tiles, whatever the width and height say. The next frame
    // header therefore follows this one directly, 10 bytes after its start.
    frame.BlocksX = 0;
    frame.Payload.clear();
    return frame;
}

// A 10x10 frame whose one tile claims 256x256: the walk goes by the tile's own size.
Frame OversizedTile() {
    Frame frame = FrameAt(qvatest::kFormatTiled4444, 10, 10, 0, 0);
    // The tile takes 2 + 2 x 256 x 256 = 131074 bytes. A walk that went by the frame's 10x10 would
    // step over only 2 + 2 x 100 = 202 and read pixels as the next header.
    frame.Payload = qvatest::MakeTile4444(std::vector<std::uint16_t>(256 * 256, 0xF00F), 256, 256);
    return frame;
}

class PayloadLengthTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadLengthTest, NextFrameFollowsThePayload) {
    const PayloadCase& c = GetParam();
    ArchiveBuilder builder;
    builder.AddImage(c.Format, {c.First, FrameAt(c.Format, 3, 3, 7, 7)});
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));
    file.SelectImage(0);
    ASSERT_EQ(file.GetFrameCount(), 2);
    EXPECT_EQ(file.GetFrameOffset(1) - file.GetFrameOffset(0), 10 + c.PayloadLength);
    // The offset alone could be right by arithmetic; the label 7 shows that the header was really
    // read from there.
    EXPECT_EQ(file.GetFrameHeader(1)->CenterX, 7);
}

// The raw formats differ in their bytes per pixel: 10 x 10 x 4 = 400 with alpha and 10 x 10 x 2 =
// 200 with a key. A width of 0 leaves nothing to skip, whatever the height.
INSTANTIATE_TEST_SUITE_P(
    Worked, PayloadLengthTest,
    testing::Values(
        // Two tiles of 256x2 and 44x2: (2 + 1024) + (2 + 176).
        PayloadCase{"Tiled300x2", qvatest::kFormatTiled4444, FrameAt(qvatest::kFormatTiled4444, 300, 2, 0, 0),
                    1204},
        PayloadCase{"Raw565Alpha10x10", qvatest::kFormatRaw565Alpha,
                    FrameAt(qvatest::kFormatRaw565Alpha, 10, 10, 0, 0), 400},
        PayloadCase{"Raw565Key10x10", qvatest::kFormatRaw565Key, FrameAt(qvatest::kFormatRaw565Key, 10, 10, 0, 0),
                    200},
        PayloadCase{"NoTiles", qvatest::kFormatTiled4444, TiledWithoutTiles(), 0},
        PayloadCase{"OversizedTile", qvatest::kFormatTiled4444, OversizedTile(), 2 + 2 * 256 * 256},
        PayloadCase{"ZeroSizedRaw", qvatest::kFormatRaw565Alpha, FrameAt(qvatest::kFormatRaw565Alpha, 0, 9, 0, 0),
                    0}),
    [](const auto& test) { return std::string(test.param.Name); });

TEST(FrameTableTest, UnsupportedFormatStopsAfterFrameZero) {
    ArchiveBuilder builder;
    std::vector<Frame> frames;
    for (int i = 0; i < 5; ++i) frames.push_back(FrameAt(qvatest::kFormatRaw565Key, 4 + i, 4, i, i));
    const int index = builder.AddImage(0x07, frames);
    const auto layout = builder.Layout();
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));
    file.SelectImage(index);
    EXPECT_EQ(file.GetFrameCount(), 5);
    EXPECT_EQ(file.GetFrameOffset(0), layout.Images[0].FrameOffsets[0]);
    EXPECT_EQ(file.GetFrameHeader(0)->Width, 4);
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(file.GetFrameOffset(i), 0u);
        EXPECT_TRUE(IsZero(file.GetFrameHeader(i))) << i;
    }
    EXPECT_FALSE(file.CurrentTable()->End().has_value());  // where its bytes end is unknown
}

TEST(FrameTableTest, FrameCountZeroIsTheImageHeaderAlone) {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatTiled4444, {});
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, builder.Build()));
    file.SelectImage(0);
    // The format is still reported, which tells an image without frames from an empty slot, whose
    // format reads as 0.
    EXPECT_EQ(file.CurrentImageHeader().Format, qvatest::kFormatTiled4444);
    EXPECT_EQ(file.GetFrameCount(), 0);
    EXPECT_EQ(file.GetFrameHeader(0), nullptr);
}

// ---- Damaged frame tables ----

// Every case ends the walk with a read error, frames before the damage kept and later ones zero.
struct DamageCase {
    const char* Name;
    std::uint8_t Format;
    int HeadersRead;  // frames 0 .. HeadersRead-1 keep their offsets and headers
    // Changes the built bytes in place, using the offsets image 0 had before the damage.
    std::function<void(Bytes&, const qvatest::ArchiveLayout::ImagePlacement&)> Damage;
    // The count written into the image header. The test builds four frames in any case, so a
    // larger number claims frames that do not exist.
    std::uint16_t StoredCount = 4;
    // The walk stopped reading the next frame's header at the place the builder put it (its
    // offset is then recorded); otherwise that offset is left unchecked, it may lie anywhere.
    bool NextOffsetRecorded = false;
};
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.Name; }

void NegativeFirstLength(Bytes& bytes, const qvatest::ArchiveLayout::ImagePlacement& image) {
    // In this format the payload starts with a signed 32-bit length. Followed blindly, -20 would
    // lead the walk backwards, so it must end here, keeping the headers of frames 0 and 1.
    qvatest::PatchI32(bytes, image.PayloadOffsets[1], -20);
}

class DamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, WalkEndsWithReadErrorKeepingReachedEntries) {
    const DamageCase& c = GetParam();
    ArchiveBuilder builder;
    std::vector<Frame> frames;
    for (int i = 0; i < 4; ++i) frames.push_back(FrameAt(c.Format, 20 + i, 6, i + 1, 0));
    Image image;
    image.Format = c.Format;
    image.Frames = frames;
    image.FrameCount = c.StoredCount;
    builder.AddImage(image);
    const auto layout = builder.Layout();
    Bytes bytes = builder.Build();
    c.Damage(bytes, layout.Images[0]);

    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, bytes));
    EXPECT_THROW(file.SelectImage(0), qva::StreamReadError);
    EXPECT_EQ(file.CurrentImage(), 0);
    EXPECT_EQ(file.CurrentImageHeader().Format, c.Format);
    ASSERT_EQ(file.GetFrameCount(), c.StoredCount);
    for (int i = 0; i < c.StoredCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (i < c.HeadersRead || (i == c.HeadersRead && c.NextOffsetRecorded)) {
            EXPECT_EQ(file.GetFrameOffset(i), layout.Images[0].FrameOffsets[at]) << i;
        } else if (i > c.HeadersRead) {
            EXPECT_EQ(file.GetFrameOffset(i), 0u) << i;
        }
        if (i < c.HeadersRead) {
            EXPECT_EQ(file.GetFrameHeader(i)->CenterX, i + 1) << i;
        } else {
            EXPECT_TRUE(IsZero(file.GetFrameHeader(i))) << i;
        }
    }
    // The same partial table, handed out without an error; frames it did not read are unknown.
    const auto table = file.FrameTable(0);
    EXPECT_EQ(table, file.CurrentTable());
    EXPECT_TRUE(table->RanShort());
    EXPECT_FALSE(table->End().has_value());
    for (int i = 0; i < c.StoredCount; ++i) EXPECT_EQ(table->KnownFrameHeader(i) != nullptr, i < c.HeadersRead) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, DamageTest,
    testing::Values(
        DamageCase{"TruncatedInPixels", qvatest::kFormatRaw565Key, 3,
                   [](Bytes& bytes, const auto& image) { qvatest::Truncate(bytes, image.PayloadOffsets[2] + 5); }, 4,
                   true},
        DamageCase{"TruncatedInFrameHeader", qvatest::kFormatRle565Key, 3,
                   [](Bytes& bytes, const auto& image) { qvatest::Truncate(bytes, image.FrameOffsets[3] + 4); },
                   4, true},
        DamageCase{"LengthPastTheEnd", qvatest::kFormatTiledRle4444, 2,
                   [](Bytes& bytes, const auto& image) {
                       // The length of a tile's data follows the 2-byte tile header, hence the +
                       // 2.
                       qvatest::PatchI32(bytes, image.PayloadOffsets[1] + 2, 0x7FFFFFFF);
                   }},
        DamageCase{"NegativeLength", qvatest::kFormatRle565Key, 2, NegativeFirstLength},
        DamageCase{"NegativeSecondLength", qvatest::kFormatRle565Alpha, 2,
                   [](Bytes& bytes, const auto& image) {
                       // The payload holds two runs, each with a 4-byte length in front. The
                       // second length therefore lies 4 + `first` bytes into the payload, and
                       // `first` must be read before anything is patched.
                       const std::size_t first = qvatest::ReadU32At(bytes, image.PayloadOffsets[1]);
                       qvatest::PatchI32(bytes, image.PayloadOffsets[1] + 4 + first, -1);
                   }},
        // A tile length that would step back onto its own tile header.
        DamageCase{"NegativeTileLength", qvatest::kFormatTiledBlockAlpha, 1,
                   [](Bytes& bytes, const auto& image) {
                       // The 2-byte tile header and the 4-byte length add up to 6, so a step of -6
                       // from behind them ends where the tile began.
                       qvatest::PatchI32(bytes, image.PayloadOffsets[0] + 2, -6);
                   }},
        DamageCase{"NegativeWidth", qvatest::kFormatRaw565Alpha, 3,
                   [](Bytes& bytes, const auto& image) {
                       // Frame 2 keeps its header, negative width included. What ends the walk is
                       // the pixel length that follows from it: -3 x 6 x 4 = -72 bytes.
                       qvatest::PatchI16(bytes, image.FrameOffsets[2] + qvatest::kFrameWidthAt, -3);
                   }},
        DamageCase{"StoredCountBeyondTheFrames", qvatest::kFormatRaw565Key, 4, [](Bytes&, const auto&) {},
                   200}),
    [](const auto& test) { return std::string(test.param.Name); });

// ---- Cached frame tables ----

// `copies` image-table entries that all name the offset of image 0.
Bytes RepeatedOffsetArchive(int copies) {
    ArchiveBuilder builder;
    builder.AddImage(qvatest::kFormatRle565Key, {FrameAt(qvatest::kFormatRle565Key, 5, 5, 1, 2),
                                                 FrameAt(qvatest::kFormatRle565Key, 6, 2, 3, 4)});
    // The builder places each image once, so the further entries start as empty slots and get
    // their offset by patching.
    for (int i = 1; i < copies; ++i) builder.AddEmptySlot();
    const auto layout = builder.Layout();
    Bytes bytes = builder.Build();
    for (int i = 1; i < copies; ++i) {
        // The table is a 4-byte count followed by 4 bytes per entry, so entry 2 lies 4 + 4 x 2 =
        // 12 bytes into it.
        qvatest::PatchU32(bytes, layout.ImageTableOffset + 4 + 4 * static_cast<std::size_t>(i), layout.Images[0].Offset);
    }
    return bytes;
}

TEST(FrameTableCacheTest, EntriesNamingOneOffsetShareOneTableReadOnce) {
    auto owned = std::make_unique<CountingStream>(RepeatedOffsetArchive(1000));
    CountingStream* stream = owned.get();
    TQvaFile file;
    ASSERT_TRUE(file.Open(std::move(owned), "repeated.qva"));
    const auto first = file.FrameTable(0);
    ASSERT_EQ(first->FrameCount(), 2);
    const int readsAfterFirst = stream->Counts->Reads;
    // The comparison is between pointers, so it asks for the very same table and not merely an
    // equal one.
    for (int image = 1; image < 1000; ++image) ASSERT_EQ(file.FrameTable(image), first) << image;
    // Selecting goes through the same cache, so it adds no reads either.
    file.SelectImage(999);
    EXPECT_EQ(file.CurrentTable(), first);
    EXPECT_EQ(stream->Counts->Reads, readsAfterFirst);
}

TEST(FrameTableCacheTest, RangeRulesAndNoCurrentImageOrPositionMoves) {
    ArchiveBuilder withSlot = TwoImageArchive();
    withSlot.AddEmptySlot();
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, withSlot.Build()));
    EXPECT_EQ(file.FrameTable(-1), nullptr);
    EXPECT_EQ(file.FrameTable(3), nullptr);
    // An empty slot is in range and yields a table without frames; null is kept for indices
    // outside the image table.
    const auto slot = file.FrameTable(2);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->FrameCount(), 0);
    EXPECT_EQ(slot->Format(), 0);
    EXPECT_FALSE(slot->RanShort());

    file.SelectImage(0);
    // Reading a header first gives the file's own reader a position worth checking. FrameTable
    // must leave it where it was, or code in the middle of reading would go on at the wrong place.
    ASSERT_NE(file.GetImageHeader(1), nullptr);
    const std::int64_t position = file.Reader().Position();
    const auto table = file.FrameTable(1);
    EXPECT_EQ(file.CurrentImage(), 0);
    EXPECT_EQ(file.GetFrameCount(), 1);
    EXPECT_EQ(file.Reader().Position(), position);
    ASSERT_EQ(table->FrameCount(), 2);
    EXPECT_EQ(table->FrameHeader(1)->Width, 6);
    EXPECT_EQ(table->FrameHeader(2), nullptr);
    EXPECT_EQ(table->FrameOffset(-1), 0u);
}

TEST(FrameTableCacheTest, TablesBeyondTheBudgetAreReadAgainAndHeldOnesStayValid) {
    TQvaFile file;
    ASSERT_TRUE(OpenBytes(file, TwoImageArchive().Build()));
    file.SetFrameTableBudget(0);  // room for the newest table only
    const auto first = file.FrameTable(1);
    // With no budget, storing this table pushes out the one for image 1, which the next call then
    // has to read again.
    file.FrameTable(0);
    const auto again = file.FrameTable(1);
    // Comparing the pointers is meaningful because `first` still holds the old table, so the new
    // one cannot lie at the same address.
    EXPECT_NE(again, first);
    EXPECT_EQ(first->FrameHeader(1)->Width, 6);
    EXPECT_EQ(again->FrameOffset(1), first->FrameOffset(1));
    file.Clear();
    // A held table does not depend on the file: it outlives both its removal from the cache and
    // Clear.
    EXPECT_EQ(first->FrameHeader(0)->Width, 5);
}

TEST(FrameTableCacheTest, ThreadsReadTablesAndBytesThroughTheirOwnReaders) {
    const std::string path = testing::TempDir() + "qva_tables_" + std::to_string(::getpid()) + ".qva";
    qvatest::WriteBytesToFile(RepeatedOffsetArchive(64), path);
    TQvaFile file;
    ASSERT_TRUE(file.Open(path));
    std::filesystem::remove(path);  // the open file stays readable: nothing reopens it by name
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&file, &wrong, t] {
            // Each thread seeks in a cursor of its own; with a shared one, another thread could
            // move the position between the seek and the read.
            const std::unique_ptr<qva::TReadStream> reader = file.NewReader();
            // Thread 3 takes images 3, 11, 19 and so on, eight for each thread. All 64 entries
            // name one offset, so the threads compete for the same cached table.
            for (int image = t; image < 64; image += 8) {
                const auto table = file.FrameTable(image);
                reader->Seek(table->FrameOffset(1));
                // Reads frame 1 straight from the file at the offset the table gave, which checks
                // the table and the cursor against each other.
                const auto header = qva::ReadRecord(*reader, &qva::ParseFrameHeader);
                if (header.Width != 6 || table->FrameHeader(0)->Width != 5) ++wrong;
            }
        });
    }
    // The threads refer to `file` and `wrong`, so they must end before the result is read and the
    // locals are destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// ---- File name parts ----

TEST(FileNamePartsTest, SplitAtTheLastSlash) {
    struct Case {
        const char* Path;
        const char* Name;
        const char* Directory;
    };
    // Only '/' separates, so a colon or a backslash stays in the name. The slash belongs to the
    // directory part, and in each case directory and name joined give the path again.
    for (const Case& c : {Case{"/home/a/b.qva", "b.qva", "/home/a/"}, Case{"b.qva", "b.qva", ""},
                          Case{"/b.qva", "b.qva", "/"}, Case{"dir/", "", "dir/"},
                          Case{"x/a:b\\c.qva", "a:b\\c.qva", "x/"}, Case{"", "", ""}}) {
        EXPECT_EQ(qva::FileNamePart(c.Path), c.Name) << c.Path;
        EXPECT_EQ(qva::DirectoryPart(c.Path), c.Directory) << c.Path;
    }
}

}  // namespace
