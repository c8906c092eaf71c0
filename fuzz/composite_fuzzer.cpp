// Composes the frames of an archive opened from the fuzzer's bytes, as the layer window does:
// one layer with the images in order and one with them in reverse, the composite bounds over
// both and over each, every row drawn on the 16-bit canvas and every entry decoded onto the
// 32-bit one. Frames are placed by their centre values, which a damaged archive sets at will;
// AddressSanitizer guards the canvases' ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/errors.h"
#include "archive/qva_file.h"
#include "fuzz_archive.h"
#include "fuzz_check.h"
#include "imagefile/bitmap16.h"
#include "layers/composite.h"
#include "layers/layer.h"

namespace {

// A damaged archive can ask for a canvas of nearly 100000 x 100000 pixels; larger canvases than
// this are computed but not drawn. One input draws at most kRowBudget rows and entries, of the
// first kMaxImages images.
constexpr std::int64_t kMaxCanvasPixels = std::int64_t{1} << 17;
constexpr std::int32_t kMaxImages = 16;
constexpr int kRowBudget = 64;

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
