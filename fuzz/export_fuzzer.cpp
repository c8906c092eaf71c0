// Exports the frames of an archive opened from the fuzzer's bytes the way qvatool and the window
// do, into memory instead of files: every frame drawn at 16 bits and saved as BMP, drawn at 32 bits
// and saved as TGA and PNG, both on its own canvas and on its image's aligned canvas; the first
// frames of each image as animated GIF and WebP; and the stacked and per-layer composites of two
// layers of the images. Sizes are bounded by the program's own picture budget, set low here, not
// by caps of the target: a picture is refused exactly when it has more pixels than the budget.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/errors.h"
#include "archive/picture_budget.h"
#include "archive/qva_file.h"
#include "export/aligned_canvas.h"
#include "export/export_frame.h"
#include "fuzz_archive.h"
#include "fuzz_check.h"
#include "imagefile/animation.h"
#include "imagefile/bitmap16.h"
#include "imagefile/png.h"
#include "imagefile/sink.h"
#include "imagefile/tga.h"
#include "layers/composite.h"
#include "layers/layer.h"

namespace {

// Pictures of more pixels than this are refused by the program; encoding several pictures of
// this size per frame keeps an input well under a second.
constexpr std::int64_t kMaxPixels = std::int64_t{1} << 16;
// Animations encode slowly: only the first frames of an image, on small canvases.
constexpr std::int64_t kMaxAnimationPixels = std::int64_t{1} << 12;
constexpr std::int32_t kAnimationFrames = 3;
// One input exports at most this many frames, of the first kMaxImages images.
constexpr int kFrameBudget = 48;
constexpr std::int32_t kMaxImages = 16;

std::int64_t PixelsOf(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 ? width * height : 0;
}

// Runs `draw` on a picture of width x height pixels: it must be refused exactly when the
// picture is over the budget. Other errors (a payload cut short, a file format's limits) are
// the expected outcome of damaged input.
template <typename Draw>
void Budgeted(std::int64_t width, std::int64_t height, Draw draw) {
    bool refused = false;
    try {
        draw();
    } catch (const qva::PictureTooLargeError&) {
        refused = true;
    } catch (const qva::Error&) {
    }
    QVA_FUZZ_CHECK(refused == (PixelsOf(width, height) > kMaxPixels));
}

void SaveBmp(const qva::TBitmap16& bitmap) {
    qva::VectorSink sink;
    bitmap.Save(sink);
    const std::size_t pitch = (2 * static_cast<std::size_t>(bitmap.Width()) + 3) & ~std::size_t{3};
    QVA_FUZZ_CHECK(sink.Bytes().size() == (bitmap.Empty() ? 0 : 66 + pitch * static_cast<std::size_t>(bitmap.Height())));
}

void SaveTgaAndPng(const std::vector<std::uint8_t>& pixels, qva::TFrameSize size, std::string_view id) {
    QVA_FUZZ_CHECK(pixels.size() == 4 * static_cast<std::size_t>(PixelsOf(size.Width, size.Height)));
    qva::VectorSink tga;
    qva::WriteTga(tga, pixels.data(), size.Width, size.Height, id, true);
    QVA_FUZZ_CHECK(tga.Bytes().size() >= 18 && tga.Bytes()[2] == 10);
    qva::VectorSink png;
    qva::WritePng(png, pixels.data(), size.Width, size.Height);
    QVA_FUZZ_CHECK(png.Bytes().empty() == (pixels.empty()));
}

class Export {
public:
    explicit Export(qva::TQvaFile& archive) : Archive_(archive), Reader_(archive.NewReader()) {}

    void Run() {
        const std::int32_t images = std::min(Archive_.GetImageCount(), kMaxImages);
        for (std::int32_t image = 0; image < images && FramesLeft_ > 0; ++image) {
            const std::shared_ptr<const qva::TFrameTable> table = Archive_.FrameTable(image);
            if (table == nullptr) continue;
            const qva::TAlignedCanvas canvas = qva::AlignFrames(*table);
            for (std::int32_t frame = 0; frame < table->FrameCount() && FramesLeft_ > 0; ++frame, --FramesLeft_) {
                if (const qva::TQvaFrameHeader* header = table->FrameHeader(frame)) ExportFrame(*table, frame, *header, canvas);
            }
            Animate(*table, canvas);
        }
        Compose(images);
    }

private:
    void ExportFrame(const qva::TFrameTable& table, std::int32_t frame, const qva::TQvaFrameHeader& header,
                     const qva::TAlignedCanvas& canvas) {
        const qva::TExportColors colors{0x336699, Archive_.Header().Unknown};
        Budgeted(header.Width, header.Height, [&] {
            qva::DrawFrame16(*Reader_, table, frame, colors, Bitmap_);
            SaveBmp(Bitmap_);
        });
        Budgeted(header.Width, header.Height, [&] {
            SaveTgaAndPng(Pixels_, qva::DrawFrame32(*Reader_, table, frame, Pixels_), "\"fuzz.qva\" I:0 ");
        });
        Budgeted(canvas.Width, canvas.Height, [&] {
            qva::DrawFrameOnCanvas16(*Reader_, table, frame, canvas, colors, Bitmap_);
            SaveBmp(Bitmap_);
        });
        Budgeted(canvas.Width, canvas.Height, [&] {
            SaveTgaAndPng(Pixels_, qva::DrawFrameOnCanvas32(*Reader_, table, frame, canvas, Pixels_), "");
        });
    }

    void Animate(const qva::TFrameTable& table, const qva::TAlignedCanvas& canvas) {
        if (canvas.IsEmpty() || canvas.PixelCount() > kMaxAnimationPixels) return;
        for (const qva::TAnimationFormat format : {qva::TAnimationFormat::Gif, qva::TAnimationFormat::Webp}) {
            try {
                qva::VectorSink sink;
                const std::int32_t frames = std::min<std::int32_t>(table.FrameCount(), kAnimationFrames);
                const auto writer = qva::NewAnimationWriter(format, sink, canvas.Width, canvas.Height,
                                                            static_cast<std::size_t>(frames));
                for (std::int32_t frame = 0; frame < frames; ++frame) {
                    qva::DrawFrameOnCanvas32(*Reader_, table, frame, canvas, Pixels_);
                    if (Pixels_.empty()) continue;
                    writer->AddFrame(Pixels_.data(), 100);
                }
                writer->Finish();
                QVA_FUZZ_CHECK(!sink.Bytes().empty());
            } catch (const qva::Error&) {
            }
        }
    }

    // One layer with the images in order and one with them reversed, stacked as the window and
    // qvatool compose do, and each alone at 32 bits.
    void Compose(std::int32_t images) {
        qva::TMyImage forward;
        qva::TMyImage backward;
        backward.Tint = Archive_.Header().Unknown;
        for (std::int32_t image = 0; image < images; ++image) {
            try {
                qva::AppendImage(forward, Archive_, image);
                qva::AppendImage(backward, Archive_, images - 1 - image);
            } catch (const qva::Error&) {
            }
        }
        std::vector<qva::TMyImage*> both{&forward, &backward};
        const qva::TCompositeBounds stacked = qva::ComputeCompositeBounds(both);
        Budgeted(stacked.Width, stacked.Height, [&] {
            qva::PrepareCanvas16(Bitmap_, stacked, 0x808080);
            for (std::int32_t row = 0; row < std::min(qva::LargestCount(both), 8); ++row) {
                qva::DrawCompositeRow16(Bitmap_, stacked, both, row);
                SaveBmp(Bitmap_);
            }
        });
        for (const qva::TMyImage* layer : both) {
            const qva::TCompositeBounds bounds = qva::ComputeCompositeBounds(*layer);
            Budgeted(bounds.Width, bounds.Height, [&] {
                qva::TCanvas32 canvas;
                qva::PrepareCanvas32(canvas, bounds);
                for (std::size_t row = 0; row < std::min<std::size_t>(layer->Frames.size(), 8); ++row) {
                    std::fill(canvas.Pixels.begin(), canvas.Pixels.end(), std::uint8_t{0});
                    qva::DrawEntry32(canvas, bounds, layer->Frames[row]);
                    SaveTgaAndPng(canvas.Pixels, {canvas.Width, canvas.Height}, "");
                }
            });
        }
    }

    qva::TQvaFile& Archive_;
    std::unique_ptr<qva::TReadStream> Reader_;
    qva::TBitmap16 Bitmap_;
    std::vector<std::uint8_t> Pixels_;
    int FramesLeft_ = kFrameBudget;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qva::SetMaxPicturePixels(kMaxPixels);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qva::TQvaFile archive;
    if (!qvafuzz::OpenFuzzArchive(archive, data, size)) return 0;
    Export(archive).Run();
    return 0;
}
