#pragma once

#include <cstdint>
#include <span>

#include "archive/frame_table.h"
#include "archive/records.h"

namespace qva {

// A position on a canvas, in pixels from its top-left corner.
struct TCanvasPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TCanvasPoint&, const TCanvasPoint&) = default;
};

// One canvas for all frames of an image, so that the image's reference point lies on the same
// pixel of every frame: the union of the frames' rectangles, each frame placed with its top-left
// pixel at (CenterX, CenterY) from the reference point.
struct TAlignedCanvas {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The reference point, from the canvas's top-left corner; it may lie outside the canvas.
    TCanvasPoint Reference;

    bool IsEmpty() const { return Width <= 0 || Height <= 0; }
    // Where the frame's top-left pixel goes.
    TCanvasPoint FrameOffset(const TQvaFrameHeader& frame) const {
        return {frame.CenterX + Reference.X, frame.CenterY + Reference.Y};
    }
    // True when the frame has pixels and they all lie on the canvas.
    bool Holds(const TQvaFrameHeader& frame) const {
        const TCanvasPoint at = FrameOffset(frame);
        return frame.Width > 0 && frame.Height > 0 && at.X >= 0 && at.Y >= 0 &&
               std::int64_t{at.X} + frame.Width <= Width && std::int64_t{at.Y} + frame.Height <= Height;
    }
    std::int64_t PixelCount() const { return std::int64_t{Width} * Height; }
    friend bool operator==(const TAlignedCanvas&, const TAlignedCanvas&) = default;
};

// The canvas of `frames`. Frames with a width or height of 0 or less have no pixels and take no
// part; when no frame has pixels the canvas is 0 x 0 with the reference point at (0, 0). Frame
// headers hold 16-bit values, so the canvas is at most 98302 pixels wide and high.
TAlignedCanvas AlignFrames(std::span<const TQvaFrameHeader> frames);

// The canvas of every frame of an image; frames whose header a short table lacks take no part.
TAlignedCanvas AlignFrames(const TFrameTable& table);

// The canvas grown, when it has pixels, so that the reference point's own pixel and `reach`
// pixels on each side of it lie on it too (room for a marker); the frames keep their places
// relative to the reference point. An empty canvas stays empty. `reach` is at most 1024.
TAlignedCanvas WithRoomAroundReference(const TAlignedCanvas& canvas, std::int32_t reach);

}  // namespace qva
