// A frame of 32767 x 32767 pixels declared in a file of a few hundred bytes. Showing or saving
// it needs gigabytes; here no allocation may pass 256 MB, so every command that draws it must
// end in the "Out of memory" box, leave no file behind, and the window must go on working.
#include <filesystem>
#include <string>
#include <vector>

#include "allocation_limit.h"
#include "support/archive_builder.h"
#include "fault_fixture.h"

namespace qvatest {
namespace {

namespace fs = std::filesystem;

constexpr std::int16_t kLargestSide = 32767;
constexpr std::size_t kAllocationLimit = std::size_t{256} << 20;

// Image 0: a run-length frame (its decode buffer alone is 2 GB); image 1: a tiled frame with a
// single 1 x 1 tile (only the picture is large).
std::string WriteHugeFrameArchive(const std::string& path) {
    ArchiveBuilder builder;
    const std::vector<std::uint16_t> words{0xF800, 0xF800, 0x07E0};
    builder.AddImage(kFormatRle565Key, {MakeFrameChunk(EncodeRle16(words), kLargestSide, kLargestSide)});
    Frame tiled = MakeFrameTiled4444(std::vector<std::uint16_t>{0xFFFF}, 1, 1);
    tiled.Width = kLargestSide;
    tiled.Height = kLargestSide;
    builder.AddImage(kFormatTiled4444, {tiled});
    builder.WriteFile(path);
    return path;
}

class HugeFrameTest : public FaultTest {};

TEST_F(HugeFrameTest, PreviewAndEveryExportShowOutOfMemoryAndWriteNothing) {
    const std::string path = WriteHugeFrameArchive(Folder.File("huge.qva"));
    ASSERT_LT(fs::file_size(path), 1000u);
    const fs::path out = Folder.Path() / "out";
    fs::create_directory(out);
    {
        AllocationLimit limit(kAllocationLimit);
        Open({path});  // shows image 0's frame at once
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Out of memory"});
        for (int image : {1, 0}) {
            Click(List(2), image);  // its first frame is shown
            EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Out of memory"}) << "preview of image " << image;
            for (const char* command : {"miSaveQVAImage", "miSaveQVAImageAsTGA", "miSaveQVAFrame", "miSaveQVAFrameAsTGA"}) {
                Dialogs->SaveAnswers.push_back((out / "H").string());
                ASSERT_TRUE(Choose(command));
                EXPECT_EQ(TakeErrors(), std::vector<std::string>{"Out of memory"})
                    << "image " << image << ", " << command;
            }
        }
    }
    EXPECT_TRUE(TempDir::NamesIn(out).empty());
    ExpectWindowStillWorks();
}

}  // namespace
}  // namespace qvatest
