#pragma once

#include <cstdint>
#include <string>

#include "export/export_run.h"
#include "export/picture_set.h"
#include "imagefile/animation.h"
#include "imagefile/sheet.h"

namespace qva {

// What the sheet's JSON calls its frames: their position in its "frames" ("0", "1", ...), as
// sprite editors and the engines' loaders do by default, or "<image>_<frame>" (composite rows:
// their number).
enum class TSheetNames { Index, Frame };

// Everything a sheet is made by, as qvatool's options and the window's choices give it.
struct TSheetOptions {
    TSheetLayout Layout = TSheetLayout::Rows;
    std::int32_t Padding = 0;
    // The pace the JSON gives the frames; the animation's too.
    std::int32_t FramesPerSecond = 10;
    TSheetNames Names = TSheetNames::Index;
};

// How long frame `index` of an animation at `fps` frames a second is shown, in milliseconds:
// the durations add up to the rounded time of each frame's end, so the pace does not drift.
std::int32_t FrameDurationMs(std::size_t index, std::int32_t fps);

// The sheet's JSON file: `pngPath` with its ".png" replaced by ".json", or ".json" added.
std::string SheetJsonPath(const std::string& pngPath);

// Draws every picture of `set` on one sheet, laid out by the options (a picture's group is its
// row), and writes the sheet as a PNG under `pngPath` and its JSON beside it (SheetJsonPath),
// each replaced atomically. Writing is called once for each of the two files. Returns false
// when Cancelled stopped it, and then writes nothing. Throws Error when the set has no pixels.
bool SaveSheet(const TPictureSet& set, const std::string& pngPath, const TSheetOptions& options,
               const TExportCallbacks& callbacks, unsigned workers);

// Writes the pictures of `set`, which all have one size, as a looping animation under `path`,
// replaced atomically, at `fps` frames a second or FastestFramesPerSecond(format) when that is
// less. Writing is called once. Returns false when Cancelled stopped it, and then
// writes nothing. Throws Error when the pictures have no pixels or differ in size.
bool SaveAnimation(const TPictureSet& set, TAnimationFormat format, const std::string& path, std::int32_t fps,
                   const TExportCallbacks& callbacks, unsigned workers);

}  // namespace qva
