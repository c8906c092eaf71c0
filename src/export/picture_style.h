#pragma once

#include "imagefile/png.h"

namespace qva {

// The channels of the 32-bit outputs other than TGA: widened to the full range (a full channel
// is 255), or the values the TGA files carry (a full 4-bit channel is 240).
enum class TColourRange { Full, Stored };

// The picture a frame's file holds: the frame's own rectangle, or the canvas that all frames
// of its image share, with the reference point on the same pixel in every file.
enum class TCanvasMode { Frame, Image };

struct TPictureStyle {
    TColourRange Range = TColourRange::Full;
    TCanvasMode Canvas = TCanvasMode::Frame;
    // How hard PNG files are compressed.
    TPngCompression Png = TPngCompression::Fast;
};

}  // namespace qva
