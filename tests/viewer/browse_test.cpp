// Start-up, the menus' enabling rules, opening and closing archives and the selection cascade.
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QStatusBar>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "viewer/startup_notice.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

using qva::TFormMain;

TEST(WindowStartup, ShowsTheNoticeOnceBeforeTheWindow) {
    bool windowVisibleDuringNotice = true;
    struct NoticeSpy : ScriptedDialogs {
        bool* VisibleFlag = nullptr;
        void ShowNotice(const std::string& caption, const std::string& text) override {
            bool anyVisible = false;
            for (QWidget* widget : QApplication::topLevelWidgets()) anyVisible = anyVisible || widget->isVisible();
            *VisibleFlag = anyVisible;
            ScriptedDialogs::ShowNotice(caption, text);
        }
    };
    auto spy = std::make_unique<NoticeSpy>();
    spy->VisibleFlag = &windowVisibleDuringNotice;
    NoticeSpy* notices = spy.get();
    TFormMain form(std::move(spy));
    form.show();

    EXPECT_FALSE(windowVisibleDuringNotice);
    ASSERT_EQ(notices->Notices.size(), 2u);
    EXPECT_EQ(notices->Notices[0], "KelvoraQVA察看器 - 声明");
    EXPECT_EQ(form.windowTitle().toStdString(), "Kelvora QVA 察看器");
    EXPECT_EQ(form.StatusText(), "");
}

TEST(WindowStartup, NoticeTextHasThreeEmptyLinesThenTheTwoNames) {
    EXPECT_EQ(qva::StartupNoticeText("A. Author", "B. Helper"),
              "\r\n\r\n\r\n\t\t\t作者\tA. Author\r\n\t\t\t感谢\tB. Helper");
}

class BrowseTest : public WindowTest {};

TEST_F(BrowseTest, WindowOpensWithTheColumnsAndPanesAtTheirInitialSizes) {
    EXPECT_EQ(Form->PanelList->width(), 200);
    EXPECT_EQ(Form->PanelConvert->width(), 200);
    EXPECT_EQ(Form->PanelView->width(), 226);
    EXPECT_EQ(Form->PanelFile->height(), 150);
    EXPECT_EQ(Form->PanelFrame->height(), 150);
    EXPECT_EQ(Form->Panel4->height(), 150);
    EXPECT_EQ(Form->PanelImage->y() - (Form->PanelFile->y() + Form->PanelFile->height()), 4);  // Splitter1
    EXPECT_EQ(Form->PanelFrame->y() - (Form->PanelImage->y() + Form->PanelImage->height()), 3);  // Splitter3
    EXPECT_EQ(Form->StatusBar1->height(), 19);
    for (QLabel* label : {Form->Label1, Form->Label2, Form->Label3, Form->Label4, Form->Label6}) {
        EXPECT_EQ(label->height(), 13);
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(128, 128, 255));
    }
    EXPECT_EQ(Form->Label1->text().toStdString(), "QVA 文件");
    EXPECT_EQ(Form->ListView3->model()->headerData(3, Qt::Horizontal).toString().toStdString(), "中心X");
    EXPECT_EQ(Form->ListView1->columnWidth(1), 100);
}

TEST_F(BrowseTest, PaneDraggedBelowThirtyPixelsSnapsShut) {
    auto drag = [](QWidget* bar, int dx) {
        const QPoint start = bar->rect().center();
        QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(bar, start + QPoint(dx, 0));
        QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, 0));
    };
    drag(Form->PanelMain->handle(1), -150);
    EXPECT_EQ(Form->PanelList->width(), 50);
    drag(Form->PanelMain->handle(1), -25);
    EXPECT_EQ(Form->PanelMain->sizes().front(), 0);
}

TEST_F(BrowseTest, MenusOfEmptyListsOfferOnlyWhatCanBeDone) {
    Form->PopupMenu1Popup();
    EXPECT_TRUE(Form->miOpenQVA->isEnabled());
    EXPECT_FALSE(Form->miCloseQVA->isEnabled());
    EXPECT_FALSE(Form->miCloseAllQVA->isEnabled());
    Form->PopupMenu2Popup();
    Form->PopupMenu3Popup();
    for (QAction* item : {Form->miAddQVAImage, Form->miSaveQVAImage, Form->miSaveQVAImageAsTGA, Form->miAddQVAFrame,
                          Form->miSaveQVAFrame, Form->miSaveQVAFrameAsTGA})
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    for (QAction* item : {Form->miCopyImage, Form->miBGColor, Form->miChooseColor})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
}

TEST_F(BrowseTest, MenusWithSelectedRowsEnableTheirCommands) {
    Open({Archive("a.qva", {2, 3})});
    Form->PopupMenu1Popup();
    Form->PopupMenu2Popup();
    Form->PopupMenu3Popup();
    for (QAction* item : {Form->miCloseQVA, Form->miCloseAllQVA, Form->miSaveQVAImage, Form->miSaveQVAImageAsTGA,
                          Form->miSaveQVAFrame, Form->miSaveQVAFrameAsTGA})
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();

    Form->ListView1->SetSelected(0, false);
    Form->PopupMenu1Popup();
    EXPECT_FALSE(Form->miCloseQVA->isEnabled());
    EXPECT_TRUE(Form->miCloseAllQVA->isEnabled());
}

TEST_F(BrowseTest, MenuHintsShowInTheStatusBarWhileHighlighted) {
    Form->SetStatusText("就绪");
    Form->PopupMenu1->popup(QPoint(0, 0));
    QTest::keyClick(Form->PopupMenu1, Qt::Key_Down);
    EXPECT_EQ(Form->StatusText(), "打开QVA文件");
    Form->PopupMenu1->hide();
    EXPECT_EQ(Form->StatusText(), "就绪");
}

TEST_F(BrowseTest, OpeningShowsFrameZeroOfImageZero) {
    const std::string path = Archive("a.qva", {3, 2});
    Open({path});

    EXPECT_EQ(Dialogs->OpenFilters, (std::vector<std::string>{"KelvoraQVA文件(*.qva)|*.qva|所有文件(*.*)|*.*"}));
    ASSERT_EQ(Form->Archives.size(), 1u);
    EXPECT_EQ(Form->CurrentArchive, Form->Archives[0].get());
    EXPECT_EQ(Form->ListView1->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->ListView2->RowCount(), 2);
    EXPECT_EQ(Form->ListView2->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->ListView2->Focused(), 0);
    EXPECT_EQ(Form->ListView3->RowCount(), 3);
    EXPECT_EQ(Form->ListView3->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->StatusText(), "就绪");
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, ClicksRunTheCascadeLikeTheProgramDoes) {
    const std::string first = Archive("a.qva", {2});
    const std::string second = Archive("b.qva", {1, 4});
    Open({first, second});
    EXPECT_EQ(Form->CurrentArchive, Form->Archives[0].get());

    Click(*Form->ListView1, 1);
    EXPECT_EQ(Form->CurrentArchive, Form->Archives[1].get());
    ExpectPreview(RenderedFrame(second, 0, 0, 0xFFFFFF, 0xFFFFFF));

    Click(*Form->ListView2, 1);
    EXPECT_EQ(Form->ListView3->RowCount(), 4);
    ExpectPreview(RenderedFrame(second, 1, 0, 0xFFFFFF, 0xFFFFFF));

    Click(*Form->ListView3, 3);
    EXPECT_EQ(Form->ListView3->SelectedRows(), std::vector<int>{3});
    ExpectPreview(RenderedFrame(second, 1, 3, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, MarkingAnAlreadySelectedRowRaisesNothing) {
    const std::string first = Archive("a.qva", {2, 2, 2});
    Open({first});
    Click(*Form->ListView2, 2);
    Click(*Form->ListView3, 1);

    // Row 0 of the archive list is selected already: the lists and the preview stay.
    Open({Archive("b.qva", {1})});
    ASSERT_EQ(Form->Archives.size(), 2u);
    EXPECT_EQ(Form->ListView2->SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(Form->ListView3->SelectedRows(), std::vector<int>{1});
    ExpectPreview(RenderedFrame(first, 2, 1, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, OpeningAfterAnotherArchiveWasSelectedReturnsToTheFirst) {
    const std::string first = Archive("a.qva", {2});
    Open({first, Archive("b.qva", {3})});
    Click(*Form->ListView1, 1);
    Open({Archive("c.qva", {1})});
    EXPECT_EQ(Form->CurrentArchive, Form->Archives[0].get());
    ExpectPreview(RenderedFrame(first, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, InvalidAndMissingFilesAreSkippedSilentlyAndTheSameFileOpensTwice) {
    const std::string good = Archive("good.qva", {1});
    const std::string other = Archive("other.qva", {2});
    WriteFileText(Folder.File("text.qva"), "not an archive at all, but long enough to hold a header of forty");
    Open({good, Folder.File("text.qva"), Folder.File("missing.qva"), other, good});

    ASSERT_EQ(Form->Archives.size(), 3u);
    EXPECT_EQ(Form->Archives[0]->FileName(), good);
    EXPECT_EQ(Form->Archives[1]->FileName(), other);
    EXPECT_EQ(Form->Archives[2]->FileName(), good);
    EXPECT_NE(Form->Archives[0].get(), Form->Archives[2].get());
    EXPECT_EQ(Form->ListView1->RowCount(), 3);
    EXPECT_EQ(Form->ListView1Data(1)[1], "other.qva");
}

TEST_F(BrowseTest, CancelledOpenChangesNothingButTheStatusText) {
    Form->miOpenQVAClick();
    EXPECT_TRUE(Form->Archives.empty());
    EXPECT_EQ(Form->StatusText(), "就绪");
}

TEST_F(BrowseTest, ClosingTheSelectedArchiveShowsTheFirstOfTheRest) {
    const std::string first = Archive("a.qva", {2});
    Open({first, Archive("b.qva", {3}), Archive("c.qva", {1})});
    Click(*Form->ListView1, 1);
    Form->miCloseQVAClick();

    ASSERT_EQ(Form->Archives.size(), 2u);
    EXPECT_EQ(qva::FileNamePart(Form->Archives[1]->FileName()), "c.qva");
    EXPECT_EQ(Form->CurrentArchive, Form->Archives[0].get());
    EXPECT_EQ(Form->ListView1->SelectedRows(), std::vector<int>{0});
    ExpectPreview(RenderedFrame(first, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, ClosingTheOnlyArchiveKeepsThePictureAndCloseAllClearsIt) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    Form->miCloseQVAClick();
    EXPECT_TRUE(Form->Archives.empty());
    EXPECT_EQ(Form->CurrentArchive, nullptr);
    for (auto* list : {Form->ListView1, Form->ListView2, Form->ListView3}) EXPECT_EQ(list->RowCount(), 0);
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));

    Open({path});
    Form->miCloseAllQVAClick();
    EXPECT_TRUE(Form->Archives.empty());
    for (auto* list : {Form->ListView1, Form->ListView2, Form->ListView3}) EXPECT_EQ(list->RowCount(), 0);
    EXPECT_TRUE(Form->PreviewBitmap.Empty());
    EXPECT_TRUE(Form->Image1->Picture().isNull());
}

TEST_F(BrowseTest, ArchiveWithoutImagesLeavesTheFrameRowsWithoutText) {
    Open({Archive("a.qva", {3}), Archive("empty.qva", {})});
    Click(*Form->ListView1, 1);
    EXPECT_EQ(Form->ListView2->RowCount(), 0);
    EXPECT_EQ(Form->ListView3->RowCount(), 3);
    EXPECT_TRUE(Form->ListView3Data(0).empty());
    EXPECT_TRUE(Form->PreviewBitmap.Empty());
}

TEST_F(BrowseTest, EmptySlotGivesNoFramesAndAnEmptyPreview) {
    Open({Archive("a.qva", {2, -1})});
    Click(*Form->ListView2, 1);
    EXPECT_EQ(Form->ListView2Data(1), qva::TRowTexts{"1"});
    EXPECT_EQ(Form->ListView3->RowCount(), 0);
    EXPECT_TRUE(Form->PreviewBitmap.Empty());
}

TEST_F(BrowseTest, RangeOfImagesShowsTheFramesOfTheRowJustClicked) {
    const std::string path = Archive("a.qva", {2, 3, 4, 5});
    Open({path});
    Click(*Form->ListView2, 3);
    Click(*Form->ListView2, 1, Qt::ShiftModifier);
    EXPECT_EQ(Form->ListView2->SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Form->CurrentArchive->CurrentImage(), 1);
    EXPECT_EQ(Form->ListView3->RowCount(), 3);
    ExpectPreview(RenderedFrame(path, 1, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, StaleFrameListIsRebuiltForTheFirstSelectedImageOnTheNextFrameClick) {
    const std::string path = Archive("a.qva", {6, 3, 7});
    Open({path});
    Click(*Form->ListView2, 1);
    Click(*Form->ListView2, 2, Qt::ControlModifier);  // the frame list shows image 2, the last clicked
    EXPECT_EQ(Form->ListView3->RowCount(), 7);

    // What an image export leaves behind: the current image moved, the flag set.
    Form->CurrentArchive->SelectImage(0);
    Form->FrameListStale = true;

    Click(*Form->ListView3, 5);
    EXPECT_FALSE(Form->FrameListStale);
    EXPECT_EQ(Form->CurrentArchive->CurrentImage(), 1);
    EXPECT_EQ(Form->ListView3->RowCount(), 3);
    EXPECT_EQ(Form->ListView3->SelectedRows(), std::vector<int>{0});
    ExpectPreview(RenderedFrame(path, 1, 0, 0xFFFFFF, 0xFFFFFF));

    Click(*Form->ListView3, 2);
    ExpectPreview(RenderedFrame(path, 1, 2, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, FrameTableThatCannotBeReadEndsTheSelectionWithTheErrorBox) {
    const std::string path = Folder.File("cut.qva");
    ArchiveBuilder builder;
    builder.SetTablePlacement(ArchiveBuilder::TablePlacement::AfterHeader);
    builder.AddImage(kFormatRaw565Key, {MakeFrame(kFormatRaw565Key, Picture{1, 1, {0xFF000000}})});
    Image damaged;
    damaged.Format = kFormatRaw565Key;
    damaged.FrameCount = 5;  // only one frame is stored
    damaged.Frames.push_back(MakeFrame(kFormatRaw565Key, Picture{2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00)}));
    builder.AddImage(damaged);
    builder.WriteFile(path);
    Open({path});

    Click(*Form->ListView2, 1);
    ASSERT_EQ(Dialogs->Errors, std::vector<std::string>{"Stream read error"});
    Dialogs->Errors.clear();
    EXPECT_EQ(Form->ListView3->RowCount(), 0);

    Click(*Form->ListView2, 0);  // the program goes on
    EXPECT_EQ(Form->ListView3->RowCount(), 1);
}

TEST_F(BrowseTest, DroppedArchivesOpenLikeTheOpenCommand) {
    const std::string path = Archive("dropped.qva", {2});
    WriteFileText(Folder.File("notes.txt"), "x");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path)),
                  QUrl::fromLocalFile(QString::fromStdString(Folder.File("notes.txt")))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &drop);

    ASSERT_EQ(Form->Archives.size(), 1u);
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

}  // namespace
}  // namespace qvatest
