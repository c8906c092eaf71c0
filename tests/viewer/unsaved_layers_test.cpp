// Nothing is lost without asking: opening a project, deleting all layers and closing the window
// ask first while the layers have changes that no project file holds.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <filesystem>

#include "layer_window_fixture.h"
#include "layers/project.h"

namespace qvatest {
namespace {

using qva::TSaveChoice;

constexpr char kQuestion[] = "图象层有尚未保存的更改。是否先保存为项目文件？";

class UnsavedLayersTest : public LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(3, {4, 4, 0, 0, kRed})});
        Project = Folder.File("scene.qvaproj");
    }

    void SaveProject() {
        Dialogs->SaveAnswers.push_back(Project);
        ASSERT_TRUE(Choose("miSaveProject"));
    }

    // The user drops the files, the source proposing to move them.
    void Drop(const std::vector<std::string>& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
        data.setUrls(urls);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(QPoint(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(Form.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent drop(QPointF(10, 10), offered, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(Form.get(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    }

    std::string Project;
};

TEST_F(UnsavedLayersTest, NothingIsAskedWhileNoChangeIsUnsaved) {
    Choose("miDeleteAllCImage");  // the start-up layer alone
    AddLayer("body");
    AddImages({0});
    SaveProject();
    Dialogs->OpenAnswers.push_back({Project});
    ASSERT_TRUE(Choose("miOpenProject"));
    ASSERT_TRUE(Form->close());
    EXPECT_TRUE(Dialogs->SaveQuestions.empty());
}

// Each command that would lose the layers, answered each way.
struct LosingCase {
    const char* Name;
    TSaveChoice Answer;
    bool SaveDialogConfirmed;
    bool LayersKept;
};

void PrintTo(const LosingCase& c, std::ostream* out) { *out << c.Name; }

class LosingCommandTest : public UnsavedLayersTest, public ::testing::WithParamInterface<LosingCase> {
protected:
    void SetUp() override {
        UnsavedLayersTest::SetUp();
        AddLayer("body");
        AddImages({0});
        Dialogs->SaveChoiceAnswers.push_back(GetParam().Answer);
        if (GetParam().SaveDialogConfirmed) Dialogs->SaveAnswers.push_back(Project);
    }

    void ExpectAnswered() {
        EXPECT_EQ(Dialogs->SaveQuestions, std::vector<std::string>{kQuestion});
        const bool saved = GetParam().Answer == TSaveChoice::Save && GetParam().SaveDialogConfirmed;
        ASSERT_EQ(std::filesystem::exists(Project), saved);
        if (saved) {
            EXPECT_EQ(qva::ReadProjectFile(Project).Layers.back().Runs.size(), 1u);
        }
    }

    bool LayersKept() const { return State().Layers.size() == 2 && State().Layers.back()->Name == "body"; }
};

TEST_P(LosingCommandTest, DeleteAll) {
    ASSERT_TRUE(Choose("miDeleteAllCImage"));
    ExpectAnswered();
    EXPECT_EQ(LayersKept(), GetParam().LayersKept);
    EXPECT_EQ(State().Layers.empty(), !GetParam().LayersKept);
}

TEST_P(LosingCommandTest, OpenProject) {
    const std::string other = Folder.File("other.qvaproj");
    qva::WriteProjectFile(other, qva::TProject{{}, {{"other", 0xFFFFFF, true, {}}}});
    Dialogs->OpenAnswers.push_back({other});
    ASSERT_TRUE(Choose("miOpenProject"));
    ExpectAnswered();
    EXPECT_EQ(LayersKept(), GetParam().LayersKept);
    EXPECT_EQ(Dialogs->OpenFilters.size(), GetParam().LayersKept ? 1u : 2u) << "the open dialog follows the answer";
}

TEST_P(LosingCommandTest, DropProject) {
    const std::string other = Folder.File("other.QVAPROJ");
    qva::WriteProjectFile(other, qva::TProject{{}, {{"other", 0xFFFFFF, true, {}}}});
    Drop({other});
    ExpectAnswered();
    EXPECT_EQ(LayersKept(), GetParam().LayersKept);
    if (!GetParam().LayersKept) {
        EXPECT_EQ(State().Layers.front()->Name, "other");
    }
}

TEST_P(LosingCommandTest, CloseWindow) {
    EXPECT_EQ(Form->close(), !GetParam().LayersKept);
    ExpectAnswered();
    EXPECT_EQ(Form->isVisible(), GetParam().LayersKept);
}

INSTANTIATE_TEST_SUITE_P(Answers, LosingCommandTest,
                         ::testing::Values(LosingCase{"Cancel", TSaveChoice::Cancel, false, true},
                                           LosingCase{"Discard", TSaveChoice::Discard, false, false},
                                           LosingCase{"Save", TSaveChoice::Save, true, false},
                                           LosingCase{"SaveDialogCancelled", TSaveChoice::Save, false, true}),
                         [](const ::testing::TestParamInfo<LosingCase>& param) { return std::string(param.param.Name); });

TEST_F(UnsavedLayersTest, EveryLayerChangeNeedsSaving) {
    // In this order each change finds what it needs: a new layer b gets the image's three
    // entries, loses one and then the rest; then layer 0 is renamed and deleted.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add layer", [&] { AddLayer("b"); }},
        {"add image", [&] { AddImages({0}); }},
        {"tint", [&] { Tint(0xFF0000); }},
        {"delete entries", [&] { EXPECT_TRUE(Choose("miDeleteFrame")); }},
        {"delete all entries", [&] { EXPECT_TRUE(Choose("miDeleteAllFrame")); }},
        {"rename", [&] { Rename(0, "renamed"); }},
        {"delete layer", [&] { EXPECT_TRUE(Choose("miDeleteCImage")); }},
    };
    for (const auto& [name, change] : changes) {
        SaveProject();
        EXPECT_FALSE(State().LayersUnsaved) << name;
        change();
        EXPECT_TRUE(State().LayersUnsaved) << name;
    }
}

TEST_F(UnsavedLayersTest, DropsAreCopiesAndAProjectDroppedWithArchivesOpensAfterThem) {
    AddLayer("body");
    AddImages({0});
    SaveProject();
    const std::string second = OpenSolidArchive("second.qva", {std::vector<SolidFrame>(1, {2, 2, 0, 0, kBlue})});
    Choose("miCloseAllQVA");
    Choose("miDeleteAllCImage");
    Drop({Project, second});
    EXPECT_EQ(State().Archives.size(), 2u);
    EXPECT_EQ(State().Archives[0]->FileName(), second);
    ASSERT_EQ(State().Layers.size(), 2u);
    EXPECT_EQ(State().Layers[1]->Frames.size(), 3u);
    EXPECT_EQ(State().Layers[1]->Frames[0].Archive, State().Archives[1].get());

    // A source that offers no copy is refused.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(second))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(UnsavedLayersTest, ProjectFilesOnTheCommandLineOpenAsProjects) {
    AddLayer("body");
    AddImages({0});
    SaveProject();
    Form.reset();
    WindowTest::SetUp();
    Form->OpenFiles({Project});
    EXPECT_EQ(State().Archives.size(), 1u);
    ASSERT_EQ(State().Layers.size(), 2u);
    EXPECT_EQ(State().Layers[1]->Name, "body");
    EXPECT_TRUE(Dialogs->SaveQuestions.empty());
}

// The one question before unsaved work is lost, for the layers and the archives alike: Save goes
// on only when saving did, Discard goes on, Cancel stops.
TEST(SaveOrDiscard, GoesOnAsTheAnswerAndTheSaveSay) {
    const struct {
        TSaveChoice Answer;
        bool Saved;
        bool GoesOn;
        int Saves;
    } cases[] = {{TSaveChoice::Save, true, true, 1},
                 {TSaveChoice::Save, false, false, 1},
                 {TSaveChoice::Discard, true, true, 0},
                 {TSaveChoice::Cancel, true, false, 0}};
    for (const auto& c : cases) {
        ScriptedDialogs dialogs;
        dialogs.SaveChoiceAnswers.push_back(c.Answer);
        int saves = 0;
        EXPECT_EQ(qva::SaveOrDiscard(dialogs, "unsaved?", [&] {
            ++saves;
            return c.Saved;
        }), c.GoesOn);
        EXPECT_EQ(saves, c.Saves);
        EXPECT_EQ(dialogs.SaveQuestions, std::vector<std::string>{"unsaved?"});
    }
}

}  // namespace
}  // namespace qvatest
