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
#include "window_fixture.h"

namespace {

using qvatest::SolidFrame;

// The window's dialogs, with the input dialog answered from a queue as well.
class LayerDialogs : public qvatest::ScriptedDialogs {
public:
    struct InputRequest {
        std::string Caption;
        std::string Prompt;
        std::string Text;
    };
    std::deque<std::string> InputAnswers;  // empty: cancel
    std::vector<InputRequest> InputRequests;

    std::vector<std::string> ProposedTexts() const {
        std::vector<std::string> texts;
        for (const InputRequest& request : InputRequests) texts.push_back(request.Text);
        return texts;
    }

    std::optional<std::string> InputText(const std::string& caption, const std::string& prompt,
                                         const std::string& text) override {
        InputRequests.push_back({caption, prompt, text});
        if (InputAnswers.empty()) return std::nullopt;
        std::string answer = InputAnswers.front();
        InputAnswers.pop_front();
        return answer;
    }

    // An empty answer in SaveAnswers cancels that dialog.
    std::optional<std::string> SaveFile(const std::string& filter, const std::string& fileName,
                                        const std::string& initialDir) override {
        auto answer = ScriptedDialogs::SaveFile(filter, fileName, initialDir);
        if (answer && answer->empty()) return std::nullopt;
        return answer;
    }
};

// A composite list row's eleven texts, the given ones first.
qva::TRowTexts CompositeRow(std::vector<std::string> texts) {
    texts.resize(11);
    return texts;
}

class LayerWindowTest : public qvatest::WindowTest {
protected:
    void SetUp() override {
        auto dialogs = std::make_unique<LayerDialogs>();
        Input = dialogs.get();
        Dialogs = dialogs.get();
        Form = std::make_unique<qva::TFormMain>(std::move(dialogs));
        Form->show();
    }

    // Writes an archive of solid frames, one image per list, and opens it.
    std::string OpenSolidArchive(const std::string& name, const std::vector<std::vector<SolidFrame>>& images) {
        qvatest::ArchiveBuilder builder;
        for (const auto& frames : images) {
            if (frames.empty()) {
                builder.AddEmptySlot();
            } else {
                qvatest::AddSolidImage(builder, frames);
            }
        }
        const std::string path = Folder.File(name);
        builder.WriteFile(path);
        Open({path});
        return path;
    }

    // Replaces the layers by new ones with these names, none selected.
    void MakeLayers(const std::vector<std::string>& names) {
        Form->miDeleteAllCImageClick();
        for (const std::string& name : names) Form->AddLayer(name);
        SelectLayers({});
    }

    void SelectLayers(const std::vector<int>& rows) {
        for (int row = 0; row < Form->ListView4->RowCount(); ++row) {
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) Form->ListView4->SetSelected(row, false);
        }
        for (int row : rows) Form->ListView4->SetSelected(row, true);
    }

    // Adds images of the current archive to the current layer through "添加到图层".
    void AddImages(const std::vector<int>& images) {
        for (int row = 0; row < Form->ListView2->RowCount(); ++row) Form->ListView2->SetSelected(row, false);
        for (int image : images) Form->ListView2->SetSelected(image, true);
        Form->PopupMenu2Popup();
        ASSERT_TRUE(Form->miAddQVAImage->isEnabled());
        Form->miAddQVAImage->trigger();
    }

    std::vector<std::string> LayerNames() const {
        std::vector<std::string> names;
        for (const auto& layer : Form->Layers) names.push_back(layer->Name);
        return names;
    }

    std::uint16_t PreviewPixel(int x, int y) const {
        std::uint16_t pixel = 0;
        std::memcpy(&pixel, Form->PreviewBitmap.ScanLine(y) + 2 * x, sizeof pixel);
        return pixel;
    }

    LayerDialogs* Input = nullptr;
};

TEST_F(LayerWindowTest, StartsWithOneLayerAndCountsNamesOnward) {
    ASSERT_EQ(LayerNames(), (std::vector<std::string>{"图层1"}));
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[0].get());
    EXPECT_EQ(Form->ListView4->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->ListView5->RowCount(), 0);

    Input->InputAnswers = {"图层2"};
    Form->miAddCImageClick();  // accepted as proposed
    Form->miAddCImageClick();  // cancelled
    Input->InputAnswers = {"", "walk"};
    Form->miAddCImageClick();  // an empty name
    Form->miAddCImageClick();
    ASSERT_FALSE(Input->InputRequests.empty());
    EXPECT_EQ(Input->InputRequests[0].Caption, "新建图层");
    EXPECT_EQ(Input->InputRequests[0].Prompt, "输入新建图层的标题（随意的）：");
    EXPECT_EQ(Input->ProposedTexts(), (std::vector<std::string>{"图层2", "图层3", "图层3", "图层4"}));
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"图层1", "图层2", "", "walk"}));
    EXPECT_EQ(Form->ListView4->SelectedRows(), std::vector<int>{3});
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[3].get());
    EXPECT_EQ(Form->StatusText(), "就绪");
    EXPECT_EQ(Form->ListView4Data(3), (qva::TRowTexts{"walk", "0", "3"}));
}

TEST_F(LayerWindowTest, DeletingLayersResetsTheCurrentOne) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(2)});
    MakeLayers({"a", "b", "c", "d"});
    SelectLayers({3});
    AddImages({0});
    SelectLayers({1, 3});
    Form->miDeleteCImageClick();
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(Form->ListView4->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[0].get());

    Form->miDeleteAllCImageClick();
    EXPECT_TRUE(Form->Layers.empty());
    EXPECT_EQ(Form->CurrentLayer, nullptr);
    EXPECT_EQ(Form->ListView5->RowCount(), 0);
    Form->ListView2->SetSelected(0, true);
    Form->PopupMenu2Popup();
    EXPECT_FALSE(Form->miAddQVAImage->isEnabled());
    Form->PopupMenu4Popup();
    EXPECT_TRUE(Form->miAddCImage->isEnabled());
    EXPECT_FALSE(Form->miDeleteCImage->isEnabled());
    EXPECT_FALSE(Form->miDeleteAllCImage->isEnabled());
    EXPECT_FALSE(Form->miSaveCImage->isEnabled());
}

TEST_F(LayerWindowTest, RenamingInPlaceKeepsTheEntries) {
    OpenSolidArchive("a.qva", {std::vector<SolidFrame>(3)});
    AddImages({0});
    Form->ListView4Edited(0, QString());
    Form->ListView4Edited(5, QStringLiteral("nobody"));
    ASSERT_EQ(Form->Layers.size(), 1u);
    EXPECT_EQ(Form->Layers[0]->Name, "");
    EXPECT_EQ(Form->Layers[0]->Count(), 3);
}

TEST_F(LayerWindowTest, AddCommandsFillTheCompositeList) {
    OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(12, {40, 30, -20, -25}), {}, {{10, 10, 5, 0}}});
    AddImages({0, 1});
    EXPECT_EQ(Form->ListView5->RowCount(), 13);
    EXPECT_EQ(Form->ListView5->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(Form->ListView5Data(12), CompositeRow({"12"}));  // the empty slot's placeholder
    EXPECT_EQ(Form->ListView5Data(11).at(10), "11");

    // Frames of the frame list's image, also after a composition moved the current image.
    Form->ListView2->SelectRow(2);
    Form->CurrentArchive->SelectImage(0);
    Form->ListView3->SetSelected(0, true);
    Form->PopupMenu3Popup();
    ASSERT_TRUE(Form->miAddQVAFrame->isEnabled());
    Form->miAddQVAFrame->trigger();
    ASSERT_EQ(Form->CurrentLayer->Count(), 14);
    EXPECT_EQ(Form->CurrentLayer->Frames[13].ImageIndex, 2);
    EXPECT_EQ(Form->CurrentLayer->Frames[13].FrameIndex, 0);
    EXPECT_EQ(Form->CompositeLeft, 20);
    EXPECT_EQ(Form->CompositeTop, 25);
    EXPECT_EQ(Form->CompositeWidth, 40);
    EXPECT_EQ(Form->CompositeHeight, 35);
    EXPECT_EQ(Form->PreviewBitmap.Width(), 40);
    EXPECT_EQ(Form->PreviewBitmap.Height(), 35);

    // Deleting entries keeps the bounds until the next rebuild.
    Form->ListView5->SetSelected(0, false);
    Form->ListView5->SetSelected(13, true);
    Form->miDeleteFrameClick();
    EXPECT_EQ(Form->CurrentLayer->Count(), 13);
    EXPECT_EQ(Form->CompositeHeight, 35);
    Form->miDeleteAllFrameClick();
    EXPECT_EQ(Form->ListView5->RowCount(), 0);
    EXPECT_EQ(Form->CurrentLayer->Count(), 0);
}

TEST_F(LayerWindowTest, RangeCommandRemembersItsText) {
    OpenSolidArchive("walk.qva", std::vector<std::vector<SolidFrame>>(10, std::vector<SolidFrame>(2)));
    Form->PopupMenu5Popup();
    EXPECT_TRUE(Form->miDeleteImage->isEnabled());

    Input->InputAnswers = {"3 - 5", "3", "3 - 10"};
    Form->miDeleteImage->trigger();
    EXPECT_EQ(Form->CurrentLayer->Count(), 6);
    EXPECT_EQ(Form->ListView5->RowCount(), 6);
    Form->miDeleteImage->trigger();  // not a range: nothing added, rebuilt
    EXPECT_EQ(Form->ListView5->SelectedRows(), std::vector<int>{0});
    Form->ListView5->SetSelected(3, true);
    Form->SetStatusText("before");
    Form->miDeleteImage->trigger();  // outside the images: nothing at all
    EXPECT_EQ(Form->StatusText(), "before");
    EXPECT_TRUE(Form->ListView5->Selected(3));
    Form->miDeleteImage->trigger();  // cancelled: rebuilt

    ASSERT_FALSE(Input->InputRequests.empty());
    EXPECT_EQ(Input->InputRequests[0].Caption, "添加帧 - walk.qva");
    EXPECT_EQ(Input->InputRequests[0].Prompt, "输入要添加的范围：");
    EXPECT_EQ(Input->ProposedTexts(), (std::vector<std::string>{"100 - 200", "3 - 5", "3", "3 - 10"}));
    EXPECT_EQ(Form->CurrentLayer->Count(), 6);
    EXPECT_FALSE(Form->ListView5->Selected(3));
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
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[1].get());
    EXPECT_EQ(Form->ListView5->RowCount(), 8);
    SelectLayers({1, 2});
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[1].get());
    SelectLayers({2, 0});
    EXPECT_EQ(Form->CurrentLayer, Form->Layers[2].get());
    EXPECT_EQ(Form->ListView5Data(0), CompositeRow({"0", "1", "1", "0", "0"}));
}

// Layer a: three red 4 x 4 frames; layer b: five blue 2 x 2 frames inside them.
class StackedLayersTest : public LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        OpenSolidArchive("walk.qva", {std::vector<SolidFrame>(3, {4, 4, 0, 0, qvatest::kRed}),
                                      std::vector<SolidFrame>(5, {2, 2, 1, 1, qvatest::kBlue})});
        MakeLayers({"a", "b"});
        SelectLayers({0});
        AddImages({0});
        SelectLayers({1});
        AddImages({1});
        SelectLayers({0, 1});
    }
};

TEST_F(StackedLayersTest, PreviewStacksTheSelectedLayersInListOrder) {
    Form->ListView5->SelectRow(1);
    EXPECT_EQ(PreviewPixel(0, 0), qvatest::kRed565);
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kBlue565);
    Form->ListView5->SelectRow(4);
    EXPECT_EQ(PreviewPixel(0, 0), qvatest::kWhite565);
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kBlue565);
    EXPECT_EQ(Form->Image1->Picture().width(), 4);
}

TEST_F(StackedLayersTest, DraggingMovesTheStackingOrder) {
    qva::TVirtualList& list = *Form->ListView4;
    SelectLayers({1});
    const QPoint onB = list.CaptionRect(1).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    EXPECT_TRUE(Form->Dragging);
    QTest::mouseMove(list.viewport(), list.CaptionRect(0).center());
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(0).center());
    EXPECT_FALSE(Form->Dragging);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(list.SelectedRows(), std::vector<int>{0});

    SelectLayers({0, 1});
    Form->ListView5->SelectRow(1);
    EXPECT_EQ(PreviewPixel(1, 1), qvatest::kRed565);
}

class DragFiveLayersTest : public LayerWindowTest {
protected:
    void SetUp() override {
        LayerWindowTest::SetUp();
        MakeLayers({"a", "b", "c", "d", "e"});
        SelectLayers({1, 3});
        Form->ListView4->SetFocused(1);
    }
};

TEST_F(DragFiveLayersTest, MovesEverySelectedLayerOrNone) {
    qva::TVirtualList& list = *Form->ListView4;
    const QPoint onB = list.CaptionRect(1).center();
    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, onB);
    ASSERT_TRUE(Form->Dragging);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{1, 3}));

    QTest::mouseMove(list.viewport(), list.CaptionRect(2).center());
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 4}));
    EXPECT_EQ(Form->DragIndex, 2);

    QTest::mouseMove(list.viewport(), list.CaptionRect(3).center());  // d is last already
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"a", "c", "b", "e", "d"}));
    EXPECT_EQ(Form->DragIndex, 2);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(3).center());
    EXPECT_FALSE(Form->Dragging);
    EXPECT_EQ(list.SelectedRows(), (std::vector<int>{2, 4}));
}

TEST_F(DragFiveLayersTest, APressOutsideTheCaptionStartsNoDrag) {
    qva::TVirtualList& list = *Form->ListView4;
    const QRect caption = list.CaptionRect(1);
    const QPoint secondColumn(caption.right() + 20, caption.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, secondColumn);
    EXPECT_FALSE(Form->Dragging);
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
    qva::TVirtualList& list = *Form->ListView4;
    const int fit = list.FullyVisibleRowCount();
    ASSERT_GT(fit, 1);
    ASSERT_LT(fit, 30);
    list.scrollTo(list.model()->index(20, 0), QAbstractItemView::PositionAtTop);
    const int top = list.TopRow();
    ASSERT_GT(top, 0);
    SelectLayers({top});

    QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.CaptionRect(top).center());
    ASSERT_TRUE(Form->Dragging);
    QTest::mouseMove(list.viewport(), QPoint(10, -5));
    EXPECT_EQ(list.TopRow(), top - 1);
    QTest::mouseMove(list.viewport(), QPoint(10, -6));
    EXPECT_EQ(list.TopRow(), top - 2);
    EXPECT_EQ(LayerNames(), names);  // no row under the pointer: nothing moved
    const QPoint below(10, list.RowRect(top - 2 + fit).bottom() + 2);
    QTest::mouseMove(list.viewport(), below);
    EXPECT_EQ(list.TopRow(), top - 1);
    QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, below);
    EXPECT_FALSE(Form->Dragging);
}

TEST_F(StackedLayersTest, ColorationOfSeveralLayersOpensAtWhite) {
    for (auto& layer : Form->Layers) layer->Tint = 0xFF0000;  // blue: the red frames turn black
    Form->ListView5->SetSelected(0, false);
    Form->ListView5->SelectRow(1);
    EXPECT_EQ(PreviewPixel(0, 0), 0);
    Form->Layers[0]->Tint = 0xFFFFFF;
    Form->miColorationClick();  // cancelled: colours stay, the row is drawn again
    EXPECT_EQ(PreviewPixel(0, 0), qvatest::kRed565);
    EXPECT_EQ(Form->Layers[1]->Tint, 0xFF0000u);
    Form->miColorationClick();
    Dialogs->ColorAnswers = {0x00FF00};
    Form->miColorationClick();
    EXPECT_EQ(Dialogs->ColorRequests, (std::vector<std::uint32_t>{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_EQ(Form->Layers[0]->Tint, 0x00FF00u);
    EXPECT_EQ(Form->Layers[1]->Tint, 0x00FF00u);
    EXPECT_EQ(PreviewPixel(0, 0), qva::TintRgb565(qva::ColorToRgb565(0x00FF00), qvatest::kRed565));

    SelectLayers({1});
    Dialogs->ColorAnswers = {0x123456};
    Form->miColorationClick();
    EXPECT_EQ(Dialogs->ColorRequests.back(), 0x00FF00u);
    EXPECT_EQ(Form->Layers[1]->Tint, 0x123456u);
    EXPECT_EQ(Form->Layers[0]->Tint, 0x00FF00u);
}

TEST_F(StackedLayersTest, PerLayerExportsAskForEachLayer) {
    Dialogs->SaveAnswers = {"", Folder.File("b")};
    Form->miSaveCImageAsBMPClick();  // the dialog for a is cancelled, b's is shown
    ASSERT_EQ(Dialogs->SaveRequests.size(), 2u);
    EXPECT_EQ(Dialogs->SaveRequests[0].Filter, "位图(*.bmp)|*.bmp|所有文件(*.*)|*.*");
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "a");
    EXPECT_EQ(Dialogs->SaveRequests[1].FileName, "b");
    std::vector<std::string> files;
    for (const std::string& name : Folder.Names()) {
        if (name.rfind("b_", 0) == 0) files.push_back(name);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"b_0.bmp", "b_1.bmp", "b_2.bmp", "b_3.bmp", "b_4.bmp"}));
    EXPECT_EQ(Dialogs->ProgressTotals, std::vector<int>{5});
    EXPECT_EQ(Form->StatusText(), "就绪");
    EXPECT_EQ(Form->SaveDialog1.InitialDir, Folder.File(""));

    Dialogs->SaveAnswers = {Folder.File("ta"), Folder.File("tb")};
    Dialogs->CancelAfterFiles = 1;
    Form->miSaveCImageAsTGAClick();  // cancelled after the first file: stops there
    EXPECT_EQ(Dialogs->SaveRequests.back().Filter, "TGA 图形(*.tga)|*.tga|所有文件(*.*)|*.*");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("ta_0.tga")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("ta_1.tga")));
    EXPECT_FALSE(std::filesystem::exists(Folder.File("tb_0.tga")));
    EXPECT_EQ(qvatest::ReadTga(Folder.File("ta_0.tga")).Width, 4);
}

TEST_F(StackedLayersTest, StackedExportWritesEveryRow) {
    Form->Layers[1]->Name = "";
    Dialogs->SaveAnswers = {Folder.File("walk")};
    Form->miSaveCImageClick();
    ASSERT_EQ(Dialogs->SaveRequests.size(), 1u);
    EXPECT_EQ(Dialogs->SaveRequests[0].FileName, "a");
    for (int row = 0; row < 5; ++row) {
        const qvatest::Bmp bmp = qvatest::ReadBmp(Folder.File("walk_" + std::to_string(row) + ".bmp"));
        EXPECT_EQ(bmp.At(0, 0), row < 3 ? qvatest::kRed565 : qvatest::kWhite565) << row;
        EXPECT_EQ(bmp.At(1, 1), qvatest::kBlue565) << row;
    }
    EXPECT_EQ(Form->SaveDialog1.InitialDir, Folder.File(""));
    EXPECT_EQ(Form->StatusText(), "就绪");
}

TEST_F(StackedLayersTest, ClosingTheArchiveDetachesItsEntries) {
    Form->ListView1->SetSelected(0, true);
    Form->miCloseQVAClick();
    ASSERT_TRUE(Form->Archives.empty());
    for (const auto& layer : Form->Layers) {
        for (const qva::TMyFrame& entry : layer->Frames) EXPECT_EQ(entry.Archive, nullptr);
    }
    EXPECT_EQ(Form->ListView5->RowCount(), 5);
    EXPECT_EQ(Form->CompositeWidth, 0);
    EXPECT_EQ(Form->ListView5Data(0), CompositeRow({"0", "0", "0", "-2147483648", "-2147483648"}));
    Form->ListView5->SelectRow(2);
    EXPECT_TRUE(Form->PreviewBitmap.Empty());

    Dialogs->SaveAnswers = {Folder.File("x"), Folder.File("y"), Folder.File("z")};
    Form->miSaveCImageAsBMPClick();
    Form->miSaveCImageAsTGAClick();
    Form->miSaveCImageClick();
    for (const std::string& name : Folder.Names()) EXPECT_EQ(name.find('_'), std::string::npos) << name;
}

}  // namespace
