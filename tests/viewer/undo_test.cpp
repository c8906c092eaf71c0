// Undo and redo of the layer changes: Ctrl+Z and Ctrl+Shift+Z on the window, the 编辑 menu's
// texts, the unsaved mark that follows them, and steps that outlive the archive they name.
#include <QApplication>
#include <QMenuBar>

#include <filesystem>
#include <functional>
#include <sstream>

#include "layer_window_fixture.h"
#include "layers/project.h"
#include "support/scoped_budgets.h"

namespace qvatest {
namespace {

class UndoTest : public LayerWindowTest {
public:
    // What the table of changes does, as the user does it.
    using LayerWindowTest::AddImages;
    using LayerWindowTest::AddLayer;
    using LayerWindowTest::Choose;
    using LayerWindowTest::Click;
    using LayerWindowTest::Dialogs;
    using LayerWindowTest::Folder;
    using LayerWindowTest::List;
    using LayerWindowTest::Rename;
    using LayerWindowTest::SelectLayers;
    using LayerWindowTest::SelectRows;
    using LayerWindowTest::Tint;

    // Drags the layer row `from` onto row `to`, a row at a time.
    void DragLayer(int from, int to) {
        qva::TVirtualList& list = List(4);
        QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(from).center());
        for (int row = from; row != to;) {
            row += to > from ? 1 : -1;
            QTest::mouseMove(list.viewport(), list.CaptionRect(row).center());
        }
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(to).center());
    }

protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        Walk = OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(3, {4, 4, 0, 0, kRed}),
                                             std::vector<SolidFrame>(5, {2, 2, 1, 1, kBlue}),
                                             std::vector<SolidFrame>(2, {1, 1, 0, 0, kRed})});
        MakeLayers({"a", "b", "c"});
        SelectLayers({0});
        AddImages({0});
        SelectLayers({1});
        AddImages({1});
        Project = Folder.File("scene.qvaproj");
    }

    // A key pressed in the window. The offscreen platform leaves a closed popup menu the active
    // window until another opens; the user's click back into the window is its activation.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        if (QApplication::activeWindow() != Form.get()) QApplication::setActiveWindow(Form.get());
        ASSERT_EQ(QApplication::activeWindow(), Form.get());
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : Form.get(), key, modifiers);
    }
    void Undo() { Press(Qt::Key_Z, Qt::ControlModifier); }
    void Redo() { Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    std::string UndoText() const { return Item("miUndo").text().toStdString(); }
    std::string RedoText() const { return Item("miRedo").text().toStdString(); }

    // The layers as text: each layer's name, tint and entries, an entry by its archive's file
    // (or the file it keeps, in brackets), image and frame.
    std::vector<std::string> Layers() const {
        std::vector<std::string> layers;
        for (const auto& layer : State().Layers) {
            std::ostringstream text;
            text << layer->Name << " #" << std::hex << layer->Tint << std::dec << ":";
            for (const qva::TMyFrame& entry : layer->Frames) {
                text << " ";
                if (entry.Archive != nullptr) {
                    text << qva::FileNamePart(entry.Archive->FileName());
                } else if (entry.Missing != nullptr) {
                    text << "[" << qva::FileNamePart(entry.Missing->Path) << "]";
                }
                text << "/" << entry.ImageIndex << "/" << entry.FrameIndex;
            }
            layers.push_back(text.str());
        }
        return layers;
    }

    void SaveProject() {
        Dialogs->SaveAnswers.push_back(Project);
        ASSERT_TRUE(Choose("miSaveProject"));
    }

    std::string Walk;
    std::string Project;
};

struct ChangeCase {
    const char* Name;
    const char* Step;  // what the menu items name
    std::function<void(UndoTest&)> Change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.Name; }

class UndoEveryChangeTest : public UndoTest, public ::testing::WithParamInterface<ChangeCase> {};

// Each kind of change, undone with Ctrl+Z and redone with Ctrl+Shift+Z, twice over: the layers
// are those before, then those after, and the menu items name the step.
TEST_P(UndoEveryChangeTest, UndoGivesTheLayersBeforeAndRedoThoseAfter) {
    const std::vector<std::string> before = Layers();
    GetParam().Change(*this);
    const std::vector<std::string> after = Layers();
    ASSERT_NE(after, before);
    const std::string step = GetParam().Step;
    EXPECT_EQ(UndoText(), "撤销 " + step);
    for (int round = 0; round < 2; ++round) {
        Undo();
        EXPECT_EQ(Layers(), before) << round;
        EXPECT_EQ(RedoText(), "重做 " + step);
        EXPECT_EQ(List(4).RowCount(), static_cast<int>(State().Layers.size()));
        Redo();
        EXPECT_EQ(Layers(), after) << round;
        EXPECT_EQ(UndoText(), "撤销 " + step);
    }
    EXPECT_TRUE(Dialogs->Errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, UndoEveryChangeTest,
    ::testing::Values(
        ChangeCase{"AddLayer", "添加图层", [](UndoTest& user) { user.AddLayer("d"); }},
        ChangeCase{"DeleteLayers", "删除图层",
                   [](UndoTest& user) {
                       user.SelectLayers({0, 2});
                       ASSERT_TRUE(user.Choose("miDeleteCImage"));
                   }},
        ChangeCase{"DeleteAllLayers", "全部删除图层",
                   [](UndoTest& user) {
                       user.Dialogs->SaveChoiceAnswers.push_back(qva::TSaveChoice::Discard);
                       ASSERT_TRUE(user.Choose("miDeleteAllCImage"));
                   }},
        ChangeCase{"MoveLayers", "移动图层",
                   [](UndoTest& user) {
                       user.SelectLayers({0});
                       user.DragLayer(0, 2);
                   }},
        ChangeCase{"Rename", "重命名图层", [](UndoTest& user) { user.Rename(1, "body"); }},
        ChangeCase{"Tint", "染色图层",
                   [](UndoTest& user) {
                       user.SelectLayers({0, 1});
                       user.Tint(0xFF0000);
                   }},
        ChangeCase{"AddImages", "添加图象到图层",
                   [](UndoTest& user) {
                       user.SelectLayers({0});
                       user.AddImages({1, 2});
                   }},
        ChangeCase{"AddFrames", "添加帧到图层",
                   [](UndoTest& user) {
                       user.SelectLayers({2});
                       user.Click(user.List(2), 1);
                       user.SelectRows(user.List(3), {1, 3});
                       ASSERT_TRUE(user.Choose("miAddQVAFrame"));
                   }},
        ChangeCase{"AddRange", "添加范围到图层",
                   [](UndoTest& user) {
                       user.SelectLayers({1});
                       user.Dialogs->InputAnswers.push_back("0 - 2");
                       ASSERT_TRUE(user.Choose("miDeleteImage"));
                   }},
        ChangeCase{"DeleteEntries", "删除帧",
                   [](UndoTest& user) {
                       user.SelectLayers({1});
                       user.SelectRows(user.List(5), {0, 2, 4});
                       ASSERT_TRUE(user.Choose("miDeleteFrame"));
                   }},
        ChangeCase{"DeleteAllEntries", "全部删除帧",
                   [](UndoTest& user) {
                       user.SelectLayers({0});
                       ASSERT_TRUE(user.Choose("miDeleteAllFrame"));
                   }},
        ChangeCase{"OpenProject", "打开项目",
                   [](UndoTest& user) {
                       const std::string other = user.Folder.File("other.qvaproj");
                       qva::WriteProjectFile(other, qva::TProject{{"walk.qva"}, {{"x", 0xFF00FF, true, {{0, 2, 0, 1}}}}});
                       user.Dialogs->SaveChoiceAnswers.push_back(qva::TSaveChoice::Discard);
                       user.Dialogs->OpenAnswers.push_back({other});
                       ASSERT_TRUE(user.Choose("miOpenProject"));
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) { return std::string(param.param.Name); });

TEST_F(UndoTest, TheEditMenuNamesTheStepsAndNothingWhenThereIsNone) {
    QMenuBar& bar = Control<QMenuBar>("MenuBar1");
    ASSERT_EQ(bar.actions().size(), 1);
    EXPECT_EQ(bar.actions().front()->text().toStdString(), "编辑");
    EXPECT_EQ(Item("miUndo").shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Item("miRedo").shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    // Back to the start: the first step after it emptied the start-up layer set.
    for (int i = 0; i < 20 && Item("miUndo").isEnabled(); ++i) Undo();
    EXPECT_EQ(UndoText(), "撤销");
    EXPECT_FALSE(Item("miUndo").isEnabled());
    EXPECT_EQ(RedoText(), "重做 全部删除图层");
    EXPECT_EQ(Layers(), std::vector<std::string>{"图层1 #ffffff:"});
    EXPECT_FALSE(State().LayersUnsaved) << "back at the start-up layer";
    Undo();  // nothing left: nothing happens
    EXPECT_EQ(Layers(), std::vector<std::string>{"图层1 #ffffff:"});

    // A new change drops what could be redone.
    AddLayer("new");
    EXPECT_FALSE(Item("miRedo").isEnabled());
    EXPECT_EQ(RedoText(), "重做");
}

// A drag of several rows is one step, whatever the moves it took; one dragged back to where it
// started leaves none.
TEST_F(UndoTest, ADragIsOneStep) {
    MakeLayers({"a", "b", "c", "d"});
    SelectLayers({0});
    const std::vector<std::string> before = LayerNames();
    DragLayer(0, 3);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "c", "d", "a"}));
    DragLayer(3, 1);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "a", "c", "d"}));
    Undo();
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "c", "d", "a"}));
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{3});
    Undo();
    EXPECT_EQ(LayerNames(), before);

    Redo();
    Redo();
    qva::TVirtualList& list = List(4);
    SelectLayers({1});
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(1).center());
    QTest::mouseMove(list.viewport(), list.CaptionRect(2).center());
    QTest::mouseMove(list.viewport(), list.CaptionRect(1).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(1).center());
    Undo();
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "c", "d", "a"})) << "the drag back left no step";
}

// The unsaved mark follows the history: undoing back to the layers saved or opened clears it.
TEST_F(UndoTest, UndoingBackToTheSavedLayersLeavesNothingUnsaved) {
    SaveProject();
    EXPECT_FALSE(State().LayersUnsaved);
    Rename(0, "renamed");
    AddLayer("d");
    EXPECT_TRUE(State().LayersUnsaved);
    Undo();
    EXPECT_TRUE(State().LayersUnsaved);
    Undo();
    EXPECT_FALSE(State().LayersUnsaved);
    ASSERT_TRUE(Form->close());
    EXPECT_TRUE(Dialogs->SaveQuestions.empty());
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Undo();  // before the save
    EXPECT_TRUE(State().LayersUnsaved);
    Redo();
    Redo();
    EXPECT_TRUE(State().LayersUnsaved);

    // A project just opened is saved; undoing the open gives back the layers before it, unsaved,
    // with the project file they had.
    const std::string other = Folder.File("other.qvaproj");
    qva::WriteProjectFile(other, qva::TProject{{}, {{"x", 0xFFFFFF, true, {}}}});
    Dialogs->SaveChoiceAnswers.push_back(qva::TSaveChoice::Discard);
    Dialogs->OpenAnswers.push_back({other});
    ASSERT_TRUE(Choose("miOpenProject"));
    EXPECT_FALSE(State().LayersUnsaved);
    EXPECT_EQ(State().ProjectFileName, other);
    Undo();
    EXPECT_TRUE(State().LayersUnsaved);
    EXPECT_EQ(State().ProjectFileName, Project);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"renamed", "b", "c"}));
}

// Fault: 全部删除 left the empty set marked unsaved, and closing asked to save nothing.
TEST_F(UndoTest, DeletingAllLayersLeavesNothingToSave) {
    Dialogs->SaveChoiceAnswers.push_back(qva::TSaveChoice::Discard);
    ASSERT_TRUE(Choose("miDeleteAllCImage"));
    EXPECT_TRUE(State().Layers.empty());
    EXPECT_FALSE(State().LayersUnsaved);
    Undo();
    EXPECT_TRUE(State().LayersUnsaved) << "the layers are back, and still unsaved";
    Redo();
    ASSERT_TRUE(Form->close());
    EXPECT_EQ(Dialogs->SaveQuestions.size(), 1u) << "asked only before deleting";
}

// Steps that hold entries of an archive that is then closed keep them as the layers keep theirs:
// without the archive, with the file they came from, which a project saved afterwards names.
TEST_F(UndoTest, StepsOutliveAClosedArchiveAndItsEntriesSaveWithTheirFile) {
    SelectLayers({0});
    ASSERT_TRUE(Choose("miDeleteCImage"));  // a's three entries are held by the step
    Choose("miCloseAllQVA");
    Undo();
    ASSERT_EQ(Layers(), (std::vector<std::string>{"a #ffffff: [walk.qva]/0/0 [walk.qva]/0/1 [walk.qva]/0/2",
                                                  "b #ffffff: [walk.qva]/1/0 [walk.qva]/1/1 [walk.qva]/1/2 "
                                                  "[walk.qva]/1/3 [walk.qva]/1/4",
                                                  "c #ffffff:"}));
    Redo();
    Undo();
    SelectLayers({0, 1});
    Click(List(5), 1);  // draws nothing, touches nothing
    SaveProject();
    const qva::TProject saved = qva::ReadProjectFile(Project);
    EXPECT_EQ(saved.Archives, std::vector<std::string>{"walk.qva"});
    ASSERT_EQ(saved.Layers.size(), 3u);
    ASSERT_EQ(saved.Layers[0].Runs.size(), 1u);
    EXPECT_EQ(saved.Layers[0].Runs[0].Archive, std::optional<std::size_t>{0});
    EXPECT_EQ(saved.Layers[1].Runs[0].Archive, std::optional<std::size_t>{0});

    // Opened again, the entries find their archive.
    Dialogs->OpenAnswers.push_back({Project});
    ASSERT_TRUE(Choose("miOpenProject"));
    ASSERT_EQ(State().Archives.size(), 1u);
    EXPECT_EQ(State().Layers[1]->Frames[4].Archive, State().Archives[0].get());
}

// An export reads the layers while it runs: the keys undo and redo nothing meanwhile.
TEST_F(UndoTest, NothingIsUndoneWhileAnExportRuns) {
    SelectLayers({0});
    const std::vector<std::string> before = Layers();
    Dialogs->SaveAnswers.push_back(Folder.File("a.bmp"));
    Dialogs->Probe = [&] {
        Undo();
        return std::string(State().ExportRunning ? "running" : "idle");
    };
    ASSERT_TRUE(Choose("miSaveCImageAsBMP"));
    EXPECT_EQ(Dialogs->ProgressTexts, (std::vector<std::string>{"running", "running", "running"}));
    EXPECT_EQ(Layers(), before);
    EXPECT_EQ(UndoText(), "撤销 添加图象到图层");
    Undo();
    EXPECT_NE(Layers(), before);
}

// What the history holds is counted against half the memory budget: a step that would pass it
// forgets the steps before it, and one that passes it alone is not kept.
TEST_F(UndoTest, TheHistoryKeepsWithinHalfTheMemoryBudget) {
    const std::int64_t entryBytes = sizeof(qva::TMyFrame);
    const ScopedBudgets budgets(qva::MaxPicturePixels(), 256 * entryBytes);  // the history: 128 entries
    OpenSolidArchive("big.qva", {std::vector<SolidFrame>(70, {1, 1, 0, 0, kRed}),
                                 std::vector<SolidFrame>(128, {1, 1, 0, 0, kRed})});
    Click(List(1), 1);
    MakeLayers({"x", "y"});
    SelectLayers({0});
    AddImages({0});
    Choose("miDeleteCImage");  // holds x's 70 entries, beside the 70 that adding them holds
    EXPECT_EQ(LayerNames(), std::vector<std::string>{"y"});
    Undo();
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(State().Layers[0]->Count(), 70);
    EXPECT_FALSE(Item("miUndo").isEnabled()) << "the steps before the delete are forgotten";
    EXPECT_TRUE(State().LayersUnsaved);

    Rename(1, "z");
    EXPECT_TRUE(Item("miUndo").isEnabled());
    SelectLayers({1});
    AddImages({1});  // 128 entries: more than the history holds
    EXPECT_EQ(State().Layers[1]->Count(), 128);
    EXPECT_FALSE(Item("miUndo").isEnabled());
    EXPECT_TRUE(State().LayersUnsaved);
    EXPECT_TRUE(Dialogs->Errors.empty());
}

}  // namespace
}  // namespace qvatest
