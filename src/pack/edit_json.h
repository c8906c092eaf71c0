#pragma once

#include <cstdint>
#include <string>

#include "archive/qva_file.h"
#include "pack/edit_set.h"

namespace qva {

// How edits are read where their JSON does not say (older exports and sheets, and JSON that an
// editor saved again): what the pictures show, and how their colours are to be taken.
struct TEditReading {
    TCanvasMode Canvas = TCanvasMode::Frame;
    // Older exports widened the channels and showed the colour key opaque.
    TEncodeStyle Style{TColourRange::Full, true};
    // Frames of an image that the JSON names but leaves out are dropped rather than kept.
    bool DropMissing = false;
};

// Reads the edits that the JSON file at `path` describes, against the archive they go into:
//  - the JSON of `export --data`, one object with "files" (or an array of such objects, one per
//    archive, of which the one whose "archive" is the base's name is taken), each file a PNG
//    named relative to the JSON's folder, the frame it shows given by "image" and "frame"; the
//    frames under "notWritten" (no pixels, or too large) stay as they are;
//  - a sprite sheet's JSON, "frames" an array or an object of entries, each with its cell
//    "frame" {x, y, w, h} on the PNG that "meta"."image" names (relative to the JSON's folder);
//    an entry names its archive frame by "image" and "frameIndex"; entries without them (a sheet an editor saved) are matched by "filename" to the frames'
//    sheet names, else by the "frameTags" named "image N", else by their order;
//  - "textures", the sheets of a multipack, each as a sheet's JSON.
// A frame's reference point comes from "reference", else from "pivot" times its cell's size,
// else it stays where the base has it. An entry whose frame index is the image's frame count (or
// follows on from other such entries) appends a frame. Every fault of the JSON, its PNG files,
// or an entry that names no frame of the base (or one frame twice) throws Error naming the file
// and the entry; nothing of the base is read beyond its frame tables.
TEditSet ReadEditsFile(const TQvaFile& base, const std::string& path, const TEditReading& reading);

// Appends to `image` of the base a frame of the PNG file at `path`, its reference point at the
// picture's centre. Throws Error for an image that cannot take frames, as ReadPng for a file
// that is not a PNG.
void AppendPngFile(TEditSet& edits, const TQvaFile& base, std::int32_t image, const std::string& path,
                   const TEncodeStyle& style);

}  // namespace qva
