#pragma once

#include <QImage>
#include <QWidget>

#include "imagefile/bitmap16.h"

namespace qva {

// The bitmap's pixels as a top-down RGB565 image; a null image for an empty bitmap.
QImage ToQImage(const TBitmap16& bitmap);

// The preview picture, drawn at its natural size from the widget's top-left corner.
class TPreviewImage : public QWidget {
public:
    explicit TPreviewImage(QWidget* parent = nullptr) : QWidget(parent) {}

    // Takes a copy of the bitmap's pixels for display and repaints.
    void ShowBitmap(const TBitmap16& bitmap);
    const QImage& Picture() const { return Picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture_;
};

}  // namespace qva
