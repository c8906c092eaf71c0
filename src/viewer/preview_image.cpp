#include "viewer/preview_image.h"

#include <bit>
#include <cstring>

#include <QPainter>

namespace qva {

QImage ToQImage(const TBitmap16& bitmap) {
    if (bitmap.Empty()) return {};
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB16);
    const auto rowBytes = static_cast<std::size_t>(bitmap.Width()) * 2;
    for (std::int32_t row = 0; row < bitmap.Height(); ++row) {
        const std::uint8_t* source = bitmap.ScanLine(row);
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(image.scanLine(row), source, rowBytes);
        } else {
            auto* target = reinterpret_cast<quint16*>(image.scanLine(row));
            for (std::int32_t x = 0; x < bitmap.Width(); ++x)
                target[x] = static_cast<quint16>(source[2 * x] | (source[2 * x + 1] << 8));
        }
    }
    return image;
}

void TPreviewImage::ShowBitmap(const TBitmap16& bitmap) {
    Picture_ = ToQImage(bitmap);
    update();
}

void TPreviewImage::paintEvent(QPaintEvent*) {
    if (Picture_.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, Picture_);
}

}  // namespace qva
