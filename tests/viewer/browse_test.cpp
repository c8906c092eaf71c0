// Start-up, the menus' enabling rules, opening and closing archives and the selection cascade.
#include <filesystem>
#include <map>

#include <QApplication>
#include <QGuiApplication>
#include <QDropEvent>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include "viewer/application.h"
#include "viewer/startup_notice.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

using qva::TFormMain;

TEST(WindowStartup, ShowsTheNoticeOnceBeforeTheWindow) {
    // Starts as true so that the test also fails when ShowNotice is never called: only the spy can
    // set it to false.
    bool windowVisibleDuringNotice = true;
    // A local struct cannot use the variables of the function around it, so the spy reaches the
    // flag through a pointer that is set before the form is built.
    struct NoticeSpy : ScriptedDialogs {
        bool* VisibleFlag = nullptr;
        void ShowNotice(const std::string& caption, const std::string& text) override {
            bool anyVisible = false;
            for (QWidget* widget : QApplication::topLevelWidgets()) anyVisible = anyVisible || widget->isVisible();
            *VisibleFlag = anyVisible;
            // The base class still records the call, which is what fills the Notices checked
            // below.
            ScriptedDialogs::ShowNotice(caption, text);
        }
    };
    auto spy = std::make_unique<NoticeSpy>();
    spy->VisibleFlag = &windowVisibleDuringNotice;
    // The form takes over the unique_ptr, so the plain pointer is fetched before the move. It may
    // be used only while the form keeps the dialogs object.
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
    // Each name line is indented by three tabs and has one more tab between label and name. No
    // line ending follows the last name.
    EXPECT_EQ(qva::StartupNoticeText("A. Author", "B. Helper"),
              "\r\n\r\n\r\n\t\t\t作者\tA. Author\r\n\t\t\t感谢\tB. Helper");
}

// Adds nothing to WindowTest but a suite name of its own for the tests below.
class BrowseTest : public WindowTest {};

TEST_F(BrowseTest, WindowOpensWithTheColumnsAndPanesAtTheirInitialSizes) {
    EXPECT_EQ(Control("PanelList").width(), 200);
    EXPECT_EQ(Control("PanelConvert").width(), 200);
    EXPECT_EQ(Control("PanelView").width(), 226);
    EXPECT_EQ(Control("PanelFile").height(), 150);
    EXPECT_EQ(Control("PanelFrame").height(), 150);
    EXPECT_EQ(Control("Panel4").height(), 150);
    EXPECT_EQ(Control("Splitter1").height(), 4);
    EXPECT_EQ(Control("Splitter3").height(), 3);
    EXPECT_EQ(Control("Splitter6").width(), 3);
    EXPECT_EQ(Control("PanelImage").y() - (Control("PanelFile").y() + Control("PanelFile").height()), 4);
    EXPECT_EQ(Control("PanelFrame").y() - (Control("PanelImage").y() + Control("PanelImage").height()), 3);
    // 19 pixels, or what a line of Chinese and Latin letters needs in the fonts at hand.
    EXPECT_GE(Control("StatusBar1").height(), 19);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label6"}) {
        EXPECT_EQ(Control(name).height(), 13) << name;
        EXPECT_EQ(Control(name).palette().color(QPalette::Window), QColor(128, 128, 255)) << name;
    }
    EXPECT_EQ(Control<QLabel>("Label1").text().toStdString(), "QVA 文件");
    EXPECT_EQ(List(3).model()->headerData(3, Qt::Horizontal).toString().toStdString(), "中心X");
    EXPECT_EQ(List(1).columnWidth(1), 100);
}

// A bar dragged by the mouse, as the user drags it.
void Drag(QWidget& bar, QPoint by) {
    // The press starts in the middle of the bar and the distance is added to that point, so a
    // positive x drags to the right and a positive y drags down.
    const QPoint start = bar.rect().center();
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(&bar, start + by);
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, start + by);
}

TEST_F(BrowseTest, PaneDraggedBelowThirtyPixelsSnapsShut) {
    // The column starts at 200 pixels. The first drag leaves 200 - 150 = 50, which is above the
    // limit and stays. The second would leave 50 - 25 = 25, which is below 30, so the column
    // closes fully instead of staying at 25.
    Drag(Control("Splitter2"), {-150, 0});
    EXPECT_EQ(Control("PanelList").width(), 50);
    Drag(Control("Splitter2"), {-25, 0});
    EXPECT_EQ(Control<QSplitter>("PanelMain").sizes().front(), 0);
}

// Fault: the bar between the list column and the layer column took its space from the layer
// column, which collapsed when the bar was dragged 220 pixels right.
TEST_F(BrowseTest, BarsResizeTheirOwnPaneAndThePreviewTakesTheChange) {
    // The three widths always add up to 626. Dragging right by 120 makes the list column 200 + 120
    // = 320 and the preview 226 - 120 = 106, while the layer column keeps its 200.
    Drag(Control("Splitter2"), {120, 0});
    EXPECT_EQ(Control("PanelList").width(), 320);
    EXPECT_EQ(Control("PanelConvert").width(), 200);
    EXPECT_EQ(Control("PanelView").width(), 106);
    // Going back by 220 gives 320 - 220 = 100 for the list column and 106 + 220 = 326 for the
    // preview.
    Drag(Control("Splitter2"), {-220, 0});
    EXPECT_EQ(Control("PanelList").width(), 100);
    EXPECT_EQ(Control("PanelConvert").width(), 200);
    EXPECT_EQ(Control("PanelView").width(), 326);
    // This bar belongs to the layer column: 200 - 50 = 150, and the preview gets the 50 pixels,
    // 326 + 50 = 376.
    Drag(Control("Splitter6"), {-50, 0});
    EXPECT_EQ(Control("PanelConvert").width(), 150);
    EXPECT_EQ(Control("PanelView").width(), 376);
    Drag(Control("Splitter3"), {0, -20});  // above the frame pane, which is docked at the bottom
    EXPECT_EQ(Control("PanelFrame").height(), 170);
    EXPECT_EQ(Control("PanelFile").height(), 150);

    // A larger window gives the room to the preview.
    Form->resize(Form->width() + 300, Form->height() + 100);
    // Only the preview grows with the window, from 376 to 376 + 300 = 676. The sizes set by
    // dragging must survive the resize.
    EXPECT_EQ(Control("PanelList").width(), 100);
    EXPECT_EQ(Control("PanelConvert").width(), 150);
    EXPECT_EQ(Control("PanelView").width(), 676);
    EXPECT_EQ(Control("PanelFrame").height(), 170);
}

// Fault: Qt appends the application display name to the title of every window whose title
// differs from it ("KelvoraQVA察看器 - 声明 — Kelvora QVA 察看器" for the notice). With none set,
// each window keeps exactly its own title.
TEST_F(BrowseTest, NoDisplayNameIsAppendedToTheTitles) {
    const auto dialogTexts = qva::SetUpApplication(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    // Qt returns the application name when no display name has been set, so equality here means
    // that none is set.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_EQ(Form->windowTitle().toStdString(), "Kelvora QVA 察看器");
}

TEST_F(BrowseTest, EveryCellShowsItsWholeTextAsATooltip) {
    const std::string path = Archive("a.qva", {3});
    Open({path});
    // Sends the list the help event that Qt sends when the mouse rests on a cell, aimed at the
    // middle of the cell, and returns the text shown. The event goes to the viewport because
    // visualRect gives viewport coordinates.
    auto tooltip = [](qva::TVirtualList& list, int row, int column) {
        const QPoint at = list.visualRect(list.model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
        QApplication::sendEvent(list.viewport(), &help);
        return QToolTip::text().toStdString();
    };
    EXPECT_EQ(tooltip(List(3), 1, 7), RowTexts(List(3), 1)[7]);  // the offset, 8 digits in 50 pixels
    EXPECT_EQ(tooltip(List(1), 0, 4), qva::DirectoryPart(path));
    // The tooltip belongs to the whole application, so it would otherwise stay up into the next
    // test.
    QToolTip::hideText();
}

// Which items of the menu that a right click on `owner` opens are enabled, by name.
std::map<std::string, bool> EnabledItems(QMenu& menu) {
    std::map<std::string, bool> enabled;
    // Separators have no command behind them and are left out, so the map can be compared with a
    // plain list of the menu's commands.
    for (QAction* item : menu.actions())
        if (!item->isSeparator()) enabled[item->objectName().toStdString()] = item->isEnabled();
    // The menu is still open when its items are read. It is closed here so that the next right
    // click does not meet an open popup.
    menu.hide();
    return enabled;
}

TEST_F(BrowseTest, EachListAndThePreviewOpenTheirOwnMenu) {
    for (int list = 1; list <= 5; ++list)
        EXPECT_EQ(OpenMenu(List(list)).objectName().toStdString(), "PopupMenu" + std::to_string(list));
    // The area around the picture and the picture itself are separate widgets, and a right click
    // on either must give the same menu.
    EXPECT_EQ(OpenMenu(Control("ScrollBox1")).objectName().toStdString(), "PopupMenu6");
    EXPECT_EQ(OpenMenu(Control("Image1")).objectName().toStdString(), "PopupMenu6");
    // The loop and the checks above leave their menus open, so the last one is closed by hand.
    QApplication::activePopupWidget()->hide();
}

TEST_F(BrowseTest, MenusOfEmptyListsOfferOnlyWhatCanBeDone) {
    using Items = std::map<std::string, bool>;
    EXPECT_EQ(EnabledItems(OpenMenu(List(1))),
              (Items{{"miOpenQVA", true}, {"miCloseQVA", false}, {"miCloseAllQVA", false}, {"miSaveQVAAs", false}}));
    EXPECT_EQ(EnabledItems(OpenMenu(List(2))),
              (Items{{"miAddQVAImage", false},
                     {"miSaveQVAImage", false},
                     {"miSaveQVAImageAsAnimation", false},
                     {"miSaveQVAImageAsSheet", false},
                     {"miSaveQVAImageAsTGA", false}}));
    EXPECT_EQ(EnabledItems(OpenMenu(List(3))),
              (Items{{"miAddQVAFrame", false},
                     {"miReplaceQVAFrame", false},
                     {"miSaveQVAFrame", false},
                     {"miSaveQVAFrameAsTGA", false}}));
    for (const auto& [name, enabled] : EnabledItems(OpenMenu(Control("ScrollBox1")))) EXPECT_TRUE(enabled) << name;
}

TEST_F(BrowseTest, MenusWithSelectedRowsEnableTheirCommands) {
    // Opening selects the first archive, its first image and that image's first frame, so each of
    // the three lists has a selected row without a click.
    Open({Archive("a.qva", {2, 3})});
    for (int list : {1, 2, 3})
        for (const auto& [name, enabled] : EnabledItems(OpenMenu(List(list)))) EXPECT_TRUE(enabled) << name;

    // A click with Ctrl on a selected row takes the selection away. Closing the selected archives
    // then has nothing to work on, but closing all of them needs only an open archive.
    Click(List(1), 0, Qt::ControlModifier);
    ASSERT_TRUE(List(1).SelectedRows().empty());
    const std::map<std::string, bool> archiveItems = EnabledItems(OpenMenu(List(1)));
    EXPECT_FALSE(archiveItems.at("miCloseQVA"));
    EXPECT_TRUE(archiveItems.at("miCloseAllQVA"));
}

TEST_F(BrowseTest, MenuHintsShowInTheStatusBarWhileHighlighted) {
    // The status text is empty at start-up, and even a cancelled open sets it. That gives the menu
    // a known text to put back when it closes.
    Choose("miOpenQVA");  // cancelled
    ASSERT_EQ(Form->StatusText(), "就绪");
    QMenu& menu = OpenMenu(List(1));
    // The Down key highlights the first item of the menu, whose hint replaces the status text
    // until the menu is hidden.
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_EQ(Form->StatusText(), "打开QVA文件");
    menu.hide();
    EXPECT_EQ(Form->StatusText(), "就绪");
}

TEST_F(BrowseTest, OpeningShowsFrameZeroOfImageZero) {
    // Each number given to Archive is the frame count of one image. Here image 0 has 3 frames and
    // image 1 has 2, so the image list must show 2 rows and the frame list 3.
    const std::string path = Archive("a.qva", {3, 2});
    Open({path});

    EXPECT_EQ(Dialogs->OpenFilters, (std::vector<std::string>{"KelvoraQVA文件(*.qva)|*.qva|所有文件(*.*)|*.*"}));
    ASSERT_EQ(State().Archives.size(), 1u);
    EXPECT_EQ(State().CurrentArchive, State().Archives[0].get());
    EXPECT_EQ(List(1).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(List(2).RowCount(), 2);
    EXPECT_EQ(List(2).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(List(2).Focused(), 0);
    EXPECT_EQ(List(3).RowCount(), 3);
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->StatusText(), "就绪");
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, ClicksRunTheCascadeLikeTheProgramDoes) {
    const std::string first = Archive("a.qva", {2});
    const std::string second = Archive("b.qva", {1, 4});
    Open({first, second});
    // When several files are opened at once, the first one becomes current, not the last.
    EXPECT_EQ(State().CurrentArchive, State().Archives[0].get());

    // Each click restarts the lists below it at row 0: a new archive shows frame 0 of its image 0,
    // a new image shows its own frame 0, and only a click in the frame list picks another frame.
    Click(List(1), 1);
    EXPECT_EQ(State().CurrentArchive, State().Archives[1].get());
    ExpectPreview(RenderedFrame(second, 0, 0, 0xFFFFFF, 0xFFFFFF));

    Click(List(2), 1);
    EXPECT_EQ(List(3).RowCount(), 4);
    ExpectPreview(RenderedFrame(second, 1, 0, 0xFFFFFF, 0xFFFFFF));

    Click(List(3), 3);
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{3});
    ExpectPreview(RenderedFrame(second, 1, 3, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, MarkingAnAlreadySelectedRowRaisesNothing) {
    const std::string first = Archive("a.qva", {2, 2, 2});
    Open({first});
    // Moves away from the rows that opening selects, so that a cascade run by mistake would show
    // as a jump back to image 0 and frame 0.
    Click(List(2), 2);
    Click(List(3), 1);

    // Row 0 of the archive list is selected already: the lists and the preview stay.
    Open({Archive("b.qva", {1})});
    ASSERT_EQ(State().Archives.size(), 2u);
    EXPECT_EQ(List(2).SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{1});
    ExpectPreview(RenderedFrame(first, 2, 1, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, OpeningAfterAnotherArchiveWasSelectedReturnsToTheFirst) {
    const std::string first = Archive("a.qva", {2});
    Open({first, Archive("b.qva", {3})});
    // Unlike in the test before, row 0 is not selected when the third file is opened. Selecting it
    // is then a real change, so the cascade runs and the first archive becomes current again.
    Click(List(1), 1);
    Open({Archive("c.qva", {1})});
    EXPECT_EQ(State().CurrentArchive, State().Archives[0].get());
    ExpectPreview(RenderedFrame(first, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, InvalidAndMissingFilesAreSkippedSilentlyAndTheSameFileOpensTwice) {
    const std::string good = Archive("good.qva", {1});
    const std::string other = Archive("other.qva", {2});
    // The text is long enough that the file is not turned down for its length alone.
    WriteFileText(Folder.File("text.qva"), "not an archive at all, but long enough to hold a header of forty");
    Open({good, Folder.File("text.qva"), Folder.File("missing.qva"), other, good});

    // The two bad files leave no gaps: five names give three archives in the order they were asked
    // for. The repeated name gets an object of its own, as the last pointer check shows.
    ASSERT_EQ(State().Archives.size(), 3u);
    EXPECT_EQ(State().Archives[0]->FileName(), good);
    EXPECT_EQ(State().Archives[1]->FileName(), other);
    EXPECT_EQ(State().Archives[2]->FileName(), good);
    EXPECT_NE(State().Archives[0].get(), State().Archives[2].get());
    EXPECT_EQ(List(1).RowCount(), 3);
    EXPECT_EQ(RowTexts(List(1), 1)[1], "other.qva");
}

TEST_F(BrowseTest, CancelledOpenChangesNothingButTheStatusText) {
    // No file name was scripted for the dialog, so it answers as if the user had cancelled.
    Choose("miOpenQVA");
    EXPECT_TRUE(State().Archives.empty());
    EXPECT_EQ(Form->StatusText(), "就绪");
}

TEST_F(BrowseTest, ClosingTheSelectedArchiveShowsTheFirstOfTheRest) {
    const std::string first = Archive("a.qva", {2});
    Open({first, Archive("b.qva", {3}), Archive("c.qva", {1})});
    Click(List(1), 1);
    Choose("miCloseQVA");

    ASSERT_EQ(State().Archives.size(), 2u);
    // Closing b.qva moves c.qva from index 2 to index 1. The selection does not stay on that index
    // but returns to row 0.
    EXPECT_EQ(qva::FileNamePart(State().Archives[1]->FileName()), "c.qva");
    EXPECT_EQ(State().CurrentArchive, State().Archives[0].get());
    EXPECT_EQ(List(1).SelectedRows(), std::vector<int>{0});
    ExpectPreview(RenderedFrame(first, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, ClosingTheOnlyArchiveKeepsThePictureAndCloseAllClearsIt) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    Choose("miCloseQVA");
    EXPECT_TRUE(State().Archives.empty());
    EXPECT_EQ(State().CurrentArchive, nullptr);
    for (int list : {1, 2, 3}) EXPECT_EQ(List(list).RowCount(), 0);
    // The expected picture is made from the file's path, so the check holds although no archive is
    // open any more. The preview must not depend on the archive it came from.
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));

    Open({path});
    Choose("miCloseAllQVA");
    EXPECT_TRUE(State().Archives.empty());
    for (int list : {1, 2, 3}) EXPECT_EQ(List(list).RowCount(), 0);
    // Both the stored bitmap and the picture in the widget are checked, since either could be left
    // behind without the other.
    EXPECT_TRUE(State().Preview.Bitmap.Empty());
    EXPECT_TRUE(Control<qva::TPreviewImage>("Image1").Picture().isNull());
}

TEST_F(BrowseTest, ArchiveWithoutImagesLeavesTheFrameRowsWithoutText) {
    Open({Archive("a.qva", {3}), Archive("empty.qva", {})});
    Click(List(1), 1);
    EXPECT_EQ(List(2).RowCount(), 0);
    // The 3 rows are left over from image 0 of a.qva. The archive now current has no image to take
    // texts from, so the rows stay but are blank.
    EXPECT_EQ(List(3).RowCount(), 3);
    EXPECT_TRUE(RowTexts(List(3), 0).empty());
    EXPECT_TRUE(State().Preview.Bitmap.Empty());
}

TEST_F(BrowseTest, EmptySlotGivesNoFramesAndAnEmptyPreview) {
    // A count of -1 makes an empty slot. Its row in the image list holds nothing but the index.
    Open({Archive("a.qva", {2, -1})});
    Click(List(2), 1);
    EXPECT_EQ(RowTexts(List(2), 1), qva::TRowTexts{"1"});
    EXPECT_EQ(List(3).RowCount(), 0);
    EXPECT_TRUE(State().Preview.Bitmap.Empty());
}

TEST_F(BrowseTest, RangeOfImagesShowsTheFramesOfTheRowJustClicked) {
    const std::string path = Archive("a.qva", {2, 3, 4, 5});
    Open({path});
    // The first click sets the anchor at row 3 and the click with Shift extends the selection back
    // to row 1. Each image has a different frame count, so 3 rows in the frame list can only mean
    // image 1.
    Click(List(2), 3);
    Click(List(2), 1, Qt::ShiftModifier);
    EXPECT_EQ(List(2).SelectedRows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(State().CurrentArchive->CurrentImage(), 1);
    EXPECT_EQ(List(3).RowCount(), 3);
    ExpectPreview(RenderedFrame(path, 1, 0, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, StaleFrameListIsRebuiltForTheFirstSelectedImageOnTheNextFrameClick) {
    // The counts 6, 3 and 7 all differ, so the number of rows tells which image the frame list
    // belongs to.
    const std::string path = Archive("a.qva", {6, 3, 7});
    Open({path});
    Click(List(2), 1);
    Click(List(2), 2, Qt::ControlModifier);  // the frame list shows image 2, the last clicked
    EXPECT_EQ(List(3).RowCount(), 7);

    Choose("miSaveQVAImage");  // cancelled: the frame list is stale all the same
    ASSERT_TRUE(State().FrameListStale);

    // This click is used up by the rebuild. The list changes from the 7 frames of image 2 to the 3
    // of image 1, the first selected, where row 5 does not exist, so frame 0 is selected instead.
    Click(List(3), 5);
    EXPECT_FALSE(State().FrameListStale);
    EXPECT_EQ(State().CurrentArchive->CurrentImage(), 1);
    EXPECT_EQ(List(3).RowCount(), 3);
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{0});
    ExpectPreview(RenderedFrame(path, 1, 0, 0xFFFFFF, 0xFFFFFF));

    // The list is up to date again, so this click selects the row it hits.
    Click(List(3), 2);
    ExpectPreview(RenderedFrame(path, 1, 2, 0xFFFFFF, 0xFFFFFF));
}

TEST_F(BrowseTest, FrameTableThatCannotBeReadEndsTheSelectionWithTheErrorBox) {
    const std::string path = Folder.File("cut.qva");
    ArchiveBuilder builder;
    builder.SetTablePlacement(ArchiveBuilder::TablePlacement::AfterHeader);
    // Image 0 is intact, so the archive opens and there is a good row to return to after the
    // failure.
    builder.AddImage(kFormatRaw565Key, {MakeFrame(kFormatRaw565Key, Picture{1, 1, {0xFF000000}})});
    Image damaged;
    damaged.Format = kFormatRaw565Key;
    // The count is set by hand and disagrees with the one frame added below, so reading the frame
    // table of image 1 fails.
    damaged.FrameCount = 5;  // only one frame is stored
    damaged.Frames.push_back(MakeFrame(kFormatRaw565Key, Picture{2, 2, std::vector<std::uint32_t>(4, 0xFF00FF00)}));
    builder.AddImage(damaged);
    builder.WriteFile(path);
    Open({path});

    Click(List(2), 1);
    // The Part's text, then where it came from.
    ASSERT_EQ(Dialogs->Errors, std::vector<std::string>{"Stream read error\n\nQVA 文件：" + path + "\n图象：1"});
    Dialogs->Errors.clear();
    EXPECT_EQ(List(3).RowCount(), 0);

    Click(List(2), 0);  // the program goes on
    EXPECT_EQ(List(3).RowCount(), 1);
}

// A line of Chinese and a path takes the CJK font's height; in a shorter label the path's
// underscores fall below its bottom edge.
TEST_F(BrowseTest, StatusBarShowsPathsAsTheyAre) {
    Open({Archive("a.qva", {1})});
    std::filesystem::create_directory(Folder.Path() / "under_score");
    Dialogs->SaveAnswers.push_back(Folder.File("under_score/b"));
    ASSERT_TRUE(Choose("miSaveQVAFrame"));
    const auto& status = Control<QLabel>("StatusText1");
    ASSERT_EQ(status.text().toStdString(), "已保存 1 个文件到 " + Folder.File("under_score/"));
    EXPECT_GE(status.height(), status.sizeHint().height());
}

TEST_F(BrowseTest, DroppedFilesOpenLikeTheOpenCommandWhateverTheirNames) {
    // The extension is not the usual one, so the file can be accepted only for what it contains.
    const std::string path = Archive("dropped.bin", {2});  // an archive by its content
    WriteFileText(Folder.File("notes.txt"), "x");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path)),
                  QUrl::fromLocalFile(QString::fromStdString(Folder.File("notes.txt")))});
    // Qt offers a drop only to a widget that accepted the drag when it entered, so both events are
    // sent in that order and the first must be accepted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Form.get(), &drop);

    // The text file was dropped too but is skipped without ending the command, so one archive is
    // open.
    ASSERT_EQ(State().Archives.size(), 1u);
    ExpectPreview(RenderedFrame(path, 0, 0, 0xFFFFFF, 0xFFFFFF));
}

}  // namespace
}  // namespace qvatest
