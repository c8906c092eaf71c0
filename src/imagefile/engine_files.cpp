#include "imagefile/engine_files.h"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qva {

namespace {

void Put(OutputSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

// A quoted string as Godot's text resources read it: the escapes are JSON's, and bytes that
// are not UTF-8 become U+FFFD.
std::string GodotString(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Rect2(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    return "Rect2(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + ")";
}

std::string SheetId(std::int32_t sheet) { return GodotString("sheet_" + std::to_string(sheet)); }
std::string FrameId(std::size_t frame) { return GodotString("frame_" + std::to_string(frame)); }

// One side of a frame's texture: twice the longer distance from the reference point to an edge
// of the whole picture, so that the reference point lies at its centre. Returns the side and
// where the whole picture starts on it.
std::pair<std::int64_t, std::int64_t> CentredSide(std::int32_t reference, std::int32_t whole) {
    const std::int64_t half = std::max<std::int64_t>(reference, std::int64_t{whole} - reference);
    return {2 * half, half - reference};
}

// A line of the text atlas: the format ends names at the line's end.
std::string AtlasLine(std::string text) {
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

}  // namespace

// The resource's layout: Godot's "TSCN file format" page (the [gd_resource], [ext_resource],
// [sub_resource] and [resource] sections, ExtResource and SubResource references, relative
// paths resolved from the resource's folder), AtlasTexture's class reference ("region: the
// region used to draw the atlas"; "margin: the margin around the region ... the texture is
// resized to fit within the margin", i.e. the texture is region.size + margin.size and the
// region drawn at margin.position), and SpriteFrames' "animations" as the editor saves them:
// "frames" of {"duration": relative, "texture"}, "loop", "name" (a StringName), "speed" (frames
// a second).
TGodotSpriteFramesWriter::TGodotSpriteFramesWriter(OutputSink& sink, std::span<const std::string> sheets) : Sink_(sink) {
    Put(Sink_, "[gd_resource type=\"SpriteFrames\" format=3]\n");
    for (std::size_t sheet = 0; sheet < sheets.size(); ++sheet) {
        Put(Sink_, "\n[ext_resource type=\"Texture2D\" path=" + GodotString(sheets[sheet]) +
                       " id=" + SheetId(static_cast<std::int32_t>(sheet)) + "]\n");
    }
}

void TGodotSpriteFramesWriter::AddFrame(std::int32_t sheet, const TSheetFrameInfo& frame) {
    const bool hasTexture = frame.Width > 0 && frame.Height > 0;
    const std::size_t index = HasTexture_.size();
    HasTexture_.push_back(hasTexture);
    if (!hasTexture) return;
    const auto [width, left] = CentredSide(frame.ReferenceX, frame.SourceWidth);
    const auto [height, top] = CentredSide(frame.ReferenceY, frame.SourceHeight);
    Put(Sink_, "\n[sub_resource type=\"AtlasTexture\" id=" + FrameId(index) + "]\natlas = ExtResource(" + SheetId(sheet) +
                   ")\nregion = " + Rect2(frame.X, frame.Y, frame.Width, frame.Height) + "\nmargin = " +
                   Rect2(left + frame.TrimX, top + frame.TrimY, width - frame.Width, height - frame.Height) + "\n");
}

void TGodotSpriteFramesWriter::Finish(std::span<const TSheetTag> animations, std::int32_t fps) {
    Put(Sink_, "\n[resource]\nanimations = [");
    for (std::size_t a = 0; a < animations.size(); ++a) {
        const TSheetTag& tag = animations[a];
        Put(Sink_, a == 0 ? "{\n\"frames\": [" : ", {\n\"frames\": [");
        for (std::int32_t i = tag.From; i <= tag.To; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const bool hasTexture = index < HasTexture_.size() && HasTexture_[index];
            Put(Sink_, std::string(i == tag.From ? "{\n" : ", {\n") + "\"duration\": 1.0,\n\"texture\": " +
                           (hasTexture ? "SubResource(" + FrameId(index) + ")" : std::string("null")) + "\n}");
        }
        Put(Sink_, "],\n\"loop\": true,\n\"name\": &" + GodotString(tag.Name) + ",\n\"speed\": " + std::to_string(fps) +
                       ".0\n}");
    }
    Put(Sink_, "]\n");
}

// The format: the Spine runtimes' "Atlas export format" page, which is libGDX's: pages
// separated by a blank line, a page's image name and then "size", "format", "filter" and
// "repeat"; a region's name and then "index" (its place in an image sequence, -1 for none),
// "bounds" (x, y, width, height on the page, y down) and "offsets" (the pixels cut from the left
// and the bottom of the original, and the original's width and height); other names are the
// region's own integer values.
TTextAtlasWriter::TTextAtlasWriter(OutputSink& sink) : Sink_(sink) {}

void TTextAtlasWriter::AddSheet(const std::string& imageFile, std::int32_t width, std::int32_t height) {
    Put(Sink_, (AnySheet_ ? "\n" : "") + AtlasLine(imageFile) + "\nsize: " + std::to_string(width) + ", " +
                   std::to_string(height) + "\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n");
    AnySheet_ = true;
}

void TTextAtlasWriter::AddRegion(const std::string& name, std::int32_t index, const TSheetFrameInfo& frame) {
    if (frame.Width <= 0 || frame.Height <= 0) return;
    const std::int64_t bottom = std::int64_t{frame.SourceHeight} - frame.TrimY - frame.Height;
    Put(Sink_, AtlasLine(name) + "\n  index: " + std::to_string(index) + "\n  bounds: " + std::to_string(frame.X) + ", " +
                   std::to_string(frame.Y) + ", " + std::to_string(frame.Width) + ", " + std::to_string(frame.Height) +
                   "\n  offsets: " + std::to_string(frame.TrimX) + ", " + std::to_string(bottom) + ", " +
                   std::to_string(frame.SourceWidth) + ", " + std::to_string(frame.SourceHeight) +
                   "\n  reference: " + std::to_string(frame.ReferenceX) + ", " + std::to_string(frame.ReferenceY) + "\n");
}

}  // namespace qva
