// How the preview shows its picture: zoom (fit, steps, Ctrl+wheel under the pointer), the flat or
// checkerboard background, the reference marker and the pixel readout in the status bar.
#include <cmath>

#include <QAction>
#include <QToolButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include "export/preview_geometry.h"
#include "viewer/form_main.h"
#include "viewer/preview_image.h"
#include "viewer/window_texts.h"

namespace qva {
namespace {

// "坐标 (-3, 5)  颜色 #FF8040  不透明度 128": the place measured from the reference point.
QString PixelReadingText(const TPixelReading& reading) {
    // Each colour channel is padded to two hex digits, so 8 shows as 08, and the three run
    // together as in #FF8040. The upper-casing at the end runs over the whole text but changes
    // only the hex letters, since the rest has no case.
    return QStringLiteral("坐标 (%1, %2)  颜色 #%3%4%5  不透明度 %6")
        .arg(reading.FromReference.X)
        .arg(reading.FromReference.Y)
        .arg(reading.Red, 2, 16, QLatin1Char('0'))
        .arg(reading.Green, 2, 16, QLatin1Char('0'))
        .arg(reading.Blue, 2, 16, QLatin1Char('0'))
        .arg(reading.Alpha)
        .toUpper();
}

}  // namespace

void TFormMain::miZoomInClick() { StepZoomAt(1, std::nullopt); }
void TFormMain::miZoomOutClick() { StepZoomAt(-1, std::nullopt); }
// Hands the present Zoom back unchanged: while ZoomToFit is on the field is ignored, and only the
// flag decides what is shown.
void TFormMain::miZoomFitClick() { SetZoom(Zoom, true); }
void TFormMain::miZoom100Click() { SetZoom(1, false); }
void TFormMain::miZoom200Click() { SetZoom(2, false); }
void TFormMain::miZoom400Click() { SetZoom(4, false); }
void TFormMain::miZoom800Click() { SetZoom(8, false); }

// Both fields are set before ApplyZoom, which reads them through DevicePixelsPerPixel; the
// controls come last and show the result.
void TFormMain::SetZoom(double zoom, bool toFit) {
    Zoom = zoom;
    ZoomToFit = toFit;
    ApplyZoom(std::nullopt);
    UpdateViewControls();
}

void TFormMain::StepZoomAt(int direction, std::optional<QPoint> anchor) {
    // A fitted zoom steps on from the zoom it shows.
    const double shown = DevicePixelsPerPixel() / DevicePixelsAtFullSize(devicePixelRatioF());
    // `shown` has to be worked out before ZoomToFit is cleared below. Afterwards
    // DevicePixelsPerPixel would answer from Zoom, which fitting never updates, and the step would
    // start from an old value.
    Zoom = StepZoom(shown, direction);
    ZoomToFit = false;
    ApplyZoom(anchor);
    UpdateViewControls();
}

// The scale handed to the picture widget: zoom times the device pixels one picture pixel takes at
// 100 %. With a full size of 2, zoom 4 gives 8.
double TFormMain::DevicePixelsPerPixel() const {
    const int fullSize = DevicePixelsAtFullSize(devicePixelRatioF());
    if (!ZoomToFit) return Zoom * fullSize;
    // The fit is measured in device pixels, hence the ratio. contentsRect() of the scroll area,
    // unlike its viewport, does not shrink when scroll bars appear, so the fitted zoom does not
    // depend on them.
    const QSize area = ScrollBox1->contentsRect().size() * devicePixelRatioF();
    const QSize picture = Image1->PictureSize();
    return FitZoom(picture.width(), picture.height(), area.width(), area.height(), fullSize) * fullSize;
}

void TFormMain::ApplyZoom(std::optional<QPoint> anchor) {
    const double before = Image1->Scale();
    const double after = DevicePixelsPerPixel();
    // Without a pointer, the middle of the part of the picture in view stays in place.
    const QRect inView = ScrollBox1->viewport()->rect() & Image1->geometry();
    const QPoint at = anchor.value_or(inView.isEmpty() ? QPoint(0, 0) : inView.center());
    QScrollBar* horizontal = ScrollBox1->horizontalScrollBar();
    QScrollBar* vertical = ScrollBox1->verticalScrollBar();
    const double x = AnchoredScroll(horizontal->value(), at.x(), before, after);
    const double y = AnchoredScroll(vertical->value(), at.y(), before, after);
    Image1->SetScale(after);
    if (before != after) {
        horizontal->setValue(static_cast<int>(std::lround(x)));
        vertical->setValue(static_cast<int>(std::lround(y)));
    }
    // The picture moved under a pointer that stayed where it was.
    Image1PointerMove(Image1->PixelUnderPointer());
}

void TFormMain::miCheckerboardClick() {
    Checkerboard = !Checkerboard;
    Image1->SetCheckerboard(Checkerboard);
    UpdateViewControls();
}

void TFormMain::miShowReferenceClick() {
    ShowReference = !ShowReference;
    Image1->SetMarker(ShowReference);
    DrawPreview();  // the canvas may grow or shrink with the marker
}

void TFormMain::Image1PointerMove(std::optional<TCanvasPoint> pixel) {
    // The reading comes from the pictures in the state, not from the scaled widget. No pixel, or
    // no reading for it, clears the status text.
    const std::optional<TPixelReading> reading = pixel ? ReadPixel(Preview, *pixel) : std::nullopt;
    Label7->setText(reading ? PixelReadingText(*reading) : QString());
}

void TFormMain::UpdateViewControls() {
    miCheckerboard->setChecked(Checkerboard);
    miShowReference->setChecked(ShowReference);
    miPlay->setChecked(Playing);
    miPlay->setIcon(style()->standardIcon(Playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    miZoomFit->setChecked(ZoomToFit);
    // Zoom keeps its last value while fitting, so the flag is tested too; otherwise a fixed zoom
    // would be ticked beside the fit.
    miZoom100->setChecked(!ZoomToFit && Zoom == 1);
    miZoom200->setChecked(!ZoomToFit && Zoom == 2);
    miZoom400->setChecked(!ZoomToFit && Zoom == 4);
    miZoom800->setChecked(!ZoomToFit && Zoom == 8);
    const double shown = DevicePixelsPerPixel() / DevicePixelsAtFullSize(devicePixelRatioF());
    ToolButton1->setText(QString::number(std::lround(shown * 100)) + QLatin1Char('%'));
    // Frames that play are counted: those on an aligned canvas, and composite rows.
    const bool counted = PreviewSource.Aligned || PreviewSource.Kind == TPreviewSource::TKind::Composite;
    // Index counts from 0 and the text from 1: index 0 of 12 rows reads "1 / 12".
    Label8->setText(counted ? QStringLiteral("%1 / %2").arg(PreviewSource.Index + 1).arg(PlaybackLength()) : QString());
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ScrollBox1->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) && wheel->angleDelta().y() != 0) {
            RunGuarded([&] { StepZoomAt(wheel->angleDelta().y() > 0 ? 1 : -1, wheel->position().toPoint()); });
            return true;
        }
    } else if (watched == ScrollBox1 && event->type() == QEvent::Resize && ZoomToFit) {
        RunGuarded([&] {
            ApplyZoom(std::nullopt);
            UpdateViewControls();
        });
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qva
