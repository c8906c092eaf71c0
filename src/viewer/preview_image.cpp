#include "viewer/preview_image.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <QMouseEvent>
#include <QPainter>

#include "archive/byte_order.h"

namespace qva {
namespace {

constexpr int kCheckerCell = 8;  // device pixels
const QColor kCheckerLight(255, 255, 255);
const QColor kCheckerDark(204, 204, 204);
const QColor kMarkerColor(255, 0, 255);

// The 32-bit picture's bytes B, G, R, A are what Format_ARGB32 holds on a little-endian machine.
QImage ToQImage(const TCanvas32& canvas) {
    // A canvas without area gives a null image, before its size is used for any copying.
    if (canvas.Width <= 0 || canvas.Height <= 0) return {};
    QImage image(canvas.Width, canvas.Height, QImage::Format_ARGB32);
    const auto rowBytes = static_cast<std::size_t>(canvas.Width) * 4;
    for (std::int32_t row = 0; row < canvas.Height; ++row) {
        const std::uint8_t* source = canvas.Pixels.data() + static_cast<std::size_t>(row) * rowBytes;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(image.scanLine(row), source, rowBytes);
        } else {
            auto* target = reinterpret_cast<QRgb*>(image.scanLine(row));
            for (std::int32_t x = 0; x < canvas.Width; ++x)
                target[x] = qRgba(source[4 * x + 2], source[4 * x + 1], source[4 * x], source[4 * x + 3]);
        }
    }
    return image;
}

// One tile of 16 x 16 with two dark cells on a diagonal; the brush repeats it, which makes the
// checkerboard.
QBrush CheckerBrush() {
    QImage cells(2 * kCheckerCell, 2 * kCheckerCell, QImage::Format_RGB32);
    cells.fill(kCheckerLight);
    QPainter painter(&cells);
    painter.fillRect(kCheckerCell, 0, kCheckerCell, kCheckerCell, kCheckerDark);
    painter.fillRect(0, kCheckerCell, kCheckerCell, kCheckerCell, kCheckerDark);
    return QBrush(cells);
}

}  // namespace

QImage ToQImage(const TBitmap16& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB16);
    const auto rowBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
    // Copied row by row because QImage pads its rows to 4 bytes: a picture 3 pixels wide has 6
    // bytes of pixels in a row of 8.
    for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
        const std::uint8_t* source = bitmap.ScanLine(row);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(image.scanLine(row), source, rowBytes);
        } else {
            auto* target = reinterpret_cast<quint16*>(image.scanLine(row));
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
                target[x] = LoadU16(source + 2 * x);
        }
    }
    return image;
}

// Without mouse tracking Qt sends move events only while a button is held, and OnPointer would
// miss plain hovering.
TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TPreviewImage::ShowPicture(const TPreviewPicture& picture) {
    Flat_ = ToQImage(picture.Bitmap);
    Full_ = ToQImage(picture.Pixels);
    Reference_ = picture.Canvas.Reference;
    // Resize() measures Flat_, so the new images have to be in place first.
    Resize();
    update();
}

void TPreviewImage::SetCheckerboard(bool checkerboard) {
    Checkerboard_ = checkerboard;
    update();
}

void TPreviewImage::SetMarker(bool marker) {
    Marker_ = marker;
    update();
}

void TPreviewImage::SetScale(double devicePixels) {
    Scale_ = devicePixels;
    Resize();
    update();
}

void TPreviewImage::Resize() {
    const double logical = Scale_ / devicePixelRatioF();
    // Rounded up so that the last picture pixels are not cut off: 101 pixels at scale 1 and ratio
    // 2 need 50.5 logical pixels and get 51.
    resize(static_cast<int>(std::ceil(Flat_.width() * logical)), static_cast<int>(std::ceil(Flat_.height() * logical)));
}

std::optional<TCanvasPoint> TPreviewImage::PixelAt(QPointF position) const {
    const double perLogicalPixel = Scale_ / devicePixelRatioF();
    // Floor rather than a plain cast: a point just left of the picture, at -0.5, becomes -1 and is
    // rejected, where truncation would make it pixel 0.
    const auto x = static_cast<std::int32_t>(std::floor(position.x() / perLogicalPixel));
    const auto y = static_cast<std::int32_t>(std::floor(position.y() / perLogicalPixel));
    if (x < 0 || y < 0 || x >= Flat_.width() || y >= Flat_.height()) return std::nullopt;
    return TCanvasPoint{x, y};
}

// Drawn in device pixels, so that every picture pixel covers whole device pixels.
void TPreviewImage::paintEvent(QPaintEvent*) {
    if (Flat_.isNull()) return;
    QPainter painter(this);
    const double ratio = devicePixelRatioF();
    // Undoes Qt's own scaling, so the coordinates below, the checker cells included, count device
    // pixels.
    painter.scale(1 / ratio, 1 / ratio);
    const QRectF area(0, 0, Flat_.width() * Scale_, Flat_.height() * Scale_);
    if (Checkerboard_) {
        painter.fillRect(area, CheckerBrush());
        painter.drawImage(area, Full_);
    } else {
        painter.drawImage(area, Flat_);
    }
    if (Marker_) PaintMarker(painter);
}

// A cross through the middle of the reference pixel, drawn dark under bright so that it shows on
// any colour, and a frame round the pixel once it is large enough to see.
void TPreviewImage::PaintMarker(QPainter& painter) const {
    const double unit = std::max(1.0, std::round(devicePixelRatioF()));
    const QPointF centre((Reference_.X + 0.5) * Scale_, (Reference_.Y + 0.5) * Scale_);
    // Within the room the canvas leaves around the reference pixel, at every zoom.
    const double arm = std::min(std::max(8 * unit, 3 * Scale_), kReferenceMarkerReach * Scale_);
    const QLineF lines[] = {{centre - QPointF(arm, 0), centre + QPointF(arm, 0)},
                            {centre - QPointF(0, arm), centre + QPointF(0, arm)}};
    painter.setPen(QPen(Qt::black, 3 * unit, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines, 2);
    painter.setPen(QPen(kMarkerColor, unit, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines, 2);
    if (Scale_ >= 8 * unit) {
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(Reference_.X * Scale_, Reference_.Y * Scale_, Scale_, Scale_));
    }
}

std::optional<TCanvasPoint> TPreviewImage::PixelUnderPointer() const {
    if (!Pointer_) return std::nullopt;
    return PixelAt(mapFromGlobal(*Pointer_));
}

void TPreviewImage::mouseMoveEvent(QMouseEvent* event) {
    Pointer_ = event->globalPosition();
    if (OnPointer) OnPointer(PixelAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void TPreviewImage::leaveEvent(QEvent* event) {
    Pointer_.reset();
    if (OnPointer) OnPointer(std::nullopt);
    QWidget::leaveEvent(event);
}

}  // namespace qva
