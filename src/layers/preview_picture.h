#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "archive/qva_file.h"
#include "export/aligned_canvas.h"
#include "imagefile/bitmap16.h"
#include "layers/composite.h"
#include "layers/layer.h"

namespace qva {

// What the window's preview shows of one archive frame or one composite row: a 16-bit picture on
// the background colour (the flat view, and what "复制" copies) and a 32-bit picture with full
// alpha over transparent black (the checkerboard view, and what the pixel readout reads), in the
// full range as the PNG exports write it, both tinted as the preview tints, on one canvas that
// knows where the reference point lies.
struct TPreviewPicture {
    TAlignedCanvas Canvas;
    TBitmap16 Bitmap;
    TCanvas32 Pixels;

    // Empty again (0 x 0); the bitmap keeps its fill colour.
    void Clear();
    bool Empty() const { return Bitmap.Empty(); }
};

// The preview holds its picture several times over: the 16-bit and the 32-bit picture, the
// window's copies of both for display, and a frame's own 32-bit pixels while they are laid over.
inline constexpr std::int64_t kPreviewBytesPerPixel = 16;
// The bytes the preview of a picture of `canvas`'s size takes.
std::int64_t PreviewBytes(const TAlignedCanvas& canvas);

// How far the reference marker reaches from the reference pixel, in picture pixels.
inline constexpr std::int32_t kReferenceMarkerReach = 8;

struct TPictureOptions {
    std::uint32_t Background = 0xFFFFFF;
    // The canvas grows to hold the reference point's pixel and its marker where they pass the
    // frames' edges.
    bool ShowReference = false;
};

// Frame `frame` of image `image` of `archive`, whose frame table is `table`, drawn with `tint`
// on its own canvas, or with `aligned` on its image's aligned canvas, so that frames played one
// after another stay in place. An error ends the drawing with what was drawn before kept, and is
// thrown again naming the archive, the image and the frame (SourcedError). A picture over the
// picture budget, or whose preview would take more than the memory budget, is refused before
// any storage is made.
void DrawFramePicture(TQvaFile& archive, std::int32_t image, const TFrameTable& table, std::int32_t frame,
                      bool aligned, std::uint32_t tint, const TPictureOptions& options, TPreviewPicture& picture);

// Composite row `row`: entry `row` of each of `layers` that has one, first layer at the bottom,
// each with its layer's tint, on the composite canvas `bounds`; errors as above, naming the entry,
// and the budgets' refusals as above.
void DrawCompositePicture(const TCompositeBounds& bounds, std::span<TMyImage* const> layers, std::int32_t row,
                          const TPictureOptions& options, TPreviewPicture& picture);

// A pixel of the 32-bit picture and its place measured from the reference point.
struct TPixelReading {
    TCanvasPoint FromReference;
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    std::uint8_t Alpha = 0;
};
std::optional<TPixelReading> ReadPixel(const TPreviewPicture& picture, TCanvasPoint at);

}  // namespace qva
