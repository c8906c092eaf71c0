#include "imagefile/sheet_json.h"

#include <nlohmann/json.hpp>

#include "imagefile/json_text.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

// Not clamped: a reference at -5 in a cell 10 wide gives -0.5.
double Fraction(std::int32_t part, std::int32_t whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

TJson Rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    return {{"x", x}, {"y", y}, {"w", width}, {"h", height}};
}
TJson Size(std::int32_t width, std::int32_t height) { return {{"w", width}, {"h", height}}; }

TJson FrameJson(const TSheetFrameInfo& frame) {
    TJson json = {{"filename", frame.Name}};
    if (frame.Image >= 0) {
        json["image"] = frame.Image;
        json["frameIndex"] = frame.Frame;
    } else {
        json["row"] = frame.Row;
    }
    const TJson pivot = {{"x", Fraction(frame.ReferenceX, frame.SourceWidth)},
                         {"y", Fraction(frame.ReferenceY, frame.SourceHeight)}};
    json.update(TJson{
        {"frame", Rect(frame.X, frame.Y, frame.Width, frame.Height)},
        {"rotated", false},
        {"trimmed", frame.Trimmed},
        {"spriteSourceSize", Rect(frame.TrimX, frame.TrimY, frame.Width, frame.Height)},
        {"sourceSize", Size(frame.SourceWidth, frame.SourceHeight)},
        {"pivot", pivot},
        {"anchor", pivot},
        {"reference", {{"x", frame.ReferenceX}, {"y", frame.ReferenceY}}},
        {"duration", frame.DurationMs},
    });
    return json;
}

TJson StyleJson(const TSheetMeta& meta) {
    TJson json = TJson::object();
    if (!meta.Archive.empty()) SetNameMember(json, "archive", meta.Archive);
    json["canvas"] = meta.Canvas;
    json["colours"] = meta.Colours;
    json["key"] = meta.Key;
    return json;
}

TJson MetaJson(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    TJson json = {{"app", "qvaview"}};
    SetNameMember(json, "image", meta.ImageFile);
    json.update(TJson{{"format", "RGBA8888"}, {"size", Size(meta.Width, meta.Height)}, {"scale", "1"}});
    json.update(StyleJson(meta));
    TJson frameTags = TJson::array();
    for (const TSheetTag& tag : tags) {
        frameTags.push_back({{"name", tag.Name}, {"from", tag.From}, {"to", tag.To}, {"direction", "forward"}});
    }
    json["frameTags"] = std::move(frameTags);
    if (!meta.RelatedSheets.empty()) json["related_multi_packs"] = meta.RelatedSheets;
    return json;
}

// A tag's frames by their position in "frames", on one line.
void PutFramePositions(TJsonStream& json, const TSheetTag& tag) {
    json.BeginLineArray();
    for (std::int32_t i = tag.From; i <= tag.To; ++i) json.Value(TJson(std::to_string(i)));
    json.End();
}

}  // namespace

TSheetJsonWriter::TSheetJsonWriter(OutputSink& sink) : Json_(sink) {
    Json_.BeginObject();
    Json_.Key("frames");
    Json_.BeginArray();
}

void TSheetJsonWriter::AddFrame(const TSheetFrameInfo& frame) { Json_.Value(FrameJson(frame)); }

void TSheetJsonWriter::Finish(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    Json_.End();
    Json_.Key("animations");
    Json_.BeginObject();
    for (const TSheetTag& tag : tags) {
        Json_.Key(tag.Name);
        PutFramePositions(Json_, tag);
    }
    Json_.End();
    Json_.Member("meta", MetaJson(meta, tags));
    Json_.End();
    Json_.Finish();
}

TMultiAtlasJsonWriter::TMultiAtlasJsonWriter(OutputSink& sink) : Json_(sink) {
    Json_.BeginObject();
    Json_.Key("textures");
    Json_.BeginArray();
}

void TMultiAtlasJsonWriter::AddSheet(const std::string& imageFile, std::int32_t width, std::int32_t height) {
    EndSheet();
    Json_.BeginObject();
    Json_.NameMember("image", imageFile);
    Json_.Member("format", "RGBA8888");
    Json_.Member("size", Size(width, height));
    Json_.Member("scale", 1);
    Json_.Key("frames");
    Json_.BeginArray();
    SheetOpen_ = true;
}

void TMultiAtlasJsonWriter::AddFrame(const TSheetFrameInfo& frame) { Json_.Value(FrameJson(frame)); }

void TMultiAtlasJsonWriter::AddAnimation(const std::string& name, std::span<const std::string> frameNames) {
    EndTextures();
    Json_.Key(name);
    Json_.BeginLineArray();
    for (const std::string& frameName : frameNames) Json_.Value(TJson(frameName));
    Json_.End();
}

void TMultiAtlasJsonWriter::Finish(const TSheetMeta& meta) {
    EndTextures();
    Json_.End();
    TJson json = {{"app", "qvaview"}};
    json.update(StyleJson(meta));
    Json_.Member("meta", json);
    Json_.End();
    Json_.Finish();
}

// Closes the open sheet: its frames, then the sheet.
void TMultiAtlasJsonWriter::EndSheet() {
    if (!SheetOpen_) return;
    Json_.End();
    Json_.End();
    SheetOpen_ = false;
}

// Closes the textures and opens the animations, once.
void TMultiAtlasJsonWriter::EndTextures() {
    if (TexturesEnded_) return;
    EndSheet();
    Json_.End();
    Json_.Key("animations");
    Json_.BeginObject();
    TexturesEnded_ = true;
}

}  // namespace qva
