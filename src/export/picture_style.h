#pragma once

#include <string_view>

#include "decode/full_range.h"
#include "imagefile/png.h"

namespace qva {

// The picture a frame's file holds: the frame's own rectangle, or the canvas that all frames
// of its image share, with the reference point on the same pixel in every file.
enum class TCanvasMode { Frame, Image };

struct TPictureStyle {
    TColourRange Range = TColourRange::Full;
    TCanvasMode Canvas = TCanvasMode::Frame;
    // How hard PNG files are compressed.
    TPngCompression Png = TPngCompression::Fast;
};

// How the JSON files name a style: "canvas" is "frame" or "image", "colours" "full" or "stored",
// and "key" says how the colour key 0xFF00 of the keyed formats was written.
inline std::string_view CanvasName(TCanvasMode canvas) { return canvas == TCanvasMode::Image ? "image" : "frame"; }
inline std::string_view ColourRangeName(TColourRange range) { return range == TColourRange::Full ? "full" : "stored"; }
inline std::string_view ColourKeyName(const TPictureStyle& style) {
    return style.Range == TColourRange::Full ? "transparent" : "opaque";
}

}  // namespace qva
