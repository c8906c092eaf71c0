// Saves that would replace a file the window reads from, an open archive or the open project, are
// refused by name; a save the disk refuses names its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "layer_window_fixture.h"
#include "support/file_size_limit.h"

namespace qvatest {
namespace {

// walk.qva open with layers a and b selected over its two images, other.qva open beside it, and
// the layers saved as scene.qvaproj.
class OpenFilesTest : public StackedLayersTest {
protected:
    void SetUp() override {
        StackedLayersTest::SetUp();
        Other = Archive("other.qva", {2});
        Open({Other});
        Click(List(1), 0);
        Project = Folder.File("scene.qvaproj");
        Dialogs->SaveAnswers.push_back(Project);
        ASSERT_TRUE(Choose("miSaveProject"));
        ASSERT_TRUE(Dialogs->Errors.empty());
    }

    std::string Other;
    std::string Project;
};

TEST_F(OpenFilesTest, SavesOverAnOpenArchiveOrTheOpenProjectAreRefusedByName) {
    const auto frames = [this] {
        Click(List(2), 0);
        Click(List(3), 1);
    };
    const auto image = [this] { Click(List(2), 1); };
    const auto none = [] {};
    const struct {
        const char* Item;
        std::function<void()> Select;
        std::string Answer;  // the name given in the save dialog
        std::string Link;    // the name of the file it writes that is the open file
        std::string Open;
    } cases[] = {
        {"miSaveQVAFrame", frames, "f", "f_0_1.bmp", Walk},
        {"miSaveQVAImageAsTGA", image, "t", "t_1_4.tga", Other},
        {"miSaveQVAImageAsSheet", image, "s", "s.json", Project},
        {"miSaveQVAImageAsAnimation", image, "m", "m_1.webp", Walk},
        {"miSaveCompositeAsSheet", none, "c", "c.png", Walk},
        {"miSaveCompositeAsAnimation", none, "a", "a.webp", Project},
        {"miSaveCImage", none, "k", "k_3.bmp", Other},
        {"miSaveCImageAsBMP", none, "p", "p_2.bmp", Walk},
        {"miSaveQVAAs", none, "w.qva", "w.qva", Other},
        {"miSaveQVAAs", none, "q.qvaproj", "q.qvaproj", Project},
        {"miSaveProject", none, "o", "o.qvaproj", Other},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Item + std::string(" ") + test.Link);
        Click(List(1), 0);
        test.Select();
        const Bytes before = ReadFileBytes(test.Open);
        std::filesystem::create_hard_link(test.Open, Folder.File(test.Link));
        Dialogs->SaveAnswers.push_back(Folder.File(test.Answer));
        Dialogs->Errors.clear();
        ASSERT_TRUE(Choose(test.Item));
        const std::string kind = test.Open == Project ? "项目文件 " : "QVA文件 ";
        EXPECT_EQ(Dialogs->Errors, std::vector<std::string>{"不能保存到 " + Folder.File(test.Link) + "：它是已打开的" +
                                                            kind + test.Open + "。"});
        EXPECT_EQ(ReadFileBytes(test.Open), before);
        std::filesystem::remove(Folder.File(test.Link));
        Dialogs->SaveAnswers.clear();
        Dialogs->Errors.clear();
    }
}

// The project and an archive may be saved over themselves: the window reads them anew.
TEST_F(OpenFilesTest, TheProjectAndAnArchiveAreSavedOverThemselves) {
    Dialogs->SaveAnswers.push_back(Project);
    ASSERT_TRUE(Choose("miSaveProject"));
    Dialogs->SaveAnswers.push_back(Walk);
    ASSERT_TRUE(Choose("miSaveQVAAs"));
    EXPECT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors.front();
    EXPECT_EQ(Form->StatusText(), "已保存QVA文件：" + Walk);
}

// A write the disk refuses is named by the file: the first of a frame export or a composite, a
// sheet's picture, an archive.
TEST_F(OpenFilesTest, AFileTheDiskRefusesIsNamed) {
    const struct {
        const char* Item;
        int Image;  // selected in the image list, or none
        std::string Answer;
        std::string Refused;
    } cases[] = {
        {"miSaveQVAImage", 0, "f", "f_0_0.bmp"},
        {"miSaveQVAImageAsSheet", 1, "s", "s.png"},
        {"miSaveCImage", -1, "k", "k_0.bmp"},
        {"miSaveCImageAsTGA", -1, "p", "p_0.tga"},
        {"miSaveQVAAs", -1, "w.qva", "w.qva"},
    };
    const FileSizeLimit limit(64);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Item);
        Click(List(1), 0);
        if (test.Image >= 0) Click(List(2), test.Image);
        Dialogs->SaveAnswers.push_back(Folder.File(test.Answer));
        ASSERT_TRUE(Choose(test.Item));
        EXPECT_EQ(Dialogs->Errors, std::vector<std::string>{Folder.File(test.Refused) + ": Stream write error. File too large"});
        Dialogs->SaveAnswers.clear();
        Dialogs->Errors.clear();
    }
}

TEST_F(OpenFilesTest, AProjectTheDiskRefusesIsNamedAndTheEarlierFileKept) {
    const Bytes before = ReadFileBytes(Project);
    Tint(0x0000FF);
    const FileSizeLimit limit(16);
    Dialogs->SaveAnswers.push_back(Project);
    ASSERT_TRUE(Choose("miSaveProject"));
    EXPECT_EQ(Dialogs->Errors, std::vector<std::string>{Project + ": Stream write error. File too large"});
    EXPECT_EQ(ReadFileBytes(Project), before);
    Dialogs->Errors.clear();
}

}  // namespace
}  // namespace qvatest
