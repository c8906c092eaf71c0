// Qt's image writer as the peer of our BMP and PNG savers, on the same sprite frames.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

#include "images.h"
#include "peer_ratio.h"
#include "suites.h"

namespace qvabench {

namespace {

// The 16-bit rows as Qt's RGB565 image, and the 32-bit pixels as its ARGB32 image (which on a
// little-endian machine holds the bytes B, G, R, A, as ours do). Deep copies, made once.
QImage Rgb565Image(const SpriteImage& image) {
    return QImage(reinterpret_cast<const uchar*>(image.Rgb565.data()), image.Width, image.Height,
                  image.Width * 2, QImage::Format_RGB16)
        .copy();
}

QImage Argb32Image(const SpriteImage& image) {
    return QImage(image.Bgra.data(), image.Width, image.Height, image.Width * 4, QImage::Format_ARGB32).copy();
}

QByteArray WriteWithQt(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

std::string CheckQtWriter(const QImage& image, const char* format) {
    QImage back;
    if (!back.loadFromData(WriteWithQt(image, format))) return "Qt's output does not load";
    if (back.convertToFormat(image.format()) != image) return "Qt's output loads with other pixels";
    return {};
}

void RegisterQtWriter(const std::string& ours, const std::string& name, QImage image, const char* format,
                      std::int64_t bytesPerIteration) {
    RegisterChecked(name, [image, format] { return CheckQtWriter(image, format); },
                    [image, format, bytesPerIteration](benchmark::State& state) {
                        for (auto _ : state) benchmark::DoNotOptimize(WriteWithQt(image, format).size());
                        state.SetBytesProcessed(state.iterations() * bytesPerIteration);
                    });
    ComparePeers(ours, name);
}

}  // namespace

void RegisterQtWriterBenchmarks() {
    DescribePeer("QImageWriter_bmp", "Qt's BMP writer on the same 16-bit rows; it writes 24-bit files, so "
                                     "half as many bytes again as ours");
    DescribePeer("QImageWriter_png", "Qt's PNG writer (libpng through Qt, its own settings) on the same pixels");
    for (const SpriteImage& image : SpriteImages()) {
        RegisterQtWriter("SaveBmp/" + image.Name, "QImageWriter_bmp/" + image.Name, Rgb565Image(image), "bmp",
                         static_cast<std::int64_t>(image.Rgb565.size() * 2));
    }
    for (const SpriteImage& image : FullRangeSpriteImages()) {
        RegisterQtWriter("WritePng/fast/" + image.Name, "QImageWriter_png/" + image.Name, Argb32Image(image), "png",
                         static_cast<std::int64_t>(image.Bgra.size()));
    }
}

}  // namespace qvabench
