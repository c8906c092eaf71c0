// A frame of 32767 x 32767 pixels declared in a file of a few hundred bytes, and layers whose
// far-apart centres span a composite of 45169 x 32857. Showing or saving them needs gigabytes.
// Here no allocation may pass 256 MB: under the picture budget every command that draws them
// refuses the picture by name and size; with the budget raised past them, every command ends in
// the "Out of memory" box. Either way no file is left behind and the window goes on working.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/picture_budget.h"
#include "fault_fixture.h"
#include "support/allocations.h"
#include "support/archive_builder.h"
#include "support/hostile_archives.h"
#include "support/scoped_budgets.h"

namespace qvatest {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kAllocationLimit = std::size_t{256} << 20;

// Image 0: a run-length frame; image 1: a tiled frame with a single 1 x 1 tile (only the
// picture is large).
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

std::string Refusal(const std::string& picture, int width, int height) {
    return picture + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than the limit of " + std::to_string(qva::kDefaultMaxPicturePixels) +
           " pixels per picture (--max-pixels)";
}

class HugeFrameTest : public FaultTest {
protected:
    // Shows each image's first frame and runs every export of it; `expected(image)` is the one
    // error box each of them must end in, the preview's naming the archive, image and frame after it.
    void ShowAndExportEveryImage(const std::string& path, const std::function<std::string(int)>& expected) {
        const fs::path out = Folder.Path() / "out";
        fs::create_directory(out);
        const auto shown = [&](int image) {
            return expected(image) + "\n\nQVA 文件：" + path + "\n图象：" + std::to_string(image) + "，帧：0";
        };
        {
            AllocationLimit limit(kAllocationLimit);
            Open({path});  // shows image 0's frame at once
            EXPECT_EQ(TakeErrors(), std::vector<std::string>{shown(0)});
            for (int image : {1, 0}) {
                Click(List(2), image);  // its first frame is shown
                EXPECT_EQ(TakeErrors(), std::vector<std::string>{shown(image)}) << "preview of image " << image;
                for (const char* command :
                     {"miSaveQVAImage", "miSaveQVAImageAsTGA", "miSaveQVAFrame", "miSaveQVAFrameAsTGA"}) {
                    Dialogs->SaveAnswers.push_back((out / "H").string());
                    ASSERT_TRUE(Choose(command));
                    EXPECT_EQ(TakeErrors(), std::vector<std::string>{expected(image)}) << "image " << image << ", " << command;
                }
            }
        }
        EXPECT_TRUE(TempDir::NamesIn(out).empty());
        ExpectWindowStillWorks();
    }
};

TEST_F(HugeFrameTest, PreviewAndEveryExportRefuseThePictureByNameAndSize) {
    ShowAndExportEveryImage(WriteHugeFrameArchive(Folder.File("huge.qva")), [](int image) {
        return Refusal("Frame 0 of image " + std::to_string(image), kLargestSide, kLargestSide);
    });
}

TEST_F(HugeFrameTest, WithTheBudgetRaisedPastThemPreviewAndEveryExportShowOutOfMemory) {
    const ScopedBudgets budgets(std::int64_t{1} << 40, std::int64_t{1} << 50);
    ShowAndExportEveryImage(WriteHugeFrameArchive(Folder.File("huge.qva")), [](int) { return "Out of memory"; });
}

TEST_F(HugeFrameTest, CompositeOfFarApartCentresIsRefusedInPreviewAndExports) {
    const std::string path = Folder.File("far.qva");
    WriteBytesToFile(FarCentresArchive(), path);
    const fs::path out = Folder.Path() / "out";
    fs::create_directory(out);
    AllocationLimit limit(kAllocationLimit);
    Open({path});
    // Layer a holds image 0, layer b image 1; both selected.
    ASSERT_TRUE(Choose("miDeleteAllCImage"));
    for (const int image : {0, 1}) {
        Dialogs->InputAnswers.push_back(image == 0 ? "a" : "b");
        ASSERT_TRUE(Choose("miAddCImage"));
        SelectRows(List(4), {image});
        SelectRows(List(2), {image});
        ASSERT_TRUE(Choose("miAddQVAImage"));
    }
    SelectRows(List(4), {0, 1});
    EXPECT_EQ(State().CompositeWidth, kFarCentresWidth);
    EXPECT_EQ(State().CompositeHeight, kFarCentresHeight);
    const std::string refusal = Refusal("The composite picture", kFarCentresWidth, kFarCentresHeight);

    Click(List(5), 0);
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{refusal});
    Dialogs->SaveAnswers.push_back((out / "C").string());
    ASSERT_TRUE(Choose("miSaveCImage"));
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{refusal});
    EXPECT_TRUE(TempDir::NamesIn(out).empty());
}

}  // namespace
}  // namespace qvatest
