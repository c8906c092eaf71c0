#include "imagefile/sheet_json.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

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
    if (!meta.Archive.empty()) json["archive"] = meta.Archive;
    json["canvas"] = meta.Canvas;
    json["colours"] = meta.Colours;
    json["key"] = meta.Key;
    return json;
}

TJson MetaJson(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    TJson json = {{"app", "qvaview"},
                  {"image", meta.ImageFile},
                  {"format", "RGBA8888"},
                  {"size", Size(meta.Width, meta.Height)},
                  {"scale", "1"}};
    json.update(StyleJson(meta));
    TJson frameTags = TJson::array();
    for (const TSheetTag& tag : tags) {
        frameTags.push_back({{"name", tag.Name}, {"from", tag.From}, {"to", tag.To}, {"direction", "forward"}});
    }
    json["frameTags"] = std::move(frameTags);
    if (!meta.RelatedSheets.empty()) json["related_multi_packs"] = meta.RelatedSheets;
    return json;
}

void Put(OutputSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth), ' '); }

// A value as the tools' JSON files write it (one space of indent), `depth` levels down.
void PutValue(OutputSink& sink, const TJson& value, int depth) {
    std::string text = value.dump(1, ' ', false, TJson::error_handler_t::replace);
    const std::string indent = Indent(depth);
    std::string::size_type at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
        text.insert(at + 1, indent);
        at += 1 + indent.size();
    }
    Put(sink, text);
}

// `"name": ` at `depth`.
void PutName(OutputSink& sink, std::string_view name, int depth) {
    Put(sink, Indent(depth));
    PutValue(sink, TJson(name), depth);
    Put(sink, ": ");
}

// The next element of an array whose elements sit at `depth`.
void PutElement(OutputSink& sink, const TJson& value, int depth, bool& any) {
    Put(sink, any ? ",\n" : "\n");
    Put(sink, Indent(depth));
    PutValue(sink, value, depth);
    any = true;
}

void EndArray(OutputSink& sink, int depth, bool any) {
    if (any) {
        Put(sink, "\n" + Indent(depth));
    }
    Put(sink, "]");
}

}  // namespace

TSheetJsonWriter::TSheetJsonWriter(OutputSink& sink) : Sink_(sink) { Put(Sink_, "{\n \"frames\": ["); }

void TSheetJsonWriter::AddFrame(const TSheetFrameInfo& frame) { PutElement(Sink_, FrameJson(frame), 2, AnyFrame_); }

void TSheetJsonWriter::Finish(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    EndArray(Sink_, 1, AnyFrame_);
    Put(Sink_, ",\n \"animations\": {");
    for (std::size_t t = 0; t < tags.size(); ++t) {
        Put(Sink_, t == 0 ? "\n" : ",\n");
        PutName(Sink_, tags[t].Name, 2);
        Put(Sink_, "[");
        for (std::int32_t i = tags[t].From; i <= tags[t].To; ++i) {
            Put(Sink_, i == tags[t].From ? "\"" : ", \"");
            Put(Sink_, std::to_string(i));
            Put(Sink_, "\"");
        }
        Put(Sink_, "]");
    }
    Put(Sink_, tags.empty() ? "},\n" : "\n },\n");
    PutName(Sink_, "meta", 1);
    PutValue(Sink_, MetaJson(meta, tags), 1);
    Put(Sink_, "\n}\n");
}

TMultiAtlasJsonWriter::TMultiAtlasJsonWriter(OutputSink& sink) : Sink_(sink) { Put(Sink_, "{\n \"textures\": ["); }

void TMultiAtlasJsonWriter::AddSheet(const std::string& imageFile, std::int32_t width, std::int32_t height) {
    if (AnySheet_) EndSheet();
    Put(Sink_, AnySheet_ ? ",\n  {\n" : "\n  {\n");
    AnySheet_ = true;
    AnyFrame_ = false;
    const TJson sheet = {{"image", imageFile}, {"format", "RGBA8888"}, {"size", Size(width, height)}, {"scale", 1}};
    for (const auto& [name, value] : sheet.items()) {
        PutName(Sink_, name, 3);
        PutValue(Sink_, value, 3);
        Put(Sink_, ",\n");
    }
    PutName(Sink_, "frames", 3);
    Put(Sink_, "[");
}

void TMultiAtlasJsonWriter::AddFrame(const TSheetFrameInfo& frame) { PutElement(Sink_, FrameJson(frame), 4, AnyFrame_); }

void TMultiAtlasJsonWriter::EndSheet() {
    EndArray(Sink_, 3, AnyFrame_);
    Put(Sink_, "\n  }");
}

void TMultiAtlasJsonWriter::EndTextures() {
    if (TexturesEnded_) return;
    if (AnySheet_) EndSheet();
    EndArray(Sink_, 1, AnySheet_);
    Put(Sink_, ",\n \"animations\": {");
    TexturesEnded_ = true;
}

void TMultiAtlasJsonWriter::AddAnimation(const std::string& name, std::span<const std::string> frameNames) {
    EndTextures();
    Put(Sink_, AnyAnimation_ ? ",\n" : "\n");
    AnyAnimation_ = true;
    PutName(Sink_, name, 2);
    Put(Sink_, "[");
    for (std::size_t i = 0; i < frameNames.size(); ++i) {
        if (i > 0) Put(Sink_, ", ");
        PutValue(Sink_, TJson(frameNames[i]), 0);
    }
    Put(Sink_, "]");
}

void TMultiAtlasJsonWriter::Finish(const TSheetMeta& meta) {
    EndTextures();
    Put(Sink_, AnyAnimation_ ? "\n },\n" : "},\n");
    PutName(Sink_, "meta", 1);
    TJson json = {{"app", "qvaview"}};
    json.update(StyleJson(meta));
    PutValue(Sink_, json, 1);
    Put(Sink_, "\n}\n");
}

}  // namespace qva
