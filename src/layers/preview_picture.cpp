#include "layers/preview_picture.h"

#include <string>
#include <vector>

#include "archive/picture_budget.h"
#include "decode/full_range.h"
#include "export/export_frame.h"
#include "export/sourced_error.h"

namespace qva {
namespace {

constexpr unsigned Scale255(unsigned value, unsigned factor) { return (value * factor + 127) / 255; }

// Multiplies the colour channels by the tint's, as the 16-bit renderer tints; white keeps them.
void Tint32(std::vector<std::uint8_t>& bgra, std::uint32_t tint) {
    if ((tint & 0xFFFFFF) == 0xFFFFFF) return;
    const unsigned red = tint & 0xFF;
    const unsigned green = (tint >> 8) & 0xFF;
    const unsigned blue = (tint >> 16) & 0xFF;
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
        bgra[i] = static_cast<std::uint8_t>(Scale255(bgra[i], blue));
        bgra[i + 1] = static_cast<std::uint8_t>(Scale255(bgra[i + 1], green));
        bgra[i + 2] = static_cast<std::uint8_t>(Scale255(bgra[i + 2], red));
    }
}

// Straight alpha, source over destination. Onto a transparent pixel the source is copied as it
// is, so that a frame alone keeps the 32-bit renderer's values, colour under alpha 0 included.
void BlendOver(std::uint8_t* destination, const std::uint8_t* source) {
    const unsigned sourceAlpha = source[3];
    const unsigned destinationAlpha = destination[3];
    if (destinationAlpha == 0 || sourceAlpha == 255) {
        for (int i = 0; i < 4; ++i) destination[i] = source[i];
        return;
    }
    const unsigned below = destinationAlpha * (255 - sourceAlpha);  // destination's weight, times 255
    const unsigned alpha = sourceAlpha * 255 + below;                // the result's alpha, times 255
    for (int i = 0; i < 3; ++i)
        destination[i] = static_cast<std::uint8_t>((source[i] * sourceAlpha * 255 + destination[i] * below + alpha / 2) / alpha);
    destination[3] = static_cast<std::uint8_t>((alpha + 127) / 255);
}

// Lays a frame's 32-bit pixels over the canvas with the frame's top-left pixel at `at`; a frame
// that does not lie wholly on the canvas is left out.
void LayOver(TCanvas32& canvas, TCanvasPoint at, const std::vector<std::uint8_t>& frame, TFrameSize size) {
    if (at.X < 0 || at.Y < 0 || at.X + size.Width > canvas.Width || at.Y + size.Height > canvas.Height) return;
    const std::size_t pitch = 4 * static_cast<std::size_t>(canvas.Width);
    for (std::int32_t y = 0; y < size.Height; ++y) {
        std::uint8_t* row = canvas.Pixels.data() + static_cast<std::size_t>(at.Y + y) * pitch + 4 * static_cast<std::size_t>(at.X);
        const std::uint8_t* source = frame.data() + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(size.Width);
        for (std::int32_t x = 0; x < size.Width; ++x) BlendOver(row + 4 * x, source + 4 * x);
    }
}

// The 32-bit renderer's pixels in the full range, where a full 4- or 5-bit channel is 255 as
// in the PNG exports: an opaque 4-bit pixel is not shown as slightly transparent.
void FullRangeTinted(const TFrameTable& table, std::vector<std::uint8_t>& pixels, std::uint32_t tint) {
    ToShownColours(table.Format(), pixels.data(), pixels.size() / 4);
    Tint32(pixels, tint);
}

void DrawFrame32Over(TReadStream& reader, const TFrameTable& table, std::int32_t frame, TCanvasPoint at,
                     std::uint32_t tint, TCanvas32& canvas) {
    std::vector<std::uint8_t> pixels;
    const TFrameSize size = DrawFrame32(reader, table, frame, pixels);
    FullRangeTinted(table, pixels, tint);
    LayOver(canvas, at, pixels, size);
}

TCompositeBounds AsBounds(const TAlignedCanvas& canvas) {
    return {canvas.Reference.X, canvas.Reference.Y, canvas.Width, canvas.Height};
}

// Both budgets, before anything of the picture is made: the picture budget as for every picture,
// and the memory budget for the preview's copies of it, which the window holds besides an export.
void CheckPreviewBudgets(const std::string& picture, const TAlignedCanvas& canvas) {
    if (canvas.IsEmpty()) return;
    CheckPictureSize(picture, canvas.Width, canvas.Height);
    const std::int64_t bytes = PreviewBytes(canvas);
    if (bytes > MaxMemoryBytes()) {
        constexpr std::int64_t kMiB = std::int64_t{1} << 20;
        throw Error(picture + " is " + std::to_string(canvas.Width) + " x " + std::to_string(canvas.Height) +
                    " pixels: its preview needs " + std::to_string((bytes + kMiB - 1) / kMiB) +
                    " MiB, more than the memory budget of " + std::to_string(MaxMemoryBytes() / kMiB) +
                    " MiB (--max-memory)");
    }
}

// The canvas the picture takes: grown to hold the reference pixel and its marker when they are
// to be shown.
TAlignedCanvas ShownCanvas(const TAlignedCanvas& canvas, const TPictureOptions& options) {
    return options.ShowReference ? WithRoomAroundReference(canvas, kReferenceMarkerReach) : canvas;
}

}  // namespace

std::int64_t PreviewBytes(const TAlignedCanvas& canvas) {
    return canvas.IsEmpty() ? 0 : kPreviewBytesPerPixel * canvas.PixelCount();
}

void TPreviewPicture::Clear() {
    Canvas = {};
    Bitmap.Clear();
    Pixels = {};
}

void DrawFramePicture(TQvaFile& archive, std::int32_t image, const TFrameTable& table, std::int32_t frame,
                      bool aligned, std::uint32_t tint, const TPictureOptions& options, TPreviewPicture& picture) {
    try {
        picture.Clear();
        const TQvaFrameHeader* header = table.FrameHeader(frame);
        if (header == nullptr) return;
        const TAlignedCanvas canvas = ShownCanvas(aligned ? AlignFrames(table) : FrameCanvas(*header), options);
        const std::string name = aligned ? "The aligned canvas of image " + std::to_string(image)
                                         : DescribeFrame(image, frame);
        CheckPreviewBudgets(name, canvas);
        picture.Canvas = canvas;
        DrawFrameOnCanvas16(archive.Reader(), table, frame, canvas, {options.Background, tint}, picture.Bitmap, name);
        const TFrameSize size = DrawFrameOnCanvas32(archive.Reader(), table, frame, canvas, picture.Pixels.Pixels, name);
        picture.Pixels.Width = size.Width;
        picture.Pixels.Height = size.Height;
        FullRangeTinted(table, picture.Pixels.Pixels, tint);
    } catch (...) {
        RethrowNamingSource(archive.FileName(), image, frame);
    }
}

void DrawCompositePicture(const TCompositeBounds& bounds, std::span<TMyImage* const> layers, std::int32_t row,
                          const TPictureOptions& options, TPreviewPicture& picture) {
    picture.Clear();
    const TAlignedCanvas canvas = ShownCanvas({bounds.Width, bounds.Height, {bounds.Left, bounds.Top}}, options);
    CheckPreviewBudgets("The composite picture", canvas);
    PrepareCanvas16(picture.Bitmap, AsBounds(canvas), options.Background);
    PrepareCanvas32(picture.Pixels, AsBounds(canvas));
    picture.Canvas = canvas;
    if (picture.Empty()) return;
    const TCompositeBounds shown = AsBounds(picture.Canvas);
    for (const TMyImage* layer : layers) {
        if (row < 0 || row >= layer->Count()) continue;
        const TMyFrame& entry = layer->Frames[static_cast<std::size_t>(row)];
        try {
            const TEntryFrame frame = EntryFrame(entry);
            if (frame.Header == nullptr) continue;
            DrawEntry16(picture.Bitmap, shown, entry, layer->Tint);
            DrawFrame32Over(entry.Archive->Reader(), *frame.Table, entry.FrameIndex,
                            picture.Canvas.FrameOffset(*frame.Header), layer->Tint, picture.Pixels);
        } catch (...) {
            RethrowNamingSource(entry.Archive->FileName(), entry.ImageIndex, entry.FrameIndex);
        }
    }
}

std::optional<TPixelReading> ReadPixel(const TPreviewPicture& picture, TCanvasPoint at) {
    const TCanvas32& pixels = picture.Pixels;
    if (at.X < 0 || at.Y < 0 || at.X >= pixels.Width || at.Y >= pixels.Height) return std::nullopt;
    const std::uint8_t* pixel =
        pixels.Pixels.data() + 4 * (static_cast<std::size_t>(at.Y) * static_cast<std::size_t>(pixels.Width) + static_cast<std::size_t>(at.X));
    const TCanvasPoint reference = picture.Canvas.Reference;
    return TPixelReading{{at.X - reference.X, at.Y - reference.Y}, pixel[2], pixel[1], pixel[0], pixel[3]};
}

}  // namespace qva
