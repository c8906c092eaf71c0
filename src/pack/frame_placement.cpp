#include "pack/frame_placement.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "archive/errors.h"
#include "imagefile/pixels32.h"

namespace qva {

namespace {

bool Contains(const TPixelRectangle& outer, const TPixelRectangle& inner) {
    return inner.X >= outer.X && inner.Y >= outer.Y && std::int64_t{inner.X} + inner.Width <= std::int64_t{outer.X} + outer.Width &&
           std::int64_t{inner.Y} + inner.Height <= std::int64_t{outer.Y} + outer.Height;
}

TCanvasPoint DefaultReference(const TFrameEdit& edit, const TPicture32& picture, const TQvaFrameHeader* replaced,
                              const TAlignedCanvas& imageCanvas) {
    if (edit.Kind == TPictureKind::Canvas) return imageCanvas.Reference;
    if (replaced != nullptr) return {-replaced->CenterX, -replaced->CenterY};
    return {picture.Width / 2, picture.Height / 2};
}

TPixelRectangle FrameRectangle(const TFrameEdit& edit, const TPicture32& picture, const TQvaFrameHeader* replaced,
                               TCanvasPoint reference) {
    const TPixelRectangle whole{0, 0, picture.Width, picture.Height};
    if (edit.Kind == TPictureKind::Frame) return whole;
    const TPixelRectangle visible = VisibleRectangle(picture.Pixels.data(), picture.Width, picture.Height);
    const bool nothingVisible = visible.Width == 0;
    if (replaced != nullptr) {
        const bool hadPixels = replaced->Width > 0 && replaced->Height > 0;
        const TPixelRectangle old{reference.X + replaced->CenterX, reference.Y + replaced->CenterY,
                                  hadPixels ? replaced->Width : 0, hadPixels ? replaced->Height : 0};
        if (!hadPixels && nothingVisible) return old;
        if (hadPixels && Contains(whole, old) && (nothingVisible || Contains(old, visible))) return old;
    }
    if (nothingVisible) return {reference.X, reference.Y, 0, 0};
    return visible;
}

void CheckFits16(std::int64_t value, const char* what, const TFrameEdit& edit) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        throw Error(edit.Origin + ": the frame's " + what + " (" + std::to_string(value) +
                    ") does not fit a frame header, which holds -32768 to 32767");
    }
}

}  // namespace

TFramePlacement PlaceFrame(const TFrameEdit& edit, const TPicture32& picture, const TQvaFrameHeader* replaced,
                           const TAlignedCanvas& imageCanvas) {
    const TCanvasPoint reference = edit.Reference.value_or(DefaultReference(edit, picture, replaced, imageCanvas));
    const TPixelRectangle frame = FrameRectangle(edit, picture, replaced, reference);
    const std::int64_t centerX = std::int64_t{frame.X} - reference.X;
    const std::int64_t centerY = std::int64_t{frame.Y} - reference.Y;
    CheckFits16(frame.Width, "width", edit);
    CheckFits16(frame.Height, "height", edit);
    CheckFits16(centerX, "centre x", edit);
    CheckFits16(centerY, "centre y", edit);
    return {frame.X, frame.Y, frame.Width, frame.Height, static_cast<std::int32_t>(centerX),
            static_cast<std::int32_t>(centerY)};
}

void CopyPixels(const TPicture32& from, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                TPicture32& to, std::int32_t toX, std::int32_t toY) {
    // A picture without pixels has no storage to copy into, whose null pointer memcpy must not get.
    if (width <= 0 || height <= 0) return;
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(width);
    for (std::int32_t row = 0; row < height; ++row) {
        const std::size_t fromAt = (static_cast<std::size_t>(y + row) * static_cast<std::size_t>(from.Width) +
                                    static_cast<std::size_t>(x)) * 4;
        const std::size_t toAt = (static_cast<std::size_t>(toY + row) * static_cast<std::size_t>(to.Width) +
                                  static_cast<std::size_t>(toX)) * 4;
        std::memcpy(to.Pixels.data() + toAt, from.Pixels.data() + fromAt, rowBytes);
    }
}

void CutFrame(const TPicture32& picture, const TFramePlacement& placement, TPicture32& frame) {
    frame.Width = placement.Width;
    frame.Height = placement.Height;
    SizePixels32ForOverwrite(frame.Pixels, placement.Width, placement.Height, "A frame");
    CopyPixels(picture, placement.X, placement.Y, placement.Width, placement.Height, frame, 0, 0);
}

}  // namespace qva
