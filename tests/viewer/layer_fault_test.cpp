// Closing an archive that layer entries refer to while another archive's entries stay: the
// composites must then be drawn and exported from what is left, without touching the closed
// archive (AddressSanitizer would see any use of it).
#include <filesystem>
#include <string>
#include <vector>

#include "archive/byte_order.h"
#include "fault_fixture.h"
#include "support/image_files.h"
#include "support/layer_fixture.h"

namespace qvatest {
namespace {

namespace fs = std::filesystem;

class LayerFaultTest : public FaultTest {
protected:
    // One image of three solid frames of `solid`, written and opened.
    std::string SolidArchive(const std::string& name, const SolidFrame& solid) {
        ArchiveBuilder builder;
        AddSolidImage(builder, std::vector<SolidFrame>(3, solid));
        const std::string path = Folder.File(name);
        builder.WriteFile(path);
        return path;
    }

    // Adds image 0 of archive row `archive` to layer row `layer` through "添加到图层".
    void AddImageToLayer(int archive, int layer) {
        Click(List(1), archive);
        Click(List(4), layer);
        ASSERT_TRUE(Choose("miAddQVAImage"));
    }

    void ExpectPreviewAll(int width, int height, std::uint16_t pixel) {
        const qva::TBitmap16& preview = State().Preview.Bitmap;
        ASSERT_EQ(preview.Width(), width);
        ASSERT_EQ(preview.Height(), height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(qva::LoadU16(preview.ScanLine(y) + 2 * x), pixel) << x << ", " << y;
            }
        }
    }
};

TEST_F(LayerFaultTest, ClosingOneOfTwoArchivesLeavesCompositesOfTheOther) {
    // Layer 0 holds red 4 x 4 frames of archive a, layer 1 blue 2 x 2 frames of archive b.
    Open({SolidArchive("a.qva", {4, 4, 0, 0, kRed}), SolidArchive("b.qva", {2, 2, 1, 1, kBlue})});
    Dialogs->InputAnswers.push_back("b");
    ASSERT_TRUE(Choose("miAddCImage"));
    AddImageToLayer(0, 0);
    AddImageToLayer(1, 1);
    SelectRows(List(4), {0, 1});
    Click(List(5), 1);
    ASSERT_EQ(State().Preview.Bitmap.Width(), 4);

    Click(List(1), 0);
    ASSERT_TRUE(Choose("miCloseQVA"));
    ASSERT_EQ(State().Archives.size(), 1u);

    EXPECT_EQ(List(5).RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        Click(List(5), row);
        ExpectPreviewAll(2, 2, kBlue565);
    }
    const fs::path out = Folder.Path() / "out";
    fs::create_directory(out);
    auto file = [&](const std::string& name) { return (out / name).string(); };
    Dialogs->SaveAnswers = {file("a"), file("b"), file("ta"), file("tb"), file("s")};
    ASSERT_TRUE(Choose("miSaveCImageAsBMP"));
    ASSERT_TRUE(Choose("miSaveCImageAsTGA"));
    ASSERT_TRUE(Choose("miSaveCImage"));
    EXPECT_EQ(TempDir::NamesIn(out), (std::vector<std::string>{"b_0.bmp", "b_1.bmp", "b_2.bmp", "s_0.bmp", "s_1.bmp",
                                                               "s_2.bmp", "tb_0.tga", "tb_1.tga", "tb_2.tga"}));
    for (const char* name : {"b_2.bmp", "s_2.bmp"}) {
        const Bmp bmp = ReadBmp(file(name));
        EXPECT_EQ(bmp.Pixels, std::vector<std::uint16_t>(4, kBlue565)) << name;
    }
    EXPECT_EQ(ReadTga(file("tb_1.tga")).Pixels, std::vector<std::uint32_t>(4, 0xFF0000F8u));

    // With the second archive closed too, nothing is left to draw or to write.
    Choose("miCloseAllQVA");
    Click(List(5), 2);
    EXPECT_TRUE(State().Preview.Bitmap.Empty());
    Dialogs->SaveAnswers = {file("x"), file("y"), file("z")};
    ASSERT_TRUE(Choose("miSaveCImageAsBMP"));
    ASSERT_TRUE(Choose("miSaveCImageAsTGA"));
    ASSERT_TRUE(Choose("miSaveCImage"));
    EXPECT_EQ(TempDir::NamesIn(out).size(), 9u);
    ExpectWindowStillWorks();
}

}  // namespace
}  // namespace qvatest
