// On a screen of 1.5 device pixels per logical pixel, a frame pixel at 100 % covers 2 x 2 whole
// device pixels rather than a blurred 1.5.
#include <QTest>

#include "window_fixture.h"

namespace qvatest {
namespace {

class HighDensityTest : public WindowTest {};

TEST_F(HighDensityTest, EveryFramePixelCoversWholeDevicePixels) {
    ASSERT_DOUBLE_EQ(Form->devicePixelRatioF(), 1.5);
    const std::string path = Archive("a.qva", {3});
    Open({path});
    Click(List(3), 2);  // 5 x 2 pixels
    auto& image = Control<qva::TPreviewImage>("Image1");
    EXPECT_EQ(image.size(), QSize(7, 3));  // 10 x 4 device pixels, rounded up to logical ones
    const QImage shown = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage frame = qva::ToQImage(RenderedFrame(path, 0, 2, 0xFFFFFF, 0xFFFFFF)).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(shown.pixel(x, y), frame.pixel(x / 2, y / 2)) << x << ", " << y;

    QTest::keyClick(&List(3), Qt::Key_2, Qt::ControlModifier);  // 200 %: 4 x 4 device pixels each
    const QImage zoomed = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(zoomed.pixel(x, y), frame.pixel(x / 4, y / 4)) << x << ", " << y;
}

}  // namespace
}  // namespace qvatest
