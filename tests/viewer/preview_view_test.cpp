// What the preview adds to the Part's: zoom, the checkerboard, the reference marker, the pixel
// readout, playback on an aligned canvas, and the keys of every command.
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTimerEvent>
#include <QToolButton>
#include <QWheelEvent>

#include "archive/qva_file.h"
#include "decode/full_range.h"
#include "export/export_frame.h"
#include "window_fixture.h"

namespace qvatest {
namespace {

constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kWhite = 0xFFFFFF;

class PreviewViewTest : public WindowTest {
protected:
    // A key pressed where the focus is, as the user presses it.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // No widget has the focus when the window is not active or nothing in it was focused; the
        // key then goes to the window itself.
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : Form.get(), static_cast<Qt::Key>(key), modifiers);
    }
    // Control finds the widget by name on each call, so the tests hold no pointer to it.
    qva::TPreviewImage& Image1() const { return Control<qva::TPreviewImage>("Image1"); }
    // The picture as the screen shows it, in device pixels.
    QImage Shown() const { return Image1().grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // A click on the picture, which gives the preview pane the focus.
    void ClickPicture() { QTest::mouseClick(&Image1(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 0)); }
};

TEST_F(PreviewViewTest, ZoomCoversWholeDevicePixelsFromTheTopLeftCorner) {
    const std::string path = Archive("a.qva", {3});
    Open({path});
    Click(List(3), 2);  // 5 x 2 pixels
    EXPECT_EQ(Image1().size(), QSize(5, 2));
    EXPECT_EQ(Image1().pos(), QPoint(0, 0));

    // Ctrl with a digit sets the zoom to that many hundred percent: 5 x 2 pixels become 20 x 8.
    Press(Qt::Key_4, Qt::ControlModifier);
    ASSERT_EQ(Image1().size(), QSize(20, 8));
    EXPECT_EQ(Control<QToolButton>("ToolButton1").text().toStdString(), "400%");
    const QImage flat = qva::ToQImage(RenderedFrame(path, 0, 2, kWhite, kWhite)).convertToFormat(QImage::Format_RGB32);
    const QImage shown = Shown();
    // Integer division gives the source pixel of each screen pixel: (7, 5) must show source pixel
    // (1, 1). Any smoothing or offset would fail at the block edges.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(shown.pixel(x, y), flat.pixel(x / 4, y / 4)) << x << ", " << y;

    Press(Qt::Key_Minus);
    EXPECT_EQ(Image1().size(), QSize(15, 6));  // the step below 400 %
    Press(Qt::Key_Plus);
    Press(Qt::Key_Plus);
    // Two steps up from 300 % pass 400 % and reach 600 %, so 5 x 2 becomes 30 x 12.
    EXPECT_EQ(Image1().size(), QSize(30, 12));
    Press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(Image1().size(), QSize(5, 2));
    ASSERT_TRUE(Choose("miZoom200"));  // the zoom menu, as the strip's button opens it
    EXPECT_EQ(Image1().size(), QSize(10, 4));
}

TEST_F(PreviewViewTest, CtrlWheelZoomsAroundThePixelUnderThePointer) {
    const std::string path = Folder.File("big.qva");
    ArchiveBuilder builder;
    // Larger than the pane, so that there is scroll range to keep a pixel in place while zooming.
    builder.AddImage(kFormatRaw565Key, {MakeFrame(kFormatRaw565Key, Picture{400, 500, std::vector<std::uint32_t>(400 * 500, 0xFF3366CC)})});
    builder.WriteFile(path);
    Open({path});
    QScrollArea& box = Control<QScrollArea>("ScrollBox1");
    box.horizontalScrollBar()->setValue(30);
    box.verticalScrollBar()->setValue(20);

    const QPoint pointer(70, 90);  // in the visible area
    // Mapping from the viewport to the picture takes the scroll position into account, so the
    // result is a picture pixel and not a place in the pane.
    auto underPointer = [&] { return Image1().PixelAt(Image1().mapFrom(box.viewport(), QPointF(pointer))); };
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // The event is built by hand with the pointer's place both in the viewport and on the
        // screen; a delta of 120 is one notch of an ordinary wheel.
        QWheelEvent event(QPointF(pointer), QPointF(box.viewport()->mapToGlobal(pointer)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &event);
    };
    const auto before = underPointer();
    // PixelAt gives no value outside the picture. Two such results would compare equal in the
    // loop, so the start must be a real pixel.
    ASSERT_TRUE(before.has_value());
    for (double expected : {2.0, 3.0, 2.0}) {
        // The steps go 1 to 2 to 3 and back to 2. The value 2 is expected twice, so the direction
        // also depends on the current zoom: down when it is 3, up otherwise.
        wheel(expected == 2.0 && State().Zoom == 3 ? -120 : 120, Qt::ControlModifier);
        EXPECT_EQ(State().Zoom, expected);
        EXPECT_EQ(underPointer(), before) << expected;
    }
    wheel(120, Qt::NoModifier);  // a plain wheel scrolls
    EXPECT_EQ(State().Zoom, 2);
}

TEST_F(PreviewViewTest, FitShowsTheLargestWholeZoomAndFollowsThePane) {
    Open({Archive("a.qva", {3})});
    Click(List(3), 2);  // 5 x 2
    Press(Qt::Key_0, Qt::ControlModifier);
    QScrollArea& box = Control<QScrollArea>("ScrollBox1");
    auto expectFits = [&] {
        const QSize area = box.contentsRect().size();
        const int zoom = Image1().width() / 5;
        EXPECT_EQ(Image1().size(), QSize(5 * zoom, 2 * zoom));
        EXPECT_LE(Image1().width(), area.width());
        EXPECT_LE(Image1().height(), area.height());
        EXPECT_TRUE(5 * (zoom + 1) > area.width() || 2 * (zoom + 1) > area.height()) << zoom;
        return zoom;
    };
    const int narrow = expectFits();
    EXPECT_GT(narrow, 20);
    auto& zoomShown = Control<QToolButton>("ToolButton1");
    EXPECT_EQ(zoomShown.text().toStdString(), std::to_string(narrow * 100) + "%");
    Form->resize(1400, 700);
    const int wide = expectFits();
    EXPECT_GT(wide, narrow);
    EXPECT_EQ(zoomShown.text().toStdString(), std::to_string(wide * 100) + "%") << "the zoom shown follows the fit";
    EXPECT_TRUE(State().ZoomToFit);
    Press(Qt::Key_Minus);  // steps on from the zoom that fitting shows
    EXPECT_FALSE(State().ZoomToFit);
    EXPECT_EQ(State().Zoom, 32);
}

TEST_F(PreviewViewTest, CheckerboardShowsPartialAlphaAndTheCopyStaysThe16BitPicture) {
    Open({Archive("a.qva", {1})});
    // Black makes the flat background differ from both checkerboard shades, so that the two ways
    // of drawing can be told apart.
    Dialogs->ColorAnswers = {kBlack};
    Choose("miBGColor");
    // The bitmap's bytes are kept from before the checkerboard is switched on, to show at the end
    // that they did not change.
    const std::vector<std::uint8_t> flatBitmap = State().Preview.Bitmap.Storage();
    const QImage flat = Shown();
    EXPECT_EQ(flat.pixel(0, 0), qRgb(0, 0, 0));  // fully transparent: the background

    Press(Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(State().Checkerboard);
    const QImage checkered = Shown();
    EXPECT_EQ(checkered.pixel(0, 0), qRgb(255, 255, 255));  // the checkerboard's light cell
    // Half transparent: neither the colour over black nor the checkerboard.
    EXPECT_NE(checkered.pixel(1, 0), flat.pixel(1, 0));
    // With the check above this leaves a real mix of the colour and the cell behind it.
    EXPECT_NE(checkered.pixel(1, 0), qRgb(255, 255, 255));
    // At 1600 % the transparent pixel covers four cells of 8 device pixels, light and dark.
    Press(Qt::Key_8, Qt::ControlModifier);
    // Two steps up from 800 % give 1600 %, so pixel (0, 0) covers screen pixels 0 to 15 in both
    // directions.
    Press(Qt::Key_Plus);
    Press(Qt::Key_Plus);
    const QImage zoomed = Shown();
    // A cell is light when x / 8 + y / 8 is even: (3, 3) gives 0, (12, 3) and (3, 12) give 1, and
    // (12, 12) gives 2.
    EXPECT_EQ(zoomed.pixel(3, 3), qRgb(255, 255, 255));
    EXPECT_EQ(zoomed.pixel(12, 3), qRgb(204, 204, 204));
    EXPECT_EQ(zoomed.pixel(3, 12), qRgb(204, 204, 204));
    EXPECT_EQ(zoomed.pixel(12, 12), qRgb(255, 255, 255));

    // The checkerboard exists on the screen only. The 16-bit bitmap still holds the frame over the
    // background colour, and that is what the copy takes.
    EXPECT_EQ(State().Preview.Bitmap.Storage(), flatBitmap);
    Choose("miCopyImage");
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              qva::ToQImage(State().Preview.Bitmap).convertToFormat(QImage::Format_RGB32));
}

TEST_F(PreviewViewTest, MarkerSitsOnTheReferencePointAndTheCanvasGrowsToShowIt) {
    Open({Archive("a.qva", {1})});  // 3 x 2 with centre (-1, -2): the reference point is below it
    ASSERT_EQ(State().Preview.Canvas, (qva::TAlignedCanvas{3, 2, {1, 2}}));
    Press(Qt::Key_R, Qt::ControlModifier);
    // Room for the reference pixel and the marker's eight pixels round it.
    EXPECT_EQ(State().Preview.Canvas, (qva::TAlignedCanvas{17, 17, {8, 8}}));
    EXPECT_EQ(State().Preview.Bitmap.Height(), 17);
    EXPECT_EQ(Image1().size(), QSize(17, 17));
    const QImage whole = Shown();
    for (const QPoint end : {QPoint(1, 8), QPoint(15, 8), QPoint(8, 1), QPoint(8, 15)})
        EXPECT_EQ(whole.pixel(end), qRgb(255, 0, 255)) << "the marker's arm at " << end.x() << ", " << end.y();

    Press(Qt::Key_8, Qt::ControlModifier);
    const QImage shown = Shown();
    EXPECT_EQ(shown.pixel(8 * 8 + 4, 8 * 8 + 4), qRgb(255, 0, 255));  // the middle of pixel (8, 8)
    EXPECT_EQ(shown.pixel(8 * 8 + 4, 8 * 7 + 4), qRgb(255, 0, 255));  // its arm, up into the frame
    EXPECT_NE(shown.pixel(8 * 7 + 4, 8 * 6 + 4), qRgb(255, 0, 255));  // frame pixel (0, 0)
    Press(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(State().Preview.Canvas, (qva::TAlignedCanvas{3, 2, {1, 2}}));
}

TEST_F(PreviewViewTest, StatusBarReadsThePixelUnderThePointer) {
    const std::string path = Archive("a.qva", {1});
    Open({path});
    Press(Qt::Key_4, Qt::ControlModifier);
    qva::TQvaFile archive;
    ASSERT_TRUE(archive.Open(path));
    std::vector<std::uint8_t> pixels;
    qva::DrawFrame32(archive.Reader(), *archive.FrameTable(0), 0, pixels);
    qva::ToShownColours(kFormatRaw565Alpha, pixels.data(), pixels.size() / 4);

    QLabel& readout = Control<QLabel>("Label7");
    QTest::mouseMove(&Image1(), QPoint(4 * 1 + 2, 4 * 0 + 1));  // pixel (1, 0): half transparent
    const QString colour = QStringLiteral("%1%2%3").arg(pixels[6], 2, 16, QLatin1Char('0')).arg(pixels[5], 2, 16, QLatin1Char('0')).arg(pixels[4], 2, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(readout.text(), QStringLiteral("坐标 (0, -2)  颜色 #%1  不透明度 128").arg(colour));
    QTest::mouseMove(&Image1(), QPoint(4 * 2 + 1, 4 * 1 + 3));  // pixel (2, 1)
    EXPECT_TRUE(readout.text().startsWith(QStringLiteral("坐标 (1, -1)  "))) << readout.text().toStdString();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&Image1(), &leave);
    EXPECT_TRUE(readout.text().isEmpty());
}

TEST_F(PreviewViewTest, ZoomedByAKeyTheReadoutNamesThePixelNowUnderThePointer) {
    Open({Archive("a.qva", {1})});
    Press(Qt::Key_4, Qt::ControlModifier);
    const QPoint pointer = Image1().mapToGlobal(QPoint(4 * 2 + 1, 4 * 1 + 3));  // pixel (2, 1)
    auto moveTo = [&](QPoint global) {
        QMouseEvent move(QEvent::MouseMove, Image1().mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&Image1(), &move);
    };
    moveTo(pointer);
    QLabel& readout = Control<QLabel>("Label7");
    EXPECT_TRUE(readout.text().startsWith(QStringLiteral("坐标 (1, -1)  "))) << readout.text().toStdString();
    Press(Qt::Key_Minus);
    ASSERT_EQ(State().Zoom, 3);
    const QString afterZoom = readout.text();
    moveTo(pointer);
    EXPECT_EQ(afterZoom, readout.text());
    EXPECT_FALSE(afterZoom.startsWith(QStringLiteral("坐标 (1, -1)  "))) << "the pixel under the pointer changed";
}

TEST_F(PreviewViewTest, PreviewMenuKeepsThePartsItemsFirstAndShowsTheKeys) {
    QMenu& menu = OpenMenu(Control("ScrollBox1"));
    std::vector<std::string> items;
    // Separators become a dash and submenus go by their menu's name, so one list of strings checks
    // both order and grouping.
    for (QAction* item : menu.actions())
        items.push_back(item->isSeparator() ? "-" : item->menu() != nullptr ? item->menu()->objectName().toStdString()
                                                                             : item->objectName().toStdString());
    menu.hide();
    EXPECT_EQ(items, (std::vector<std::string>{"miCopyImage", "miBGColor", "miChooseColor", "-", "miPlay", "miPriorFrame",
                                               "miNextFrame", "miRate", "miZoom", "miCheckerboard", "miShowReference"}));
    EXPECT_EQ(Item("miCopyImage").text().toStdString(), "复制");
    const std::pair<const char*, QKeySequence> keys[] = {
        {"miOpenQVA", QKeySequence(Qt::CTRL | Qt::Key_O)},        {"miCloseQVA", QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"miCopyImage", QKeySequence(Qt::CTRL | Qt::Key_C)},      {"miBGColor", QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"miChooseColor", QKeySequence(Qt::CTRL | Qt::Key_T)},    {"miSaveQVAFrame", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"miSaveQVAImageAsTGA", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, {"miPlay", QKeySequence(Qt::Key_Space)},
        {"miNextFrame", QKeySequence(Qt::Key_Right)},             {"miZoom400", QKeySequence(Qt::CTRL | Qt::Key_4)},
    };
    for (const auto& [name, key] : keys) EXPECT_EQ(Item(name).shortcut(), key) << name;
    // The other menus start with the Part's items; whatever comes after them follows a separator.
    const std::pair<int, qsizetype> counts[] = {{1, 3}, {2, 3}, {3, 3}, {4, 7}, {5, 3}};
    for (const auto& [list, count] : counts) {
        QMenu& own = OpenMenu(List(list));
        const QList<QAction*> actions = own.actions();
        own.hide();
        // Fatal, because the loop below indexes up to count and a shorter menu would be read past
        // its end.
        ASSERT_GE(actions.size(), count) << list;
        for (qsizetype i = 0; i < count; ++i) EXPECT_FALSE(actions[i]->isSeparator()) << list;
        // A menu with nothing after the listed items needs no separator.
        if (actions.size() > count) {
            EXPECT_TRUE(actions[count]->isSeparator()) << list;
        }
    }
}

TEST_F(PreviewViewTest, KeysChooseItemsOnlyWhenTheirMenuWouldOfferThem) {
    const std::string path = Archive("a.qva", {3, 2});
    Dialogs->OpenAnswers.push_back({path});
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(State().Archives.size(), 1u);

    // Ctrl+S saves the rows of the list that has the focus.
    List(3).setFocus();
    Dialogs->SaveAnswers.push_back(Folder.File("F"));
    Press(Qt::Key_S, Qt::ControlModifier);
    // Moving the focus decides which rows the next key saves: frame 0 alone from the frame list,
    // then all 3 frames of image 0 from the image list.
    List(2).setFocus();
    Dialogs->SaveAnswers.push_back(Folder.File("I"));
    Press(Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"F_0_0.bmp", "I_0_0.tga", "I_0_1.tga", "I_0_2.tga", "a.qva"}));

    // Nothing selected: the item is off, and so is its key.
    Click(List(2), 0, Qt::ControlModifier);
    Press(Qt::Key_S, Qt::ControlModifier);
    // Still the two requests from above: the key opened no dialog for an empty selection.
    EXPECT_EQ(Dialogs->SaveRequests.size(), 2u);
    Click(List(1), 0, Qt::ControlModifier);
    Press(Qt::Key_W, Qt::ControlModifier);  // "关闭" needs a selected archive
    EXPECT_EQ(State().Archives.size(), 1u);
}

TEST_F(PreviewViewTest, EveryControlOfTheToolStripIsReachableAtTheStartSize) {
    Open({Archive("a.qva", {3})});
    Press(Qt::Key_Space);  // the frame counter shows while playing
    for (const QSize size : {Form->size(), QSize(640, 480)}) {
        Form->resize(size);
        QApplication::processEvents();
        for (QToolBar* strip : Form->findChildren<QToolBar*>()) {
            auto* more = strip->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            EXPECT_TRUE(more == nullptr || !more->isVisible()) << strip->objectName().toStdString() << " hides controls";
        }
        for (const char* name : {"SpinEdit1", "Label8", "ToolButton1"}) {
            EXPECT_TRUE(Control(name).isVisible()) << name;
            EXPECT_EQ(Control(name).visibleRegion().boundingRect(), Control(name).rect()) << name;
        }
    }
    EXPECT_EQ(Control<QLabel>("Label8").text().toStdString(), "1 / 3");
}

class PlaybackTest : public PreviewViewTest {
protected:
    // Advances playback by one step without waiting: a timer event with the timer's own id makes
    // it fire at once. A stopped timer has no valid id, so it must be active first.
    void Tick() {
        QTimer& timer = Control<QTimer>("Timer1");
        ASSERT_TRUE(timer.isActive());
        QTimerEvent tick(timer.timerId());
        QApplication::sendEvent(&timer, &tick);
    }

    // The preview shows frame `frame` of image 0 at its place on the one canvas: every pixel of
    // the frame where the reference point puts it, the background around it.
    void ExpectFrameInPlace(const std::string& path, int frame) {
        qva::TQvaFile archive;
        ASSERT_TRUE(archive.Open(path));
        const qva::TQvaFrameHeader header = *archive.FrameTable(0)->FrameHeader(frame);
        const qva::TBitmap16 alone = RenderedFrame(path, 0, frame, kWhite, kWhite);
        const qva::TPreviewPicture& preview = State().Preview;
        // The centre is the frame's offset from the reference point. Frame 0 has centre (-1, -2),
        // so with the reference at (4, 2) it starts at (3, 0) and fills columns 3 to 5.
        const int left = preview.Canvas.Reference.X + header.CenterX;
        const int top = preview.Canvas.Reference.Y + header.CenterY;
        for (int y = 0; y < preview.Bitmap.Height(); ++y) {
            for (int x = 0; x < preview.Bitmap.Width(); ++x) {
                const bool inside = x >= left && x < left + header.Width && y >= top && y < top + header.Height;
                const std::uint8_t* shown = preview.Bitmap.ScanLine(y) + 2 * x;
                // Null outside the frame, where the line below does not read it.
                const std::uint8_t* want = inside ? alone.ScanLine(y - top) + 2 * (x - left) : nullptr;
                // Two bytes make one 16-bit pixel, low byte first; 0xFFFF is the white background
                // in that format.
                const int expected = inside ? want[0] | want[1] << 8 : 0xFFFF;
                // A fatal failure leaves just this helper, so one wrong pixel is reported instead
                // of hundreds and the calling test goes on.
                ASSERT_EQ(shown[0] | shown[1] << 8, expected) << "frame " << frame << " at " << x << ", " << y;
            }
        }
    }
};

TEST_F(PlaybackTest, FramesPlayOnOneCanvasWithTheReferencePointInPlaceAndLoop) {
    // Four frames of widths 3, 4, 5 and 3, each further left of the reference point.
    const std::string path = Archive("a.qva", {4});
    Open({path});
    Click(List(3), 1);
    // Before playback the canvas is just the selected frame, 4 pixels wide.
    ASSERT_EQ(State().Preview.Canvas.Width, 4);

    Press(Qt::Key_Space);
    ASSERT_TRUE(State().Playing);
    EXPECT_EQ(Control<QTimer>("Timer1").interval(), 100);  // 10 frames a second
    const qva::TAlignedCanvas canvas = State().Preview.Canvas;
    // Wider than every frame: frame 3 reaches furthest left, frame 0 furthest right.
    EXPECT_EQ(canvas, (qva::TAlignedCanvas{6, 2, {4, 2}}));
    // Playback begins at the selected frame 1 and goes from 3 back to 0. The tick comes after the
    // checks, so the loop leaves frame 2 on show.
    for (int frame : {1, 2, 3, 0, 1}) {
        EXPECT_EQ(State().PreviewSource.Index, frame);
        EXPECT_EQ(State().Preview.Canvas, canvas);
        ExpectFrameInPlace(path, frame);
        Tick();
    }
    // The label counts from 1: index 2 of 4 frames.
    EXPECT_EQ(Control<QLabel>("Label8").text().toStdString(), "3 / 4");

    Press(Qt::Key_Space);
    EXPECT_FALSE(State().Playing);
    EXPECT_FALSE(Control<QTimer>("Timer1").isActive());
    // Moves the focus from the frame list to the preview, so that the arrow keys step the picture.
    ClickPicture();
    Press(Qt::Key_Right);
    EXPECT_EQ(State().PreviewSource.Index, 3);
    Press(Qt::Key_Right);
    Press(Qt::Key_Left);
    Press(Qt::Key_Left);
    // Right from 3 wraps to 0, Left wraps back to 3, and a second Left gives 2.
    EXPECT_EQ(State().PreviewSource.Index, 2);
    // Stepping by hand keeps the common canvas that playback set up.
    ExpectFrameInPlace(path, 2);

    Press(Qt::Key_BracketRight);
    EXPECT_EQ(Control<QSpinBox>("SpinEdit1").value(), 11);
    Press(Qt::Key_Space);
    // The rate is now 11 frames a second: 1000 / 11 = 90.9 ms, rounded to 91.
    EXPECT_EQ(Control<QTimer>("Timer1").interval(), 91);

    Click(List(3), 0);  // choosing a frame shows it alone again
    EXPECT_FALSE(State().Playing);
    EXPECT_EQ(State().Preview.Canvas, (qva::TAlignedCanvas{3, 2, {1, 2}}));
}

TEST_F(PlaybackTest, StoppedOnAFrameTheListSelectsItForTheCommandsOnRows) {
    const std::string path = Archive("a.qva", {4});
    Open({path});
    Press(Qt::Key_Space);
    Tick();
    Tick();
    Press(Qt::Key_Space);  // stopped on frame 2
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{2});
    EXPECT_EQ(List(3).Focused(), 2);
    EXPECT_EQ(State().PreviewSource.Index, 2);
    EXPECT_TRUE(State().PreviewSource.Aligned) << "the picture stays where it played";
    ClickPicture();
    Press(Qt::Key_Right);
    EXPECT_EQ(List(3).SelectedRows(), std::vector<int>{3});

    Dialogs->SaveAnswers.push_back(Folder.File("shown"));
    ASSERT_TRUE(Choose("miSaveQVAFrame"));
    EXPECT_EQ(TempDir::NamesIn(Folder.Path()), (std::vector<std::string>{"a.qva", "shown_0_3.bmp"}));

    // The composite list likewise, played and stopped from the tool strip.
    ASSERT_TRUE(Choose("miAddQVAImage"));
    ASSERT_EQ(State().PreviewSource.Kind, qva::TPreviewSource::TKind::Composite);
    QWidget* play = Control<QToolBar>("ToolBar1").widgetForAction(&Item("miPlay"));
    QTest::mouseClick(play, Qt::LeftButton);
    Tick();
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_EQ(List(5).SelectedRows(), std::vector<int>{1});
}

TEST_F(PlaybackTest, CompositeRowsPlayTheSameWay) {
    const std::string path = Archive("a.qva", {4});
    Open({path});
    ASSERT_TRUE(Choose("miAddQVAImage"));
    ASSERT_EQ(List(5).RowCount(), 4);
    // The composite's bounds already span its rows: their left and top parts are the reference
    // point, so playback needs no other canvas.
    const qva::TAlignedCanvas canvas{State().CompositeWidth, State().CompositeHeight,
                                     {State().CompositeLeft, State().CompositeTop}};
    Press(Qt::Key_Space);
    ASSERT_TRUE(State().Playing);
    for (int row : {0, 1, 2, 3, 0}) {
        EXPECT_EQ(State().PreviewSource.Index, row);
        EXPECT_EQ(State().Preview.Canvas, canvas);
        // The image is the one thing in the layer, so composite row and frame index are the same
        // number.
        ExpectFrameInPlace(path, row);
        Tick();
    }
    Click(List(5), 2);
    EXPECT_FALSE(State().Playing);
}

}  // namespace
}  // namespace qvatest
