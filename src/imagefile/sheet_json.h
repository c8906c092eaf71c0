#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagefile/json_text.h"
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
    // The whole picture the cell was cut from, and where the cell lies in it; a cell that is
    // not trimmed is the whole picture.
    bool Trimmed = false;
    std::int32_t TrimX = 0;
    std::int32_t TrimY = 0;
    std::int32_t SourceWidth = 0;
    std::int32_t SourceHeight = 0;
    // The reference point, in pixels from the whole picture's top-left corner; it may lie outside.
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
    // The JSON files of the other sheets of a set too large for one, relative to this one's folder.
    std::vector<std::string> RelatedSheets;
};

// Writes a sheet's JSON into a sink a frame at a time, so that what it holds does not grow with
// the frames, in the layout that sprite editors write and game engines read: "frames" as an
// array in the sheet's order, each with "filename", where the picture came from ("image" and
// "frameIndex", or "row"), "frame", "rotated", "trimmed", "spriteSourceSize" (where the cell
// lies in the whole picture), "sourceSize" (the whole picture's size), "duration", and the
// reference point three times: "pivot" and "anchor" as a fraction of the whole picture's size
// (0 for a side without pixels) and "reference" in its pixels; "animations" with each tag's
// frames by their position in "frames" (the names PixiJS gives the textures of a frames array);
// "meta" with "app", "image", "format", "size", "scale", "archive", "canvas", "colours", "key",
// "frameTags" and, for one sheet of several, "related_multi_packs" (as PixiJS loads them). Ends
// with a line end. Texts that are not UTF-8 have such bytes replaced by U+FFFD.
class TSheetJsonWriter {
public:
    explicit TSheetJsonWriter(OutputSink& sink);
    void AddFrame(const TSheetFrameInfo& frame);
    void Finish(const TSheetMeta& meta, std::span<const TSheetTag> tags);

private:
    TJsonStream Json_;
};

// Writes the one JSON file that describes every sheet of a set too large for one, as Phaser's
// multiatlas loader reads it: "textures", one per sheet with its "image", "format", "size",
// "scale" and its "frames" as the sheet's own JSON has them; "animations" with the names of each
// tag's frames, which may lie on several sheets (the frame names Phaser gives anims.create); and
// "meta" with "app", "archive", "canvas", "colours" and "key". The sheets come first, each
// followed by its frames, then the animations.
class TMultiAtlasJsonWriter {
public:
    explicit TMultiAtlasJsonWriter(OutputSink& sink);
    void AddSheet(const std::string& imageFile, std::int32_t width, std::int32_t height);
    void AddFrame(const TSheetFrameInfo& frame);
    void AddAnimation(const std::string& name, std::span<const std::string> frameNames);
    void Finish(const TSheetMeta& meta);

private:
    void EndSheet();
    void EndTextures();

    TJsonStream Json_;
    bool SheetOpen_ = false;
    bool TexturesEnded_ = false;
};

}  // namespace qva
