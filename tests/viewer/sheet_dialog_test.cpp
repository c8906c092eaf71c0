// The sheet's choices through the window's own dialog, driven by keys and clicks as a user drives
// it: the files are qvatool's for the same options.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <memory>
#include <sstream>

#include "cli/qvatool.h"
#include "layer_window_fixture.h"
#include "viewer/qt_dialogs.h"

namespace qvatest {
namespace {

using nlohmann::json;

json ReadJson(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return json::parse(bytes.begin(), bytes.end());
}

// The sheet dialog is the real one; the other dialogs answer from the test's queues.
class RealSheetDialogs : public ScriptedDialogs {
public:
    bool ChooseSheetOptions(qva::TSheetChoices& choices) override {
        qva::TQtDialogs real(QApplication::activeWindow());
        return real.ChooseSheetOptions(choices);
    }
};

// Once the sheet dialog is up: the image canvas chosen with Down, padding 3 typed, trimming
// switched on with Space, OK clicked. After five seconds without it the test fails.
void AnswerSheetDialog() {
    auto* poll = new QTimer(QApplication::instance());  // the application frees it if the test ends first
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* canvas = dialog == nullptr ? nullptr : dialog->findChild<QComboBox*>(QStringLiteral("SheetCanvas"));
        if (canvas == nullptr || !dialog->isVisible()) {
            if (++*ticks > 500) {
                ADD_FAILURE() << "no sheet dialog";
                poll->deleteLater();
            }
            return;
        }
        poll->deleteLater();
        QTest::keyClick(canvas, Qt::Key_Down);
        auto* padding = dialog->findChild<QSpinBox*>(QStringLiteral("SheetPadding"));
        QTest::keyClick(padding, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(padding, QStringLiteral("3"));
        QTest::keyClick(dialog->findChild<QCheckBox*>(QStringLiteral("SheetTrim")), Qt::Key_Space);
        QTest::mouseClick(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    poll->start(10);
}

class SheetDialogTest : public LayerWindowTest {
protected:
    void SetUp() override {
        auto dialogs = std::make_unique<RealSheetDialogs>();
        Dialogs = dialogs.get();
        Form = std::make_unique<qva::TFormMain>(std::move(dialogs));
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Walk = OpenStackedLayers();
    }
    std::string Walk;
};

TEST_F(SheetDialogTest, ChoicesMadeInTheDialogMakeTheToolsSheet) {
    Dialogs->SaveAnswers.push_back(Folder.File("w"));
    AnswerSheetDialog();
    ASSERT_TRUE(Choose("miSaveCompositeAsSheet"));

    const std::vector<std::string> args = {"sheet", "-q", "--canvas", "image", "--padding", "3", "--trim",
                                           "--layer", Walk + ":0", "--layer", Walk + ":1", Folder.File("t.png")};
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out, err;
    ASSERT_EQ(qva::cli::RunQvatool(views, out, err, false), 0) << err.str();
    EXPECT_EQ(ReadFileBytes(Folder.File("w.png")), ReadFileBytes(Folder.File("t.png")));
    json window = ReadJson(Folder.File("w.json"));
    EXPECT_EQ(window["frames"][0]["trimmed"], true);
    window["meta"]["image"] = "t.png";
    EXPECT_EQ(window, ReadJson(Folder.File("t.json")));
}

}  // namespace
}  // namespace qvatest
