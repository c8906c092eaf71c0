// Composes the frames of an archive opened from the fuzzer's bytes, as the layer window does:
// one layer with the images in order and one with them in reverse, the composite bounds over
// both and over each, every row drawn on the 16-bit canvas and every entry decoded onto the
// 32-bit one. Frames are placed by their centre values, which a damaged archive sets at will;
// AddressSanitizer guards the canvases' ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "fuzz_archive.h"
#include "fuzz_check.h"
#include "imagefile/bitmap16.h"
#include "layers/composite.h"
#include "layers/layer.h"
#include "layers/preview_picture.h"
#include "layers/row_texts.h"

namespace {

// A damaged archive can ask for a canvas of nearly 100000 x 100000 pixels; larger canvases than
// this are computed but not drawn. One input draws at most kRowBudget rows and entries, of the
// first kMaxImages images.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 17;
constexpr std::int32_t kMaxImages = 16;
constexpr int kRowBudget = 64;
// The preview draws a row twice over, at 16 and 32 bits: only the first rows of an input.
constexpr std::int32_t kPreviewRows = 4;

bool Drawable(const qva::TCompositeBounds& bounds) {
    return !bounds.IsEmpty() && std::int64_t{bounds.Width} * bounds.Height <= kMaxCanvasPixels;
}

template <typename Action>
void Guarded(Action action) {
    try {
        action();
    } catch (const qva::Error&) {
        // Read errors of damaged frame tables and payloads are the expected outcome.
    }
}

class Composition {
public:
    explicit Composition(qva::TQvaFile& archive) : Archive_(archive) {}

    void Run() {
        const std::int32_t images = std::min(Archive_.GetImageCount(), kMaxImages);
        Forward_.Tint = Archive_.Header().Unknown;
        for (std::int32_t image = 0; image < images; ++image) {
            Guarded([&] { qva::AppendImage(Forward_, Archive_, image); });
            Guarded([&] { qva::AppendImage(Backward_, Archive_, images - 1 - image); });
        }
        std::vector<qva::TMyImage*> both{&Forward_, &Backward_};
        Guarded([&] { DrawRows16(both); });
        for (const qva::TMyImage* layer : both) Guarded([&] { DrawEntries32(*layer); });
    }

private:
    void DrawRows16(std::vector<qva::TMyImage*>& layers) {
        const qva::TCompositeBounds bounds = qva::ComputeCompositeBounds(layers);
        if (!Drawable(bounds)) return;
        qva::TBitmap16 canvas;
        qva::PrepareCanvas16(canvas, bounds, 0x808080);
        QVA_FUZZ_CHECK(canvas.Width() == bounds.Width && canvas.Height() == bounds.Height);
        const std::int32_t rows = qva::LargestCount(layers);
        for (std::int32_t row = 0; row < rows && RowsLeft_ > 0; ++row, --RowsLeft_) {
            Guarded([&] { qva::DrawCompositeRow16(canvas, bounds, layers, row); });
            if (row < kPreviewRows) Guarded([&] { Preview(bounds, layers, row); });
            CheckRowTexts(layers, row, bounds);
        }
    }

    // The window's preview of a composite row: both pictures on one canvas that holds the
    // composite, with the reference marker where asked; the pixel readout inside it only.
    static void Preview(const qva::TCompositeBounds& bounds, std::span<qva::TMyImage* const> layers, std::int32_t row) {
        qva::TPreviewPicture picture;
        qva::DrawCompositePicture(bounds, layers, row, {0x336699, (row & 1) != 0}, picture);
        const qva::TAlignedCanvas& canvas = picture.Canvas;
        QVA_FUZZ_CHECK(picture.Bitmap.Width() == canvas.Width && picture.Bitmap.Height() == canvas.Height);
        QVA_FUZZ_CHECK(picture.Pixels.Width == canvas.Width && picture.Pixels.Height == canvas.Height);
        QVA_FUZZ_CHECK(canvas.Width >= bounds.Width && canvas.Height >= bounds.Height);
        QVA_FUZZ_CHECK(!qva::ReadPixel(picture, {canvas.Width, 0}) && !qva::ReadPixel(picture, {0, -1}));
        if (const auto pixel = qva::ReadPixel(picture, {0, 0})) {
            QVA_FUZZ_CHECK(pixel->FromReference.X == -canvas.Reference.X && pixel->FromReference.Y == -canvas.Reference.Y);
        }
    }

    // The layer and composite list rows the window paints: the row number first, blank past a
    // layer's entries.
    static void CheckRowTexts(std::span<qva::TMyImage* const> layers, std::int32_t row, const qva::TCompositeBounds& bounds) {
        for (const qva::TMyImage* layer : layers) {
            QVA_FUZZ_CHECK(qva::LayerRowTexts(*layer, row)[1] == std::to_string(layer->Count()));
            for (const std::int32_t selected : {1, 2}) {
                const auto texts = qva::CompositeRowTexts(layer, row, selected, bounds);
                QVA_FUZZ_CHECK(texts[0] == (row < layer->Count() ? std::to_string(row) : std::string()));
            }
        }
    }

    void DrawEntries32(const qva::TMyImage& layer) {
        const qva::TCompositeBounds bounds = qva::ComputeCompositeBounds(layer);
        if (!Drawable(bounds)) return;
        qva::TCanvas32 canvas;
        qva::PrepareCanvas32(canvas, bounds);
        QVA_FUZZ_CHECK(canvas.Pixels.size() == 4 * static_cast<std::size_t>(bounds.Width) *
                                                   static_cast<std::size_t>(bounds.Height));
        for (const qva::TMyFrame& entry : layer.Frames) {
            if (RowsLeft_-- <= 0) return;
            Guarded([&] { qva::DrawEntry32(canvas, bounds, entry); });
        }
    }

    qva::TQvaFile& Archive_;
    qva::TMyImage Forward_;
    qva::TMyImage Backward_;
    int RowsLeft_ = kRowBudget;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qva::TQvaFile archive;
    if (!qvafuzz::OpenFuzzArchive(archive, data, size)) return 0;
    Composition(archive).Run();
    return 0;
}
