// The preview pane: drawing the selected frame, the two colour commands and the copy.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include "window_fixture.h"

namespace qvatest {
namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kPureRed = 0x0000FF;  // red in the low byte

class PreviewTest : public WindowTest {};

TEST_F(PreviewTest, OddWidthFrameIsDrawnTopRowFirstIntoPaddedRows) {
    const std::string path = Archive("a.qva", {3});
    Open({path});
    Click(List(3), 2);  // 5 x 2 pixels
    EXPECT_EQ(State().Preview.Bitmap.Width(), 5);
    // 5 pixels of 2 bytes take 10 bytes, and each row is padded to a multiple of 4, so 12.
    EXPECT_EQ(State().Preview.Bitmap.RowPitch(), 12);
    EXPECT_EQ(Control("Image1").size(), QSize(5, 2));
    // RenderedFrame takes image, frame, background and tint in that order; white is the starting
    // value of both colours.
    ExpectPreview(RenderedFrame(path, 0, 2, kWhite, kWhite));
}

// The composite list reads its entries' frames without moving the archive's current image, so a
// frame row still shows a frame of the image the frame list was built for.
TEST_F(PreviewTest, FrameRowShowsItsOwnImageAfterTheCompositeListPainted) {
    const std::string path = Archive("a.qva", {3, 3});
    Open({path});
    Click(List(4), 0);  // the first layer
    Click(List(2), 1);
    ASSERT_TRUE(Choose("miAddQVAImage"));  // image 1's frames into the layer
    ASSERT_EQ(List(5).RowCount(), 3);
    Click(List(2), 0);
    // Rendering the list into a pixmap makes it ask for its row texts without waiting for a real
    // paint.
    List(5).grab();  // paints the composite rows, asking for their texts
    // Makes sure the rows really had details to show; otherwise the check on the current image
    // would prove nothing.
    ASSERT_GT(RowTexts(List(5), 1).size(), 1u);
    EXPECT_EQ(State().CurrentArchive->CurrentImage(), 0);
    // Both images have 3 frames, so a wrong current image would not show in the row count, only in
    // the picture.
    Click(List(3), 1);
    ExpectPreview(RenderedFrame(path, 0, 1, kWhite, kWhite));
}

TEST_F(PreviewTest, BackgroundColourRedrawsTheFrameOnIt) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    Click(List(3), 1);

    Dialogs->ColorAnswers.push_back(kBlack);
    Choose("miBGColor");
    // The dialog is asked with the colour in use, which is still white at this point.
    EXPECT_EQ(Dialogs->ColorRequests, std::vector<std::uint32_t>{kWhite});
    EXPECT_EQ(State().BGColor, kBlack);
    EXPECT_EQ(Form->StatusText(), "就绪");
    const qva::TBitmap16 onBlack = RenderedFrame(path, 0, 1, kBlack, kWhite);
    ExpectPreview(onBlack);
    // Guards the check above: if the frame looked the same on both backgrounds, a preview that was
    // not redrawn would pass too.
    EXPECT_NE(onBlack.Storage(), RenderedFrame(path, 0, 1, kWhite, kWhite).Storage());

    Dialogs->ColorAnswers.push_back(kWhite);
    Choose("miBGColor");
    ExpectPreview(RenderedFrame(path, 0, 1, kWhite, kWhite));
}

TEST_F(PreviewTest, TintColourRedrawsTheFrameTinted) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    Dialogs->ColorAnswers.push_back(kPureRed);
    Choose("miChooseColor");
    EXPECT_EQ(State().TintColor, kPureRed);
    // No row was clicked: opening the archive already selected frame 0 of image 0.
    ExpectPreview(RenderedFrame(path, 0, 0, kWhite, kPureRed));
}

TEST_F(PreviewTest, CancelledColourChangesNothing) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    // With no colour answer queued, both dialogs count as cancelled.
    Choose("miChooseColor");
    Choose("miBGColor");
    EXPECT_EQ(State().TintColor, kWhite);
    EXPECT_EQ(State().BGColor, kWhite);
    EXPECT_EQ(Form->StatusText(), "就绪");
    ExpectPreview(RenderedFrame(path, 0, 0, kWhite, kWhite));
}

TEST_F(PreviewTest, ColourChosenWithoutSelectedFrameIsUsedByTheNextFrameShown) {
    const std::string path = Archive("a.qva", {2});
    Open({path});
    // Opening selected frame 0, and a Ctrl+click on a selected row takes it out of the selection
    // again.
    Click(List(3), 0, Qt::ControlModifier);
    ASSERT_TRUE(List(3).SelectedRows().empty());
    // Taken as a copy, because a redraw would change the bitmap's own storage.
    const std::vector<std::uint8_t> before = State().Preview.Bitmap.Storage();
    Dialogs->ColorAnswers.push_back(kBlack);
    Choose("miBGColor");
    // Without a selected frame the new colour is stored but nothing is redrawn; the click below is
    // the first to use it.
    EXPECT_EQ(State().Preview.Bitmap.Storage(), before);

    Click(List(3), 1);
    ExpectPreview(RenderedFrame(path, 0, 1, kBlack, kWhite));
}

TEST_F(PreviewTest, ColourChosenWhileTheFrameListIsStaleShowsFrameZeroOfTheFirstSelectedImage) {
    const std::string path = Archive("a.qva", {2, 3, 4});
    Open({path});
    Click(List(2), 1);
    Click(List(2), 2, Qt::ControlModifier);
    Click(List(3), 2);  // frame 2 of image 2
    Choose("miSaveQVAImage");  // cancelled, which leaves the frame list stale

    Dialogs->ColorAnswers.push_back(kBlack);
    Choose("miBGColor");
    // The list is rebuilt for image 1, the first of the two selected, which has 3 frames; image 2,
    // shown before, has 4.
    EXPECT_EQ(List(3).RowCount(), 3);
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{0});
    ExpectPreview(RenderedFrame(path, 1, 0, kBlack, kWhite));
}

TEST_F(PreviewTest, CopyPutsThePreviewOnTheClipboardAndAnEmptyPreviewEmptiesIt) {
    const std::string path = Archive("a.qva", {3});
    Open({path});
    Click(List(3), 2);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Gives the clipboard something to lose, so that the later text checks show the copy replaced
    // it.
    clipboard->setText(QStringLiteral("old contents"));

    Choose("miCopyImage");
    EXPECT_EQ(Form->StatusText(), "就绪");
    const QImage copied = clipboard->image();
    const QImage expected = qva::ToQImage(RenderedFrame(path, 0, 2, kWhite, kWhite));
    ASSERT_FALSE(copied.isNull());
    // Both sides are converted to one format so that just the pixels count, whatever format the
    // clipboard hands back.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    EXPECT_FALSE(clipboard->mimeData()->hasText());

    // Closing every archive empties the preview, so the next copy has no picture to put on the
    // clipboard.
    Choose("miCloseAllQVA");
    Choose("miCopyImage");
    EXPECT_TRUE(clipboard->image().isNull());
    // An empty clipboard may have no MIME data at all, so the pointer is tested before it is used.
    EXPECT_FALSE(clipboard->mimeData() != nullptr && clipboard->mimeData()->hasText());
}

TEST_F(PreviewTest, FrameLargerThanThePaneScrollsAndTheNextFrameStartsAtTheTopLeft) {
    const std::string path = Folder.File("big.qva");
    ArchiveBuilder builder;
    std::vector<Frame> frames;
    // Two frames of equal size: the second click changes the picture but not the scroll range, so
    // the bars go back to 0 only if they are reset.
    for (int i = 0; i < 2; ++i)
        frames.push_back(MakeFrame(kFormatRaw565Key, Picture{900, 700, std::vector<std::uint32_t>(900 * 700, 0xFF3366CC)}));
    builder.AddImage(kFormatRaw565Key, std::move(frames));
    builder.WriteFile(path);
    Open({path});

    QScrollBar* horizontal = Control<QScrollArea>("ScrollBox1").horizontalScrollBar();
    QScrollBar* vertical = Control<QScrollArea>("ScrollBox1").verticalScrollBar();
    // Without a scroll range both bars would stay at 0 and the checks after the click would pass
    // for no reason.
    ASSERT_GT(horizontal->maximum(), 0);
    ASSERT_GT(vertical->maximum(), 0);
    horizontal->setValue(horizontal->maximum());
    vertical->setValue(vertical->maximum());

    Click(List(3), 1);
    EXPECT_EQ(horizontal->value(), 0);
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(Control("Image1").pos(), QPoint(0, 0));
}

TEST_F(PreviewTest, FrameWithoutWidthShowsAnEmptyPreview) {
    const std::string path = Folder.File("flat.qva");
    ArchiveBuilder builder;
    // The header says 4 rows while the width stays 0. Frame 0 is a real 1 x 1 picture, so the
    // preview has something to clear when this frame is chosen.
    Frame flat = MakeFrame(kFormatRaw565Key, Picture{0, 0, {}});
    flat.Height = 4;
    builder.AddImage(kFormatRaw565Key, {MakeFrame(kFormatRaw565Key, Picture{1, 1, {0xFF000000}}), flat});
    builder.WriteFile(path);
    Open({path});
    Click(List(3), 1);
    EXPECT_TRUE(State().Preview.Bitmap.Empty());
    EXPECT_TRUE(Control<qva::TPreviewImage>("Image1").Picture().isNull());
}

}  // namespace
}  // namespace qvatest
