#include "imagefile/sheet_json.h"

#include <string_view>

#include <nlohmann/json.hpp>

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

double Fraction(std::int32_t part, std::int32_t whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

TJson FrameJson(const TSheetFrameInfo& frame) {
    TJson json = {{"filename", frame.Name}};
    if (frame.Image >= 0) {
        json["image"] = frame.Image;
        json["frameIndex"] = frame.Frame;
    } else {
        json["row"] = frame.Row;
    }
    const TJson pivot = {{"x", Fraction(frame.ReferenceX, frame.Width)}, {"y", Fraction(frame.ReferenceY, frame.Height)}};
    json.update(TJson{
        {"frame", {{"x", frame.X}, {"y", frame.Y}, {"w", frame.Width}, {"h", frame.Height}}},
        {"rotated", false},
        {"trimmed", false},
        {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", frame.Width}, {"h", frame.Height}}},
        {"sourceSize", {{"w", frame.Width}, {"h", frame.Height}}},
        {"pivot", pivot},
        {"anchor", pivot},
        {"reference", {{"x", frame.ReferenceX}, {"y", frame.ReferenceY}}},
        {"duration", frame.DurationMs},
    });
    return json;
}

void Put(OutputSink& sink, std::string_view text) { sink.Write(text.data(), text.size()); }

// A value as the tools' JSON files write it (one space of indent), as the member of an object
// `depth` levels down.
void PutValue(OutputSink& sink, const TJson& value, int depth) {
    std::string text = value.dump(1, ' ', false, TJson::error_handler_t::replace);
    const std::string indent(static_cast<std::size_t>(depth), ' ');
    std::string::size_type at = 0;
    while ((at = text.find('\n', at)) != std::string::npos) {
        text.insert(at + 1, indent);
        at += 1 + indent.size();
    }
    Put(sink, text);
}

void PutMember(OutputSink& sink, std::string_view name, const TJson& value, int depth) {
    Put(sink, std::string(static_cast<std::size_t>(depth), ' '));
    PutValue(sink, TJson(name), depth);
    Put(sink, ": ");
    PutValue(sink, value, depth);
}

TJson MetaJson(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    TJson json = {{"app", "qvaview"},
                  {"image", meta.ImageFile},
                  {"format", "RGBA8888"},
                  {"size", {{"w", meta.Width}, {"h", meta.Height}}},
                  {"scale", "1"}};
    if (!meta.Archive.empty()) json["archive"] = meta.Archive;
    json["canvas"] = meta.Canvas;
    json["colours"] = meta.Colours;
    json["key"] = meta.Key;
    TJson frameTags = TJson::array();
    for (const TSheetTag& tag : tags) {
        frameTags.push_back({{"name", tag.Name}, {"from", tag.From}, {"to", tag.To}, {"direction", "forward"}});
    }
    json["frameTags"] = std::move(frameTags);
    return json;
}

}  // namespace

TSheetJsonWriter::TSheetJsonWriter(OutputSink& sink) : Sink_(sink) { Put(Sink_, "{\n \"frames\": ["); }

void TSheetJsonWriter::AddFrame(const TSheetFrameInfo& frame) {
    Put(Sink_, AnyFrame_ ? ",\n  " : "\n  ");
    PutValue(Sink_, FrameJson(frame), 2);
    AnyFrame_ = true;
}

void TSheetJsonWriter::Finish(const TSheetMeta& meta, std::span<const TSheetTag> tags) {
    Put(Sink_, AnyFrame_ ? "\n ],\n \"animations\": {" : "],\n \"animations\": {");
    for (std::size_t t = 0; t < tags.size(); ++t) {
        Put(Sink_, t == 0 ? "\n" : ",\n");
        Put(Sink_, "  ");
        PutValue(Sink_, TJson(tags[t].Name), 2);
        Put(Sink_, ": [");
        for (std::int32_t i = tags[t].From; i <= tags[t].To; ++i) {
            Put(Sink_, i == tags[t].From ? "\"" : ", \"");
            Put(Sink_, std::to_string(i));
            Put(Sink_, "\"");
        }
        Put(Sink_, "]");
    }
    Put(Sink_, tags.empty() ? "},\n" : "\n },\n");
    PutMember(Sink_, "meta", MetaJson(meta, tags), 1);
    Put(Sink_, "\n}\n");
}

}  // namespace qva
