#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagefile/sink.h"

namespace qva {

// One frame of a sprite sheet as its JSON describes it.
struct TSheetFrameInfo {
    std::string Name;
    // Where the picture came from: an archive's image and frame, or a composite row (Image -1).
    std::int32_t Image = -1;
    std::int32_t Frame = -1;
    std::int32_t Row = -1;
    std::int32_t X = 0;  // the cell on the sheet
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The reference point, in pixels from the cell's top-left corner; it may lie outside.
    std::int32_t ReferenceX = 0;
    std::int32_t ReferenceY = 0;
    std::int32_t DurationMs = 100;
};

// A run of frames that belong together (an image's frames), first and last index inclusive.
struct TSheetTag {
    std::string Name;
    std::int32_t From = 0;
    std::int32_t To = 0;
};

// What "meta" says of the sheet besides its tags.
struct TSheetMeta {
    std::string ImageFile;  // the sheet's picture, relative to the JSON file's folder
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::string Archive;    // the archive's file name; empty for composite rows, and then left out
    std::string Canvas;     // "frame" or "image"
    std::string Colours;    // "full" or "stored"
    std::string Key;        // how the colour key of the keyed formats was written
};

// Writes a sheet's JSON into a sink a frame at a time, so that what it holds does not grow with
// the frames, in the layout that sprite editors write and game engines read: "frames" as an
// array in the sheet's order, each with "filename", where the picture came from ("image" and
// "frameIndex", or "row"), "frame", "rotated", "trimmed", "spriteSourceSize", "sourceSize",
// "duration", and the reference point three times: "pivot" and "anchor" as a fraction of the
// cell's size (0 for a side without pixels) and "reference" in whole pixels; "animations" with
// each tag's frames by their position in "frames" (the names PixiJS gives the textures of a
// frames array); "meta" with "app", "image", "format", "size", "scale", "archive", "canvas",
// "colours", "key" and "frameTags". Ends with a line end. Texts that are not UTF-8 have such
// bytes replaced by U+FFFD.
class TSheetJsonWriter {
public:
    explicit TSheetJsonWriter(OutputSink& sink);
    void AddFrame(const TSheetFrameInfo& frame);
    void Finish(const TSheetMeta& meta, std::span<const TSheetTag> tags);

private:
    OutputSink& Sink_;
    bool AnyFrame_ = false;
};

}  // namespace qva
