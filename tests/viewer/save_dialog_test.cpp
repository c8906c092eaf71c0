// Every kind of save through Qt's own file dialog, driven by keys as a user drives it: the filter
// chosen in its list, or the extension typed, decides the files written.
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

#include "layer_window_fixture.h"
#include "viewer/qt_dialogs.h"

namespace qvatest {
namespace {

namespace fs = std::filesystem;

// The save dialogs are Qt's; the other dialogs answer from the test's queues.
class RealSaveDialogs : public ScriptedDialogs {
public:
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& fileName,
                                        const std::string& initialDir, int& filterIndex) override {
        SaveRequests.push_back({filter, fileName, initialDir, filterIndex});
        qva::TQtDialogs real(QApplication::activeWindow());
        return real.SaveFile(filter, fileName, initialDir, filterIndex);
    }
};

// Once the save dialog is up: Down pressed `filterSteps` times in its list of filters, the name
// typed over the proposed one, Enter. Enter again while the dialog stays up (a completion popup
// took the first); after five seconds the dialog is cancelled, so that a fault fails the test
// rather than hangs it.
void AnswerSaveDialog(int filterSteps, const QString& name) {
    auto* poll = new QTimer(QApplication::instance());  // the application frees it if the test ends first
    auto answered = std::make_shared<QPointer<QFileDialog>>();
    auto ticks = std::make_shared<int>(-1);  // since the name was typed
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (*ticks >= 0 && (dialog == nullptr || dialog != *answered)) {
            poll->stop();
            poll->deleteLater();
            return;
        }
        if (dialog == nullptr || !dialog->isVisible()) return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Keys are typed as the user types them, into the dialog once it is active: the dialog
        // reads a name typed without the focus differently.
        if (!dialog->isActiveWindow() || !edit->hasFocus()) {
            dialog->activateWindow();
            edit->setFocus();
            return;
        }
        if (*ticks < 0) {
            *answered = dialog;
            auto* filters = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; i < filterSteps; ++i) QTest::keyClick(filters, Qt::Key_Down);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, name);
        } else if (*ticks > 500) {
            ADD_FAILURE() << "the save dialog did not take " << name.toStdString();
            dialog->reject();
            return;
        }
        ++*ticks;
        QTest::keyClick(edit, Qt::Key_Return);
    });
    poll->start(10);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct SaveCase {
    const char* Name;
    bool FirstImage;  // the command saves image 0 (or its frame 0), else layer body with image 1
    const char* Item;
    int FilterSteps;
    const char* Typed;  // in the output folder
    std::vector<std::string> Written;
};

void PrintTo(const SaveCase& save, std::ostream* out) { *out << save.Name; }

class SaveDialogTest : public LayerWindowTest, public ::testing::WithParamInterface<SaveCase> {
protected:
    void SetUp() override {
        auto dialogs = std::make_unique<RealSaveDialogs>();
        Dialogs = dialogs.get();
        Form = std::make_unique<qva::TFormMain>(std::move(dialogs));
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        fs::create_directory(Folder.Path() / "out");
        OpenSolidArchive("a.qva", {std::vector<SolidFrame>(2, {4, 4, 0, 0, kRed}),
                                   std::vector<SolidFrame>(3, {2, 2, 1, 1, kBlue})});
        MakeLayers({"body"});
        SelectLayers({0});
        AddImages({1});
    }
};

TEST_P(SaveDialogTest, WritesTheFilesChosen) {
    const SaveCase& save = GetParam();
    if (save.FirstImage) Click(List(2), 0);
    AnswerSaveDialog(save.FilterSteps, QString::fromStdString(Folder.File("out/") + save.Typed));
    ASSERT_TRUE(Choose(save.Item));
    EXPECT_EQ(FilesIn(Folder.Path() / "out"), save.Written);
}

constexpr bool kImage0 = true;
constexpr bool kNothing = false;

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfSave, SaveDialogTest,
    ::testing::Values(
        SaveCase{"ImageFramesAsPngChosenInBmpDialog", kImage0, "miSaveQVAImage", 1, "shot", {"shot_0_0.png", "shot_0_1.png"}},
        SaveCase{"ImageFramesAsBmp", kImage0, "miSaveQVAImage", 0, "shot", {"shot_0_0.bmp", "shot_0_1.bmp"}},
        SaveCase{"TypedPngWinsInTgaDialog", kImage0, "miSaveQVAImageAsTGA", 0, "walk.png",
                 {"walk.png_0_0.png", "walk.png_0_1.png"}},
        SaveCase{"FramesAsPngChosenInTgaDialog", kImage0, "miSaveQVAFrameAsTGA", 1, "f", {"f_0_0.png"}},
        SaveCase{"LayerCompositeAsPng", kNothing, "miSaveCImageAsBMP", 1, "layer",
                 {"layer_0.png", "layer_1.png", "layer_2.png"}},
        SaveCase{"StackedComposite", kNothing, "miSaveCImage", 0, "stack", {"stack_0.bmp", "stack_1.bmp", "stack_2.bmp"}},
        SaveCase{"ImageAnimationAsGifChosen", kImage0, "miSaveQVAImageAsAnimation", 1, "ring", {"ring_0.gif"}},
        SaveCase{"CompositeAnimationTypedGifInWebpList", kNothing, "miSaveCompositeAsAnimation", 0, "cg.gif", {"cg.gif"}},
        SaveCase{"ImageSheet", kImage0, "miSaveQVAImageAsSheet", 0, "sheet", {"sheet.json", "sheet.png"}},
        SaveCase{"Project", kNothing, "miSaveProject", 0, "p", {"p.qvaproj"}}),
    [](const ::testing::TestParamInfo<SaveCase>& param) { return std::string(param.param.Name); });

}  // namespace
}  // namespace qvatest
