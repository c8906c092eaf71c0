#include "export/aligned_canvas.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace qva {

TAlignedCanvas AlignFrames(std::span<const TQvaFrameHeader> frames) {
    // Signed 16-bit inputs: every sum below fits 32 bits.
    std::int32_t left = std::numeric_limits<std::int32_t>::max();
    std::int32_t top = std::numeric_limits<std::int32_t>::max();
    std::int32_t right = std::numeric_limits<std::int32_t>::min();
    std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
    for (const TQvaFrameHeader& frame : frames) {
        if (frame.Width <= 0 || frame.Height <= 0) continue;
        // Frames at CenterX -10 with width 30 and at 5 with width 20 give left -10 and right 25:
        // width 35, Reference.X 10, second frame at column 15.
        left = std::min<std::int32_t>(left, frame.CenterX);
        top = std::min<std::int32_t>(top, frame.CenterY);
        right = std::max<std::int32_t>(right, frame.CenterX + frame.Width);
        bottom = std::max<std::int32_t>(bottom, frame.CenterY + frame.Height);
    }
    // A frame with pixels always raises right above the minimum, so this means none took part; it
    // also keeps the subtractions below from overflowing.
    if (right == std::numeric_limits<std::int32_t>::min()) return {};
    return {right - left, bottom - top, {-left, -top}};
}

TAlignedCanvas AlignFrames(const TFrameTable& table) {
    std::vector<TQvaFrameHeader> frames;
    frames.reserve(table.FrameCount());
    for (std::int32_t frame = 0; frame < table.FrameCount(); ++frame) {
        if (const TQvaFrameHeader* header = table.KnownFrameHeader(frame)) frames.push_back(*header);
    }
    return AlignFrames(frames);
}

TAlignedCanvas WithRoomAroundReference(const TAlignedCanvas& canvas, std::int32_t reach) {
    if (canvas.IsEmpty()) return canvas;
    // The reference point lies within 65536 pixels of a canvas of at most 98302: no overflow.
    const std::int32_t left = std::min(0, canvas.Reference.X - reach);
    const std::int32_t top = std::min(0, canvas.Reference.Y - reach);
    const std::int32_t right = std::max(canvas.Width, canvas.Reference.X + 1 + reach);
    const std::int32_t bottom = std::max(canvas.Height, canvas.Reference.Y + 1 + reach);
    return {right - left, bottom - top, {canvas.Reference.X - left, canvas.Reference.Y - top}};
}

}  // namespace qva
