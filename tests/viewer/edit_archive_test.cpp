// The round trip in the window: a frame replaced from a PNG file, the archive marked until it
// is saved under a new name through the pack code, and nothing lost without asking.
#include <sstream>

#include "archive/qva_file.h"
#include "cli/qvatool.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

using qva::TSaveChoice;

class EditArchiveTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        Base = Archive("a.qva", {2, 3});
        Open({Base});
    }

    // Saves the selected frame of the frame list as a PNG file through "保存为 BMP".
    std::string SavePng(int image, int frame, const std::string& prefix) {
        Click(List(2), image);
        Click(List(3), frame);
        Dialogs->SaveAnswers.push_back(Folder.File(prefix));
        Dialogs->SaveFilterAnswers.push_back(2);
        EXPECT_TRUE(Choose("miSaveQVAFrame"));
        return Folder.File(prefix + "_" + std::to_string(image) + "_" + std::to_string(frame) + ".png");
    }

    void Replace(int image, int frame, const std::string& with) {
        Click(List(2), image);
        Click(List(3), frame);
        Dialogs->OpenAnswers.push_back({with});
        ASSERT_TRUE(Choose("miReplaceQVAFrame"));
    }

    std::string ArchiveName() const { return RowTexts(List(1), 0).at(1); }

    std::string Base;
};

TEST_F(EditArchiveTest, AFrameReplacedFromAPngIsSavedUnderANewNameAndTheRestKept) {
    const std::string png = SavePng(0, 0, "e");
    Replace(1, 1, png);
    EXPECT_EQ(ArchiveName(), "*a.qva");
    const qva::TQvaFrameHeader old = *State().CurrentArchive->FrameTable(1)->FrameHeader(1);

    Dialogs->SaveAnswers.push_back(Folder.File("b.qva"));
    ASSERT_TRUE(Choose("miSaveQVAAs"));
    EXPECT_EQ(Dialogs->SaveRequests.back().FileName, "a.qva");
    EXPECT_EQ(Form->StatusText(), "已保存QVA文件：" + Folder.File("b.qva"));
    EXPECT_EQ(ArchiveName(), "a.qva");

    qva::TQvaFile saved;
    ASSERT_TRUE(saved.Open(Folder.File("b.qva")));
    const qva::TQvaFrameHeader now = *saved.FrameTable(1)->FrameHeader(1);
    EXPECT_EQ(now.Width, 3);
    EXPECT_EQ(now.Height, 2);
    EXPECT_EQ(std::make_pair(now.CenterX, now.CenterY), std::make_pair(old.CenterX, old.CenterY))
        << "the picture keeps the replaced frame's place round the reference point";
    EXPECT_EQ(RenderedFrame(Folder.File("b.qva"), 1, 1, 0xFFFFFF, 0xFFFFFF).Storage(),
              RenderedFrame(Base, 0, 0, 0xFFFFFF, 0xFFFFFF).Storage());
    for (const auto& [image, frame] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 2}})
        EXPECT_EQ(RenderedFrame(Folder.File("b.qva"), image, frame, 0xFFFFFF, 0xFFFFFF).Storage(),
                  RenderedFrame(Base, image, frame, 0xFFFFFF, 0xFFFFFF).Storage())
            << image << "/" << frame;
}

// An unedited export's picture, taken with its data JSON, packs back to the same bytes.
TEST_F(EditArchiveTest, TheDataJsonOfAnExportGivesThePictureAndItsReferencePoint) {
    const std::string data = Folder.File("d.json");
    const std::string x = Folder.File("x");
    const std::vector<std::string_view> args = {"export", "--format", "png", "--data", data, "-q", Base, x};
    std::ostringstream out, err;
    ASSERT_EQ(qva::cli::RunQvatool(args, out, err, false), 0) << err.str();
    Replace(1, 2, data);
    EXPECT_EQ(ArchiveName(), "*a.qva");
    Dialogs->SaveAnswers.push_back(Folder.File("c.qva"));
    ASSERT_TRUE(Choose("miSaveQVAAs"));
    EXPECT_EQ(ReadFileBytes(Folder.File("c.qva")), ReadFileBytes(Base));
}

TEST_F(EditArchiveTest, ClosingAsksBeforeEditsAreLost) {
    Replace(1, 1, SavePng(0, 0, "e"));
    Dialogs->SaveChoiceAnswers = {TSaveChoice::Cancel, TSaveChoice::Cancel};
    EXPECT_FALSE(Form->close());
    ASSERT_TRUE(Choose("miCloseAllQVA"));
    EXPECT_EQ(State().Archives.size(), 1u) << "cancelled: the archive stays open";
    EXPECT_EQ(Dialogs->SaveQuestions, (std::vector<std::string>(2, "QVA文件有尚未保存的修改。是否先另存？")));

    Dialogs->SaveChoiceAnswers = {TSaveChoice::Save};
    Dialogs->SaveAnswers.push_back(Folder.File("kept.qva"));
    EXPECT_TRUE(Form->close());
    qva::TQvaFile kept;
    EXPECT_TRUE(kept.Open(Folder.File("kept.qva")));
}

TEST_F(EditArchiveTest, AFileThatIsNoPngIsAnErrorAndEditsNothing) {
    WriteFileText(Folder.File("bad.png"), "not a png");
    Click(List(3), 0);
    Dialogs->OpenAnswers.push_back({Folder.File("bad.png")});
    ASSERT_TRUE(Choose("miReplaceQVAFrame"));
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    Dialogs->Errors.clear();
    EXPECT_EQ(ArchiveName(), "a.qva");
    EXPECT_TRUE(State().ArchiveEdits.empty());
}

}  // namespace
}  // namespace qvatest
