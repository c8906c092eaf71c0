#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qva {

// One frame of a sprite sheet as its JSON describes it.
struct TSheetFrameInfo {
    std::string Name;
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

struct TSheetInfo {
    std::string ImageFile;  // the sheet's picture, as the JSON names it
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<TSheetFrameInfo> Frames;
    std::vector<TSheetTag> Tags;
};

// The sheet's JSON in the layout that sprite editors write and game engines read: "frames" as
// an array in the sheet's order, each with "filename", "frame", "rotated", "trimmed",
// "spriteSourceSize", "sourceSize", "duration", and the reference point twice: "pivot" as a
// fraction of the cell's size (0 for a side without pixels) and "reference" in whole pixels;
// "meta" with "app", "image", "format", "size", "scale" and "frameTags". Ends with a line end.
std::string SheetJson(const TSheetInfo& sheet);

}  // namespace qva
