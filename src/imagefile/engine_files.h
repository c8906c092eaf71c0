#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imagefile/sheet_json.h"
#include "imagefile/sink.h"

namespace qva {

// Writes a Godot 4 SpriteFrames resource (a text .tres file) over the sheets of a sprite sheet:
// each sheet an external Texture2D, each frame an AtlasTexture of its cell, one looping
// animation per tag. Each AtlasTexture's margin pads its cell around the frame's reference
// point, so that an AnimatedSprite2D with its defaults (centered, no offset) puts the reference
// point of every frame on the node's origin, trimmed or not. Frames without pixels have no
// texture. Written as it goes: what it keeps is a bit per frame.
class TGodotSpriteFramesWriter {
public:
    // `sheets`: the sheets' PNG files, relative to the resource's folder.
    TGodotSpriteFramesWriter(OutputSink& sink, std::span<const std::string> sheets);
    // The next frame, on sheet `sheet`.
    void AddFrame(std::int32_t sheet, const TSheetFrameInfo& frame);
    // One animation per tag over the frames added, in their order, at `fps` frames a second.
    void Finish(std::span<const TSheetTag> animations, std::int32_t fps);

private:
    OutputSink& Sink_;
    std::vector<bool> HasTexture_;
};

// Writes the text atlas that libGDX's TextureAtlas and the Spine runtimes read: a page per sheet
// and a region per frame with pixels, named by its tag with its position in the tag as "index"
// (libGDX's image sequences), its cell as "bounds" and its cut as "offsets", so that trimmed
// regions keep their place in the whole picture; the reference point is the region's own
// "reference" value. Written as it goes.
class TTextAtlasWriter {
public:
    explicit TTextAtlasWriter(OutputSink& sink);
    void AddSheet(const std::string& imageFile, std::int32_t width, std::int32_t height);
    void AddRegion(const std::string& name, std::int32_t index, const TSheetFrameInfo& frame);

private:
    OutputSink& Sink_;
    bool AnySheet_ = false;
};

}  // namespace qva
