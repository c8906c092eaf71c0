#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "decode/pixel.h"
#include "support/image_files.h"
#include "support/layer_fixture.h"
#include "layer_window_fixture.h"

namespace {

using qvatest::LayerWindowTest;
using qvatest::StackedLayersTest;
using qvatest::SolidFrame;

TEST_F(LayerWindowTest, StartsWithOneLayerAndCountsNamesOnward) {
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"图层1"}));
    EXPECT_EQ(State().CurrentLayer, State().Layers[0].get());
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(List(5).RowCount(), 0);

    // One answer for two commands: the first takes it and the second finds none, which cancels it.
    Dialogs->InputAnswers = {"图层2"};
    Choose("miAddCImage");  // accepted as proposed
    Choose("miAddCImage");  // cancelled
    Dialogs->InputAnswers = {"", "walk"};
    Choose("miAddCImage");  // an empty name
    Choose("miAddCImage");
    ASSERT_FALSE(Dialogs->InputRequests.empty());
    EXPECT_EQ(Dialogs->InputRequests[0].Caption, "新建图层");
    EXPECT_EQ(Dialogs->InputRequests[0].Prompt, "输入新建图层的标题（随意的）：");
    // The cancelled dialog uses up no number, so 图层3 is proposed twice. The layer with the empty
    // name does count, which moves the next proposal on to 图层4.
    EXPECT_EQ(Dialogs->ProposedTexts(), (std::vector<std::string>{"图层2", "图层3", "图层3", "图层4"}));
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"图层1", "图层2", "", "walk"}));
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{3});
    EXPECT_EQ(State().CurrentLayer, State().Layers[3].get());
    EXPECT_EQ(Form->StatusText(), "就绪");
    EXPECT_EQ(RowTexts(List(4), 3), (qva::TRowTexts{"walk", "0", "3"}));
}

TEST_F(LayerWindowTest, DeletingLayersResetsTheCurrentOne) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(2)});
    MakeLayers({"a", "b", "c", "d"});
    SelectLayers({3});
    // With two entries d is the current layer, so the deletion below removes the very layer that
    // CurrentLayer points to and the pointer has to move to one that remains.
    AddImages({0});
    SelectLayers({1, 3});
    Choose("miDeleteCImage");
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(State().CurrentLayer, State().Layers[0].get());

    Choose("miDeleteAllCImage");
    EXPECT_TRUE(State().Layers.empty());
    EXPECT_EQ(State().CurrentLayer, nullptr);
    EXPECT_EQ(List(5).RowCount(), 0);
    // An image is still selected, so the add command can only be off because there is no layer to
    // add to.
    ASSERT_EQ(List(2).SelectedRows(), std::vector<int>{0});
    EXPECT_FALSE(Choose("miAddQVAImage"));
    for (const char* item : {"miDeleteCImage", "miDeleteAllCImage", "miSaveCImage"}) EXPECT_FALSE(Choose(item)) << item;
    EXPECT_TRUE(Choose("miAddCImage"));  // cancelled
}

TEST_F(LayerWindowTest, RenamingInPlaceKeepsTheEntries) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(3)});
    AddImages({0});
    Rename(0, QStringLiteral("walk"));
    EXPECT_EQ(LayerNames(), std::vector<std::string>{"walk"});
    // An empty name is accepted as well, and the layer keeps its three entries.
    Rename(0, QString());
    ASSERT_EQ(State().Layers.size(), 1u);
    EXPECT_EQ(State().Layers[0]->Name, "");
    EXPECT_EQ(State().Layers[0]->Count(), 3);
}

// The layer whose editor is open, if any (editors closed before are hidden until deleted).
bool EditorOpen(qva::TVirtualList& list) {
    for (QLineEdit* editor : list.viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return true;
    return false;
}

TEST_F(LayerWindowTest, AClickOnASelectedLayerRenamesNothingADoubleClickDoes) {
    qva::TVirtualList& list = List(4);
    Click(list, 0);
    Click(list, 0);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(EditorOpen(list));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(0).center());
    EXPECT_TRUE(EditorOpen(list));
}

TEST_F(LayerWindowTest, EachLayerShowsItsTintAsASwatch) {
    AddLayer("b");
    Tint(0x0000FF);  // red
    SelectLayers({});
    qva::TVirtualList& list = List(4);
    const QImage shown = list.viewport()->grab().toImage();
    auto redPixels = [&](int row) {
        const QRect caption = list.CaptionRect(row);
        int count = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y) {
            for (int x = caption.left(); x < caption.left() + caption.height(); ++x) {
                const QColor pixel = shown.pixelColor(x * shown.width() / list.viewport()->width(),
                                                      y * shown.height() / list.viewport()->height());
                count += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_EQ(redPixels(0), 0);
    EXPECT_GT(redPixels(1), 16);
}

TEST_F(LayerWindowTest, AddCommandsFillTheCompositeList) {
    OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(12, {40, 30, -20, -25}), {}, {{10, 10, 5, 0}}});
    // Twelve frames of image 0 and one placeholder for the empty image 1 make 13 rows.
    AddImages({0, 1});
    EXPECT_EQ(List(5).RowCount(), 13);
    EXPECT_EQ(List(5).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(RowTexts(List(5), 12), qva::TRowTexts{"12"});  // the empty slot's placeholder
    EXPECT_EQ(RowTexts(List(5), 11).at(10), "11");

    // Frames of the frame list's image, also after a composition moved the current image.
    Click(List(2), 2);
    // Row 3 belongs to image 0, so this click moves the current image away from 2 while the frame
    // list still shows image 2; the command must follow the list.
    Click(List(5), 3);
    ASSERT_TRUE(Choose("miAddQVAFrame"));
    ASSERT_EQ(State().CurrentLayer->Count(), 14);
    EXPECT_EQ(State().CurrentLayer->Frames[13].ImageIndex, 2);
    EXPECT_EQ(State().CurrentLayer->Frames[13].FrameIndex, 0);
    // The large frames span -20 to 20 across and -25 to 5 down, the small one 5 to 15 and 0 to 10.
    // Together that is -20 to 20 and -25 to 10, hence 40 x 35 with the origin 20 from the left and
    // 25 from the top.
    EXPECT_EQ(State().CompositeLeft, 20);
    EXPECT_EQ(State().CompositeTop, 25);
    EXPECT_EQ(State().CompositeWidth, 40);
    EXPECT_EQ(State().CompositeHeight, 35);
    EXPECT_EQ(State().Preview.Bitmap.Width(), 40);
    EXPECT_EQ(State().Preview.Bitmap.Height(), 35);

    // Deleting entries keeps the bounds until the next rebuild.
    Click(List(5), 13);
    ASSERT_TRUE(Choose("miDeleteFrame"));
    EXPECT_EQ(State().CurrentLayer->Count(), 13);
    // The small frame alone reached below 5, so a rebuild would now give a height of 30; the old
    // 35 shows that none took place.
    EXPECT_EQ(State().CompositeHeight, 35);
    ASSERT_TRUE(Choose("miDeleteAllFrame"));
    EXPECT_EQ(List(5).RowCount(), 0);
    EXPECT_EQ(State().CurrentLayer->Count(), 0);
}

TEST_F(LayerWindowTest, RangeCommandRemembersItsText) {
    OpenSolidArchive("walk.qva", std::vector<std::vector<SolidFrame>>(10, std::vector<SolidFrame>(2)));

    // Both ends of a range count: 3 - 5 adds three images of two frames, 6 entries. The highest
    // image is 9, so 3 - 10 lies outside.
    Dialogs->InputAnswers = {"3 - 5", "3", "3 - 10"};
    ASSERT_TRUE(Choose("miDeleteImage"));
    EXPECT_EQ(State().CurrentLayer->Count(), 6);
    EXPECT_EQ(List(5).RowCount(), 6);
    // Moves the selection off row 0, because a rebuild is recognised by its return there.
    Click(List(5), 3);
    Choose("miDeleteImage");  // not a range: nothing added, rebuilt
    EXPECT_EQ(List(5).SelectedRows(), std::vector<int>{0});
    Click(List(5), 3);
    // A marker text: had the command written any status at all, it would be gone.
    Control<QLabel>("StatusText1").setText(QStringLiteral("before"));
    Choose("miDeleteImage");  // outside the images: nothing at all
    EXPECT_EQ(Form->StatusText(), "before");
    EXPECT_EQ(List(5).SelectedRows(), std::vector<int>{3});
    Choose("miDeleteImage");  // cancelled: rebuilt

    ASSERT_FALSE(Dialogs->InputRequests.empty());
    EXPECT_EQ(Dialogs->InputRequests[0].Caption, "添加帧 - walk.qva");
    EXPECT_EQ(Dialogs->InputRequests[0].Prompt, "输入要添加的范围：");
    // Each dialog proposes the text entered last, even one that was no range or lay outside the
    // images.
    EXPECT_EQ(Dialogs->ProposedTexts(), (std::vector<std::string>{"100 - 200", "3 - 5", "3", "3 - 10"}));
    EXPECT_EQ(State().CurrentLayer->Count(), 6);
    EXPECT_EQ(List(5).SelectedRows(), std::vector<int>{0});
}

// Fault: a shift-click that shrank the range only unmarked rows, which rebuilt nothing; the
// composite list went on showing the old range and "添加到图层" added to a layer no longer selected.
TEST_F(LayerWindowTest, ShrinkingTheSelectedRangeRebuildsTheCompositeList) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(2), std::vector<SolidFrame>(5), std::vector<SolidFrame>(3)});
    MakeLayers({"two", "five", "three"});
    for (int layer = 0; layer < 3; ++layer) {
        SelectLayers({layer});
        AddImages({layer});
    }
    Click(List(4), 0);
    Click(List(4), 2, Qt::ShiftModifier);
    // The layers hold 2, 5 and 3 entries, so with all three selected the middle one is current.
    ASSERT_EQ(State().CurrentLayer, State().Layers[1].get());
    ASSERT_EQ(List(5).RowCount(), 5);

    Click(List(4), 0, Qt::ShiftModifier);
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(State().CurrentLayer, State().Layers[0].get());
    EXPECT_EQ(List(5).RowCount(), 2);
    AddImages({2});
    // The three frames of image 2 go to layer 0, 2 + 3 = 5, and layer 1 keeps its own 5.
    EXPECT_EQ(State().Layers[0]->Count(), 5);
    EXPECT_EQ(State().Layers[1]->Count(), 5);

    // A ctrl-click that unmarks one layer of two rebuilds as well.
    Click(List(4), 1, Qt::ControlModifier);
    // Both layers now hold 5 entries, so layer 0 is current as the upper one until this click
    // unmarks it.
    Click(List(4), 0, Qt::ControlModifier);
    EXPECT_EQ(List(4).SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(State().CurrentLayer, State().Layers[1].get());
}

TEST_F(LayerWindowTest, TheLayerWithMostEntriesIsCurrentTheUpperOfEquals) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(5), std::vector<SolidFrame>(8)});
    MakeLayers({"five", "eight", "eight too"});
    SelectLayers({0});
    AddImages({0});
    SelectLayers({1});
    AddImages({1});
    SelectLayers({2});
    AddImages({1});

    SelectLayers({0, 1});
    EXPECT_EQ(State().CurrentLayer, State().Layers[1].get());
    EXPECT_EQ(List(5).RowCount(), 8);
    SelectLayers({1, 2});
    EXPECT_EQ(State().CurrentLayer, State().Layers[1].get());
    // Layer 2 has 8 entries against 5, and the order in which the two are clicked does not matter.
    SelectLayers({2, 0});
    EXPECT_EQ(State().CurrentLayer, State().Layers[2].get());
    EXPECT_EQ(RowTexts(List(5), 0), (qva::TRowTexts{"0", "1", "1", "0", "0"}));
}

TEST_F(StackedLayersTest, PreviewStacksTheSelectedLayersInListOrder) {
    Click(List(5), 1);
    EXPECT_EQ(PreviewPixel(0, 0), qvatest::kRed565);
    // Layer b comes later in the list and is drawn over a, so its blue covers the red where they
    // overlap.
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kBlue565);
    Click(List(5), 4);
    // Layer a has only three entries, so in row 4 nothing of it is drawn and the white background
    // shows at this pixel.
    EXPECT_EQ(PreviewPixel(0, 0), qvatest::kWhite565);
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kBlue565);
    EXPECT_EQ(Control<qva::TPreviewImage>("Image1").Picture().width(), 4);
}

TEST_F(StackedLayersTest, DraggingMovesTheStackingOrder) {
    qva::TVirtualList& list = List(4);
    SelectLayers({1});
    const QPoint onB = list.CaptionRect(1).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    EXPECT_TRUE(State().Dragging);
    // The row moves while the button is still down; the release only ends the drag.
    QTest::mouseMove(list.viewport(), list.CaptionRect(0).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(0).center());
    EXPECT_FALSE(State().Dragging);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});

    SelectLayers({0, 1});
    Click(List(5), 1);
    // After the swap a is drawn last, so the overlap that was blue is now red.
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kRed565);
}

class DragFiveLayersTest : public LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        MakeLayers({"a", "b", "c", "d", "e"});
        SelectLayers({3, 1});  // b, clicked last, has the focus
    }
};

TEST_F(DragFiveLayersTest, MovesEverySelectedLayerOrNone) {
    qva::TVirtualList& list = List(4);
    const QPoint onB = list.CaptionRect(1).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    ASSERT_TRUE(State().Dragging);
    // The press falls on a row that is already selected and must not reduce the selection to that
    // row, or d would be left behind.
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 3}));

    QTest::mouseMove(list.viewport(), list.CaptionRect(2).center());
    // Both selected layers go down by one, b from 1 to 2 and d from 3 to 4, and the layers between
    // them move up.
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(State().DragIndex, 2);

    QTest::mouseMove(list.viewport(), list.CaptionRect(3).center());  // d is last already
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    // Layer d cannot go below row 4, so b stays too, and DragIndex keeps the row where b really is
    // instead of the row under the pointer.
    EXPECT_EQ(State().DragIndex, 2);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(3).center());
    EXPECT_FALSE(State().Dragging);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 4}));
}

// Fault: Qt applied a press on a selected row on release, and a release off the rows cleared
// the selection, so a drag that ended below the last row deselected every layer.
TEST_F(DragFiveLayersTest, ReleasingADragBelowTheLastRowOnlyEndsIt) {
    qva::TVirtualList& list = List(4);
    const QPoint below(list.CaptionRect(1).center().x(), list.RowRect(4).bottom() + 12);
    // The point must lie inside the viewport and yet on no row, otherwise the test would exercise
    // a different case.
    ASSERT_LT(below.y(), list.viewport()->height());
    ASSERT_LT(list.RowAt(below), 0);

    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(1).center());
    QTest::mouseMove(list.viewport(), below);  // no row there: nothing moves
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_FALSE(State().Dragging);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 3}));

    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(1).center());
    QTest::mouseMove(list.viewport(), list.CaptionRect(2).center());  // b and d move down
    QTest::mouseMove(list.viewport(), below);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 4}));
    // Layers b and d are both empty, so the upper of the two, now in row 2, is current.
    EXPECT_EQ(State().CurrentLayer, State().Layers[2].get());
}

TEST_F(DragFiveLayersTest, APressOutsideTheCaptionStartsNoDrag) {
    qva::TVirtualList& list = List(4);
    const QRect caption = list.CaptionRect(1);
    const QPoint secondColumn(caption.right() + 20, caption.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, secondColumn);
    EXPECT_FALSE(State().Dragging);
    // Outside the caption a click is an ordinary selection, so d loses its mark.
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{1});

    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, secondColumn);
    QTest::mouseMove(list.viewport(), list.CaptionRect(3).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(3).center());
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(LayerWindowTest, DraggingPastTheEdgesScrollsOneRowPerMove) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(std::to_string(i));
    MakeLayers(names);
    qva::TVirtualList& list = List(4);
    const int fit = list.FullyVisibleRowCount();
    ASSERT_GT(fit, 1);
    ASSERT_LT(fit, 30);
    list.scrollTo(list.model()->index(20, 0), QAbstractItemView::PositionAtTop);
    // Read back instead of taken as 20, since a list cannot scroll past its end and may place that
    // row lower.
    const int top = list.TopRow();
    ASSERT_GT(top, 0);
    SelectLayers({top});

    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(top).center());
    ASSERT_TRUE(State().Dragging);
    QTest::mouseMove(list.viewport(), QPoint(10, -5));
    EXPECT_EQ(list.TopRow(), top - 1);
    // Every move event above the edge scrolls by one row; the position differs by a pixel so that
    // it is a new move.
    QTest::mouseMove(list.viewport(), QPoint(10, -6));
    EXPECT_EQ(list.TopRow(), top - 2);
    EXPECT_EQ(LayerNames(), names);  // no row under the pointer: nothing moved
    // After two steps up, rows top - 2 to top - 3 + fit are fully visible. The row after them is
    // cut off or hidden, so a point under its bottom lies below the viewport.
    const QPoint below(10, list.RowRect(top - 2 + fit).bottom() + 2);
    QTest::mouseMove(list.viewport(), below);
    EXPECT_EQ(list.TopRow(), top - 1);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_FALSE(State().Dragging);
}

TEST_F(StackedLayersTest, ColorationOfSeveralLayersOpensAtWhite) {
    Tint(0xFF0000);  // blue: the red frames turn black
    Click(List(5), 1);
    EXPECT_EQ(PreviewPixel(0, 0), 0);
    // Puts an archive frame into the preview, so that the composite's width of 4 below proves the
    // cancelled dialog drew the composite row again.
    Click(List(3), 1);  // the preview shows an archive frame
    Choose("miColoration");  // cancelled: the colours stay, the composite row is drawn again
    ASSERT_EQ(State().Preview.Bitmap.Width(), 4);
    EXPECT_EQ(PreviewPixel(0, 0), 0);
    Dialogs->ColorAnswers = {0x00FF00};
    Choose("miColoration");
    // Both layers were already blue by the second request, yet with several selected the dialog
    // opens at white; a single layer opens at its own tint, as the next part shows.
    EXPECT_EQ(Dialogs->ColorRequests, (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(State().Layers[0]->Tint, 0x00FF00u);
    EXPECT_EQ(State().Layers[1]->Tint, 0x00FF00u);
    EXPECT_EQ(PreviewPixel(0, 0), qva::TintRgb565(qva::ColorToRgb565(0x00FF00), qvatest::kRed565));

    SelectLayers({1});
    Tint(0x123456);
    EXPECT_EQ(Dialogs->ColorRequests.back(), 0x00FF00u);
    EXPECT_EQ(State().Layers[1]->Tint, 0x123456u);
    EXPECT_EQ(State().Layers[0]->Tint, 0x00FF00u);
}

TEST_F(StackedLayersTest, PerLayerExportsAskForEachLayer) {
    Dialogs->SaveAnswers = {"", Folder.File("b")};
    ASSERT_TRUE(Choose("miSaveCImageAsBMP"));  // the dialog for a is cancelled, b's is shown
    ASSERT_EQ(Dialogs->SaveRequests.size(), 2u);
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "位图(*.bmp)|*.bmp|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*");
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "a");
    EXPECT_EQ(Dialogs->SaveRequests[1].FileName, "b");
    std::vector<std::string> files;
    for (const std::string& name : Folder.Names()) {
        if (name.rfind("b_", 0) == 0) files.push_back(name);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"b_0.bmp", "b_1.bmp", "b_2.bmp", "b_3.bmp", "b_4.bmp"}));
    // Layer a's three entries are not in the total, because its dialog was cancelled.
    EXPECT_EQ(Dialogs->ProgressTotals, std::vector<int>{5});
    EXPECT_EQ(Form->StatusText(), "已保存 5 个文件到 " + Folder.File(""));

    Dialogs->SaveAnswers = {Folder.File("ta"), Folder.File("tb")};
    Dialogs->CancelAfterFiles = 1;
    ASSERT_TRUE(Choose("miSaveCImageAsTGA"));  // cancelled after the first file: stops there
    // The requests go on counting from the BMP export, so number 2 is the first TGA dialog, and it
    // opens in the folder saved to before.
    EXPECT_EQ(Dialogs->SaveRequests[2].InitialDir, Folder.File(""));
    EXPECT_EQ(Dialogs->SaveRequests.back().Filter, "TGA 图形(*.tga)|*.tga|PNG 图形(*.png)|*.png|所有文件(*.*)|*.*");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("ta_0.tga")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("ta_1.tga")));
    // The cancel ends the whole command and not just the current layer: tb had an answer and still
    // gets no file.
    EXPECT_FALSE(std::filesystem::exists(Folder.File("tb_0.tga")));
    EXPECT_EQ(qvatest::ReadTga(Folder.File("ta_0.tga")).Width, 4);
}

TEST_F(StackedLayersTest, StackedExportWritesEveryRow) {
    Rename(1, QString());
    SelectLayers({0, 1});
    Dialogs->SaveAnswers = {Folder.File("walk")};
    ASSERT_TRUE(Choose("miSaveCImage"));
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "a");
    // The stacked export has as many rows as the longest layer, five; from row 3 on only b
    // contributes and the background shows at pixel 0, 0.
    for (int row = 0; row < 5; ++row) {
        const qvatest::Bmp bmp = qvatest::ReadBmp(Folder.File("walk_" + std::to_string(row) + ".bmp"));
        EXPECT_EQ(bmp.At(0, 0), row < 3 ? qvatest::kRed565 : qvatest::kWhite565) << row;
        EXPECT_EQ(bmp.At(1, 1), qvatest::kBlue565) << row;
    }
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "位图(*.bmp)|*.bmp|所有文件(*.*)|*.*");  // stacked composites are BMP only
    EXPECT_EQ(Form->StatusText(), "已保存 5 个文件到 " + Folder.File(""));
    Choose("miSaveCImage");  // cancelled; opens where the last one saved
    EXPECT_EQ(Dialogs->SaveRequests.back().InitialDir, Folder.File(""));
}

TEST_F(StackedLayersTest, ClosingTheArchiveDetachesItsEntries) {
    ASSERT_TRUE(Choose("miCloseQVA"));
    ASSERT_TRUE(State().Archives.empty());
    for (const auto& layer : State().Layers) {
        // The layers outlive the archive, so an entry that kept its pointer would refer to a
        // closed archive.
        for (const qva::TMyFrame& entry : layer->Frames) EXPECT_EQ(entry.Archive, nullptr);
    }
    EXPECT_EQ(List(5).RowCount(), 5);
    EXPECT_EQ(State().CompositeWidth, 0);
    EXPECT_EQ(RowTexts(List(5), 0), (qva::TRowTexts{"0", "0", "0", "-2147483648", "-2147483648"}));
    Click(List(5), 2);
    EXPECT_TRUE(State().Preview.Bitmap.Empty());

    // Every dialog has an answer, so missing files cannot be put down to a cancelled dialog.
    Dialogs->SaveAnswers = {Folder.File("x"), Folder.File("y"), Folder.File("z")};
    Choose("miSaveCImageAsBMP");
    Choose("miSaveCImageAsTGA");
    Choose("miSaveCImage");
    // Exported names join prefix and number with an underscore, so a name containing one would be
    // an exported file.
    for (const std::string& name : Folder.Names()) EXPECT_EQ(name.find('_'), std::string::npos) << name;
}

}  // namespace
