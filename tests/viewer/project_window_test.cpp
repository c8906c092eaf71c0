#include <QFile>
#include <QKeySequence>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_error.h"
#include "cli/qvatool.h"
#include "layer_window_fixture.h"
#include "layers/project.h"
#include "support/sample_archive.h"
#include "support/temp_dir.h"
#include "viewer/file_names.h"

namespace {

using qvatest::SolidFrame;

constexpr std::uint32_t kGreen = 0xFF00FF00;

// What the layer and composite lists show, and the window state they come from.
struct LayerView {
    std::vector<qva::TRowTexts> Layers;
    std::vector<int> Selected;
    std::vector<qva::TRowTexts> Composites;
    std::vector<int> Bounds;  // left, top, width, height
    // Index in the window's list of layers, or -1 when there is no current layer.
    int CurrentLayer = -1;
    int LayerCounter = 0;

    // Compares every member, so one EXPECT_EQ covers texts, selection, bounds, current layer and
    // counter.
    bool operator==(const LayerView&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of LayerView. Without it a failure would show raw bytes.
void PrintTo(const LayerView& view, std::ostream* out) {
    auto rows = [out](const std::vector<qva::TRowTexts>& texts) {
        for (const qva::TRowTexts& row : texts) {
            *out << "\n   ";
            for (const std::string& text : row) *out << " [" << text << "]";
        }
    };
    *out << "layers:";
    rows(view.Layers);
    *out << "\n selected:";
    for (int row : view.Selected) *out << " " << row;
    *out << "\n composites:";
    rows(view.Composites);
    *out << "\n bounds:";
    for (int value : view.Bounds) *out << " " << value;
    *out << "\n current layer " << view.CurrentLayer << ", layer counter " << view.LayerCounter;
}

// Three layers over two archives, built by hand: "a" with the three red frames of walk.qva's
// image 0 and the placeholder of its empty slot 2; "b", tinted, with frames 0, 2 and 3 of
// parts/body.qva's image 0 and the five blue frames of walk.qva's image 1; "c", not selected,
// with body.qva's image 1.
class ProjectWindowTest : public qvatest::LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        // The folders must exist before archives, projects and exports are written into them.
        for (const char* folder : {"parts", "projects", "by-hand", "reopened", "tool"})
            std::filesystem::create_directories(Folder.Path() / folder);
        WalkPath = OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(3, {4, 4, 0, 0, qvatest::kRed}),
                                                 std::vector<SolidFrame>(5, {2, 2, 1, 1, qvatest::kBlue}),
                                                 {}});
        BodyPath = OpenSolidArchive("parts/body.qva", {std::vector<SolidFrame>(4, {6, 3, -2, -1, kGreen}),
                                                       std::vector<SolidFrame>(2, {1, 1, 5, 5, qvatest::kRed})});
        // From here the order matters: each add goes to the layers selected at that moment and
        // takes rows from the archive last clicked.
        MakeLayers({"a", "b", "c"});
        SelectLayers({0});
        Click(List(1), 0);
        // Three frames of image 0 and one placeholder for the empty slot make 4 entries in "a".
        AddImages({0, 2});
        SelectLayers({1});
        Click(List(1), 1);
        Click(List(2), 0);
        // Skipping row 1 leaves a gap, so the project has to keep frame 0 apart from the run 2 to
        // 3.
        SelectRows(List(3), {0, 2, 3});
        EXPECT_TRUE(Choose("miAddQVAFrame"));
        Click(List(1), 0);
        AddImages({1});
        // Only "b" is selected here, so it alone gets the tint. Its entries number 3 + 5 = 8.
        Tint(0x2080FF);
        SelectLayers({2});
        Click(List(1), 1);
        AddImages({1});
        // Leaves "c" out of the selection, so that the saved selection differs from the list of
        // all layers.
        SelectLayers({0, 1});
    }

    LayerView View() {
        LayerView view;
        for (int row = 0; row < List(4).RowCount(); ++row) view.Layers.push_back(RowTexts(List(4), row));
        view.Selected = List(4).SelectedRows();
        for (int row = 0; row < List(5).RowCount(); ++row) view.Composites.push_back(RowTexts(List(5), row));
        view.Bounds = {State().CompositeLeft, State().CompositeTop, State().CompositeWidth, State().CompositeHeight};
        for (std::size_t i = 0; i < State().Layers.size(); ++i)
            if (State().Layers[i].get() == State().CurrentLayer) view.CurrentLayer = static_cast<int>(i);
        view.LayerCounter = State().LayerCounter;
        return view;
    }

    // The stacked composite and both per-layer exports of the selected layers, into `folder`.
    void ExportAll(const std::string& folder) {
        // Assigning replaces answers left over from an earlier step, which would otherwise be used
        // first.
        Dialogs->SaveAnswers = {Folder.File(folder + "/stack")};
        ASSERT_TRUE(Choose("miSaveCImage"));
        // The per-layer exports ask for one name per selected layer, in list order. Both formats
        // use the same names and differ by extension.
        Dialogs->SaveAnswers = {Folder.File(folder + "/a"), Folder.File(folder + "/b")};
        ASSERT_TRUE(Choose("miSaveCImageAsTGA"));
        Dialogs->SaveAnswers = {Folder.File(folder + "/a"), Folder.File(folder + "/b")};
        ASSERT_TRUE(Choose("miSaveCImageAsBMP"));
    }

    void SaveProject(const std::string& chosen) {
        Dialogs->SaveAnswers = {chosen};
        ASSERT_TRUE(Choose("miSaveProject"));
    }

    // Closes the window and starts the program again.
    void Restart() {
        EXPECT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors.front();
        Form.reset();
        WindowTest::SetUp();
    }

    void OpenProject(const std::string& path) {
        Dialogs->OpenAnswers.push_back({path});
        ASSERT_TRUE(Choose("miOpenProject"));
    }

    std::map<std::string, qvatest::Bytes> FilesIn(const std::string& folder) const {
        std::map<std::string, qvatest::Bytes> files;
        // Keyed by name with the whole contents as value, so comparing two maps checks names and
        // bytes together.
        for (const std::string& name : qvatest::TempDir::NamesIn(Folder.Path() / folder))
            files[name] = qvatest::ReadFileBytes(Folder.File(folder + "/" + name));
        return files;
    }

    std::string WalkPath;
    std::string BodyPath;
};

TEST_F(ProjectWindowTest, ReopenedInAFreshWindowGivesTheSameListsAndFiles) {
    SelectLayers({1});  // one layer selected: the rows show each entry's frame, file, image, frame
    const LayerView layerB = View();
    SelectLayers({0, 1});
    const LayerView byHand = View();
    // There are as many rows as the longest selected layer has entries: 4 in "a", 8 in "b".
    ASSERT_EQ(byHand.Composites.size(), 8u);
    ExportAll("by-hand");
    SaveProject(Folder.File("projects/scene"));
    // The name was given without an extension; saving added it.
    const std::string project = Folder.File("projects/scene.qvaproj");
    ASSERT_TRUE(std::filesystem::exists(project));
    // Archive paths are stored relative to the project's own folder, which is why both begin by
    // leaving "projects".
    EXPECT_EQ(qva::ReadProjectFile(project).Archives, (std::vector<std::string>{"../walk.qva", "../parts/body.qva"}));

    Restart();
    OpenProject(project);
    EXPECT_EQ(Dialogs->Notices.size(), 2u) << "only the start-up notice";
    EXPECT_EQ(List(1).RowCount(), 2);
    EXPECT_EQ(RowTexts(List(1), 0)[1], "walk.qva");
    EXPECT_EQ(View(), byHand);
    EXPECT_EQ(Form->StatusText(), "就绪");
    ExportAll("reopened");
    SelectLayers({1});
    EXPECT_EQ(View(), layerB);
    const auto files = FilesIn("by-hand");
    // 8 stacked pictures, then 4 for "a" and 8 for "b" in each of two formats: 8 + 24 = 32 files.
    EXPECT_EQ(files.size(), 8u + 2 * (4 + 8));
    EXPECT_EQ(FilesIn("reopened"), files);

    // qvatool makes the same files from the project: its layer k is the k-th selected one.
    const std::string stack = Folder.File("tool/stack");
    const std::string layer = Folder.File("tool/layer");
    for (const std::vector<std::string_view>& args :
         {std::vector<std::string_view>{"compose", "--project", project, stack},
          std::vector<std::string_view>{"compose", "--project", project, "--per-layer", "-f", "tga", layer},
          std::vector<std::string_view>{"compose", "--project", project, "--per-layer", layer}}) {
        std::ostringstream out;
        std::ostringstream err;
        ASSERT_EQ(qva::cli::RunQvatool(args, out, err, false), qva::cli::kExitDone) << err.str();
    }
    std::map<std::string, qvatest::Bytes> byTool;
    for (const auto& [name, bytes] : FilesIn("tool")) {
        // The tool numbers the layers where the window uses the chosen names. The 8 characters of
        // "layer_0_" become "a_", and stack files keep their names.
        std::string windowName = name;
        if (name.starts_with("layer_0_")) windowName.replace(0, 8, "a_");
        if (name.starts_with("layer_1_")) windowName.replace(0, 8, "b_");
        byTool[windowName] = bytes;
    }
    // Compared as a plain truth value, so a mismatch prints this message and not the bytes of
    // every file.
    EXPECT_TRUE(byTool == files) << "qvatool's files differ from the window's";

    // Saving again proposes the file it came from.
    Dialogs->SaveAnswers.clear();
    Choose("miSaveProject");
    EXPECT_EQ(Dialogs->SaveRequests.back().FileName, project);
}

TEST_F(ProjectWindowTest, OpeningUsesTheArchivesOpenAlreadyAndReplacesTheLayers) {
    SaveProject(Folder.File("projects/scene.qvaproj"));
    const LayerView saved = View();
    MakeLayers({"other"});
    OpenProject(Folder.File("projects/scene.qvaproj"));
    EXPECT_EQ(State().Archives.size(), 2u);
    LayerView expected = saved;
    // Opening a project does not reset the counter, so the current value is taken over here and
    // checked on its own below.
    expected.LayerCounter = State().LayerCounter;
    EXPECT_EQ(View(), expected);
    // One for "other", then one for each of the three layers the project brings in.
    EXPECT_EQ(State().LayerCounter, saved.LayerCounter + 1 + 3);
}

TEST_F(ProjectWindowTest, WhatTheArchivesNoLongerHoldIsNamedInOneMessage) {
    SaveProject(Folder.File("projects/scene"));
    const LayerView saved = View();
    Restart();
    // Done after the restart, when the window that had these archives open is gone.
    std::filesystem::remove(WalkPath);
    // The new archive has one image with 2 frames, so frames 2 and 3 of image 0 and the whole of
    // image 1 are missing.
    WriteSolidArchive("parts/body.qva", {std::vector<SolidFrame>(2, {6, 3, -2, -1, kGreen})});

    OpenProject(Folder.File("projects/scene.qvaproj"));
    // Each notice is recorded as a title and a text: two strings from start-up and two from this
    // message.
    ASSERT_EQ(Dialogs->Notices.size(), 4u);
    EXPECT_EQ(Dialogs->Notices[2], "打开项目");
    // One line per loss: a missing archive is named once, not for each entry that used it. Frames
    // 2 to 3 are a single entry in the project, so they share a line.
    EXPECT_EQ(Dialogs->Notices[3],
              "项目中的以下内容已找不到，相应的帧已与QVA文件分离：\n"
              "/archives/0 \"../walk.qva\": Cannot open file \"" + WalkPath + "\". No such file or directory\n"
              "/layers/1/entries/1: image 0 of \"../parts/body.qva\" has no frames 2 to 3 (it has 2 frames)\n"
              "/layers/2/entries/0: \"../parts/body.qva\" has no image 1 (it has 1 image)\n");
    // Detached entries stay in their layers, so the layer list reads as it did when saved.
    EXPECT_EQ(View().Layers, saved.Layers);
    EXPECT_EQ(View().Selected, saved.Selected);
    std::vector<bool> attached;
    for (const auto& layer : State().Layers)
        for (const qva::TMyFrame& entry : layer->Frames) attached.push_back(entry.Archive != nullptr);
    // In "b" just body.qva's frame 0 is still found; its frames 2 and 3 and the five from walk.qva
    // are detached.
    EXPECT_EQ(attached, (std::vector<bool>{false, false, false, false,                       // a: walk.qva
                                           true, false, false, false, false, false, false, false,  // b
                                           false, false}));                                  // c
    ASSERT_EQ(List(5).RowCount(), 8);
    // The detached 4 x 4 frame of "a" no longer counts: the row measures body.qva's 6 x 3 frame,
    // with its centre (-2, -1) giving 2 and 1.
    EXPECT_EQ(RowTexts(List(5), 0), (qva::TRowTexts{"0", "6", "3", "2", "1"}));
}

TEST_F(ProjectWindowTest, AMissingArchiveIsNamedInTheStatusBarAndSavedAgainAsItWasStored) {
    const std::string path = Folder.File("projects/scene.qvaproj");
    SaveProject(path);
    const qva::TProject saved = qva::ReadProjectFile(path);
    Restart();
    std::filesystem::rename(WalkPath, Folder.File("walk.moved"));

    OpenProject(path);
    EXPECT_EQ(Form->StatusText(), "找不到项目的QVA文件：" + WalkPath);
    SaveProject(path);
    EXPECT_EQ(qva::ReadProjectFile(path), saved);
    // Once the archive is back, the project opens whole again.
    std::filesystem::rename(Folder.File("walk.moved"), WalkPath);
    Restart();
    OpenProject(path);
    EXPECT_EQ(Form->StatusText(), "就绪");
    EXPECT_EQ(State().Archives.size(), 2u);
}

TEST_F(ProjectWindowTest, AFileThatIsNoProjectIsAnErrorAndChangesNothing) {
    const LayerView before = View();
    const std::string path = Folder.File("projects/broken.qvaproj");
    // Valid JSON with the right format and version, and a number where the layer's name belongs:
    // the fault appears only while the layers are read.
    qvatest::WriteFileText(path, R"({"format": "qvaproj", "version": 1, "archives": [], "layers": [{"name": 3}]})");
    OpenProject(path);
    ASSERT_EQ(Dialogs->Errors.size(), 1u);
    EXPECT_EQ(Dialogs->Errors[0],
              "\"" + path + "\" is not a valid project file: /layers/0/name: expected a string, found an integer");
    Dialogs->Errors.clear();
    // The layers built by hand must survive, so nothing may be replaced before the whole project
    // has been read.
    EXPECT_EQ(View(), before);
    EXPECT_EQ(State().Archives.size(), 2u);
}

// The layers' marks are set in one change: the composite list is rebuilt once, not once per
// layer (each rebuild goes over every selected layer, so opening many took minutes).
TEST_F(ProjectWindowTest, ManyLayersAreSelectedInOneChangeAndRebuiltOnce) {
    constexpr int kLayers = 10000;
    qva::TProject project;
    project.Archives = {"../walk.qva"};
    for (int i = 0; i < kLayers; ++i) {
        project.Layers.push_back({"l" + std::to_string(i), 0xFFFFFF, i % 3 != 1, {{0, 0, 0, 2}}});
    }
    const std::string path = Folder.File("projects/many.qvaproj");
    qva::WriteProjectFile(path, project);
    const std::uint64_t before = State().CompositeRebuilds;
    OpenProject(path);
    EXPECT_EQ(State().CompositeRebuilds, before + 1);
    EXPECT_EQ(List(4).RowCount(), kLayers);
    const std::vector<int> selected = List(4).SelectedRows();
    ASSERT_EQ(selected.size(), std::size_t{kLayers - kLayers / 3});
    EXPECT_EQ(selected[1], 2);
    EXPECT_EQ(List(5).RowCount(), 3);
}

TEST_F(ProjectWindowTest, CommandsFollowASeparatorWithShortcuts) {
    const QList<QAction*> items = Control<QMenu>("PopupMenu4").actions();
    // The checks below count from the end, and fewer than three items would index before the
    // start.
    ASSERT_GE(items.size(), 3);
    EXPECT_TRUE(items[items.size() - 3]->isSeparator());
    EXPECT_EQ(items[items.size() - 2], &Item("miOpenProject"));
    EXPECT_EQ(items.back(), &Item("miSaveProject"));
    EXPECT_EQ(Item("miOpenProject").text().toStdString(), "打开项目...");
    EXPECT_EQ(Item("miSaveProject").text().toStdString(), "保存项目...");
    EXPECT_EQ(Item("miOpenProject").shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    EXPECT_EQ(Item("miSaveProject").shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

    // Shortcuts go to the active window.
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    Dialogs->SaveAnswers = {Folder.File("projects/by key")};
    // The key goes to the image list and the next one to the layer list, so the shortcuts are
    // shown to work outside the menu that holds them.
    QTest::keyClick(&List(2), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "QVA项目(*.qvaproj)|*.qvaproj|所有文件(*.*)|*.*");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("projects/by key.qvaproj")));
    // No file is queued for this dialog, so it is cancelled; just the filter it was opened with is
    // checked.
    QTest::keyClick(&List(4), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(Dialogs->OpenFilters.size(), 3u);  // two archives opened, then the project
    EXPECT_EQ(Dialogs->OpenFilters.back(), "QVA项目(*.qvaproj)|*.qvaproj|所有文件(*.*)|*.*");
}

}  // namespace

// An archive and a layer whose names are not UTF-8 keep their bytes through the window: the
// lists and the status bar show them escaped, the project saves and reopens with every entry
// attached, and a name edited without a change keeps its bytes.
class NonUtf8NameWindowTest : public qvatest::LayerWindowTest {
protected:
    void Restart() {
        EXPECT_TRUE(Dialogs->Errors.empty()) << Dialogs->Errors.front();
        Form.reset();
        WindowTest::SetUp();
    }
};

TEST_F(NonUtf8NameWindowTest, OpensSavesAndReopensAProjectOverIt) {
    const std::string archive = Folder.File(qvatest::kNonUtf8ArchiveName);
    const std::string escaped = Folder.File(qvatest::kNonUtf8ArchiveEscaped);
    const std::string notShown = "以下名称不是 UTF-8 文本，无法准确显示，以转义形式显示：";
    qvatest::SixteenFrameArchive().WriteFile(archive);
    Open({archive});
    EXPECT_EQ(Form->StatusText(), notShown + escaped);
    EXPECT_EQ(RowTexts(List(1), 0)[1], qvatest::kNonUtf8ArchiveEscaped);
    MakeLayers({"\xe8 layer"});
    SelectLayers({0});
    Click(List(1), 0);
    AddImages({0});
    ASSERT_EQ(State().Layers.at(0)->Frames.size(), 16u);
    Dialogs->SaveAnswers = {Folder.File("scene")};
    ASSERT_TRUE(Choose("miSaveProject"));

    Restart();
    Dialogs->OpenAnswers.push_back({Folder.File("scene.qvaproj")});
    ASSERT_TRUE(Choose("miOpenProject"));
    EXPECT_EQ(Form->StatusText(), notShown + qvatest::kNonUtf8ArchiveEscaped + "，\\xe8 layer");
    ASSERT_EQ(State().Archives.size(), 1u);
    EXPECT_EQ(State().Archives[0]->FileName(), archive);
    ASSERT_EQ(State().Layers.size(), 1u);
    int attached = 0;
    for (const qva::TMyFrame& entry : State().Layers[0]->Frames) attached += entry.Archive == State().Archives[0].get();
    EXPECT_EQ(attached, 16);
    EXPECT_EQ(RowTexts(List(4), 0)[0], "\\xe8 layer");

    Rename(0, QStringLiteral("\\xe8 layer"));
    EXPECT_EQ(LayerNames(), std::vector<std::string>{"\xe8 layer"});
    EXPECT_FALSE(State().LayersUnsaved);
}

TEST(FileNames, ArgumentsAndDroppedFilesKeepTheirBytes) {
    const char* const argv[] = {"qvaview", "--max-pixels", "\xff.qva", "\xff.qva", "b\xfe.qva", "c.qva"};
    QStringList positional;
    for (const char* argument : {"\xff.qva", "b\xfe.qva", "c.qva"}) positional << QFile::decodeName(argument);
    EXPECT_EQ(qva::ArgumentBytes(positional, 6, argv), (std::vector<std::string>{"\xff.qva", "b\xfe.qva", "c.qva"}));
    // A save dialog's proposed folder and name come back as their bytes where they were kept.
    const QString shownFolder = QFile::decodeName("/data/\xfe");
    EXPECT_EQ(qva::ChosenFileBytes(shownFolder + QFile::decodeName("/\xff.qva"), "/data/\xfe/", "\xff.qva"), "/data/\xfe/\xff.qva");
    EXPECT_EQ(qva::ChosenFileBytes(shownFolder + QStringLiteral("/new.qva"), "/data/\xfe", "\xff.qva"), "/data/\xfe/new.qva");
    EXPECT_EQ(qva::ChosenFileBytes(QFile::decodeName("/other/\xff.qva"), "/data/\xfe", "\xff.qva"), "/other/\xff.qva");
    EXPECT_EQ(qva::ChosenFileBytes(QFile::decodeName("/data/\xfe/p.qvaproj"), "", "/data/\xfe/p.qvaproj"), "/data/\xfe/p.qvaproj");
    EXPECT_EQ(qva::ChosenFileBytes(QStringLiteral("/a.qva"), "", ""), "/a.qva");
    EXPECT_EQ(qva::LocalFileBytes(QUrl::fromEncoded("file:///tmp/%FF%FE%20a.qva")), "/tmp/\xff\xfe a.qva");
    EXPECT_EQ(qva::LocalFileBytes(QUrl::fromLocalFile(QStringLiteral("/tmp/a #%.qva"))), "/tmp/a #%.qva");
}
