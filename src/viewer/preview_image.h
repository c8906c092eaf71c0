#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QWidget>

#include "export/aligned_canvas.h"
#include "imagefile/bitmap16.h"
#include "layers/preview_picture.h"

namespace qva {

// The bitmap's pixels as a top-down RGB565 image; a null image for an empty bitmap.
QImage ToQImage(const TBitmap16& bitmap);

// The preview picture: the 16-bit picture, or the 32-bit one over a checkerboard, scaled by whole
// device pixels without smoothing from the widget's top-left corner, with an optional cross on the
// reference point. The widget is as large as the scaled picture.
class TPreviewImage : public QWidget {
public:
    explicit TPreviewImage(QWidget* parent = nullptr);

    // Takes a copy of the pictures for display and repaints.
    void ShowPicture(const TPreviewPicture& picture);
    void SetCheckerboard(bool checkerboard);
    void SetMarker(bool marker);
    // Device pixels per picture pixel; resizes the widget to the scaled picture.
    void SetScale(double devicePixels);
    double Scale() const { return Scale_; }

    // The 16-bit picture as the flat view shows it.
    const QImage& Picture() const { return Flat_; }
    QSize PictureSize() const { return Flat_.size(); }
    // The picture pixel under a point of the widget; none off the picture.
    std::optional<TCanvasPoint> PixelAt(QPointF position) const;
    // The pixel under the pointer where it was last seen over the widget, which may have moved
    // or been scaled under it since; none once it left.
    std::optional<TCanvasPoint> PixelUnderPointer() const;
    // The pointer moved onto a pixel, or off the picture.
    std::function<void(std::optional<TCanvasPoint> pixel)> OnPointer;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Resize();
    void PaintMarker(QPainter& painter) const;

    QImage Flat_;
    QImage Full_;
    TCanvasPoint Reference_;
    bool Checkerboard_ = false;
    bool Marker_ = false;
    double Scale_ = 1;
    std::optional<QPointF> Pointer_;  // global
};

}  // namespace qva
