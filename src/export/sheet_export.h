#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/export_run.h"
#include "export/picture_set.h"
#include "imagefile/animation.h"
#include "imagefile/sheet.h"

namespace qva {

// What the sheet's JSON calls its frames: their position in its "frames" ("0", "1", ...), as
// sprite editors and the engines' loaders do by default (each sheet of several counts its own,
// the multiatlas JSON all of them in its order), or "<image>_<frame>" (composite rows: their
// number).
enum class TSheetNames { Index, Frame };

// The ranges the sheet's numbers are chosen in, by qvatool's options and the window alike.
inline constexpr std::int32_t kMaxSheetPadding = 256;
inline constexpr std::int32_t kMaxSheetExtrude = 64;
inline constexpr std::int32_t kMaxSheetBorder = 256;
inline constexpr std::int32_t kSmallestMaxSheetSide = 16;
inline constexpr std::int32_t kLargestMaxSheetSide = 65536;

// Everything a sheet is made by, as qvatool's options and the window's choices give it.
struct TSheetOptions {
    TSheetGeometry Geometry;
    // The pace the JSON gives the frames; the animation's too.
    std::int32_t FramesPerSecond = 10;
    TSheetNames Names = TSheetNames::Index;
    // Each cell cut to its visible pixels, the JSON saying where the cut lies in the picture.
    bool Trim = false;
    // Pictures that repeat an earlier one pixel for pixel share its cell.
    bool Dedupe = false;
    // Beside the JSON: a Godot 4 SpriteFrames resource (OUT.tres), a libGDX and Spine text
    // atlas (OUT.atlas).
    bool GodotFrames = false;
    bool TextAtlas = false;
};

// How long frame `index` of an animation at `fps` frames a second is shown, in milliseconds:
// the durations add up to the rounded time of each frame's end, so the pace does not drift.
std::int32_t FrameDurationMs(std::size_t index, std::int32_t fps);

// A file that belongs to the sheet: `pngPath` with its ".png" replaced by `ending`, or `ending` added.
std::string SheetFilePath(const std::string& pngPath, std::string_view ending);
// The sheet's JSON file: `pngPath` with its ".png" replaced by ".json", or ".json" added.
std::string SheetJsonPath(const std::string& pngPath);
// Sheet `sheet` of a set too large for one: `pngPath` itself for the first, "OUT-1.png",
// "OUT-2.png" ... after it.
std::string SheetPngPath(const std::string& pngPath, std::size_t sheet);
// The JSON file that lists every sheet of such a set: "OUT.multiatlas.json".
std::string MultiAtlasJsonPath(const std::string& pngPath);

// Draws every picture of `set` on sheets laid out by the options (a picture's group is its
// row), as many as it takes, and writes each as a PNG (SheetPngPath) with its JSON beside it
// (SheetJsonPath); with Trim or Dedupe every picture is drawn once more first, to find its cut
// (FindSheetCuts). Several sheets are linked by their JSON's related packs and listed in one
// more JSON file (MultiAtlasJsonPath); the engine files the options ask for, beside. Every file is written in full before any is put in place,
// and then all are (TAtomicFileGroup). Writing is called once for each file, and Cancelled after
// it, before the file is written. Returns the number of files written, 0 when Cancelled stopped
// it, and then writes nothing. Throws Error when the
// set has no pixels, when a picture does not fit on a sheet (naming it), or when a sheet and
// what it keeps per picture do not fit in the memory budget beside its largest picture.
std::size_t SaveSheet(const TPictureSet& set, const std::string& pngPath, const TSheetOptions& options,
                      const TExportCallbacks& callbacks, unsigned workers);

// Writes the pictures of `set`, which all have one size, as a looping animation under `path`,
// replaced atomically, at `fps` frames a second or FastestFramesPerSecond(format) when that is
// less. Writing is called once. Returns false when Cancelled stopped it, and then
// writes nothing. Throws Error when the pictures have no pixels or differ in size.
bool SaveAnimation(const TPictureSet& set, TAnimationFormat format, const std::string& path, std::int32_t fps,
                   const TExportCallbacks& callbacks, unsigned workers);

}  // namespace qva
