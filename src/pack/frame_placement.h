#pragma once

#include <cstdint>

#include "archive/records.h"
#include "export/aligned_canvas.h"
#include "pack/edit_set.h"

namespace qva {

// Where a new picture's frame lies on the picture, and the frame header's size and centre.
struct TFramePlacement {
    std::int32_t X = 0;  // the frame's top-left pixel on the picture
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t CenterX = 0;
    std::int32_t CenterY = 0;
    friend bool operator==(const TFramePlacement&, const TFramePlacement&) = default;
};

// The frame that `edit`'s picture makes. A frame's picture is the frame; a canvas's frame is the
// rectangle of the frame it replaces when every visible pixel (alpha above 0) lies in it (an
// empty frame stays where it was while nothing is visible), and otherwise the smallest rectangle
// around the visible pixels (0 x 0 at the reference point when there are none). The reference point is the edit's, or else: the replaced frame's, where its
// top-left pixel stays; the image's aligned canvas's on a canvas; the picture's centre for an
// appended frame. `replaced` is nullptr for an appended frame. Throws Error naming the edit's
// origin when the size or centre does not fit a frame header's 16 bits.
TFramePlacement PlaceFrame(const TFrameEdit& edit, const TPicture32& picture, const TQvaFrameHeader* replaced,
                           const TAlignedCanvas& imageCanvas);

// The frame's pixels cut from the picture (all of it when the frame is the whole picture).
void CutFrame(const TPicture32& picture, const TFramePlacement& placement, TPicture32& frame);

// Copies rows of `width` pixels from `from` (starting at (x, y)) to `to` (starting at (toX, toY));
// nothing for a width or height of 0 or less.
void CopyPixels(const TPicture32& from, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                TPicture32& to, std::int32_t toX, std::int32_t toY);

}  // namespace qva
