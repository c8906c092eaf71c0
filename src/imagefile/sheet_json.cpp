/*
 * Describes a finished sprite sheet as JSON text. SheetJson converts frames and tags in the order
 * given, adds the sheet's own data and has JsonText format the result. Tag indices are written as
 * they come, so the caller must keep them in step with the frame order.
 */
#include "imagefile/sheet_json.h"

#include "imagefile/json_text.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

// Not clamped: a reference at -5 in a cell 10 wide gives -0.5.
double Fraction(std::int32_t part, std::int32_t whole) {
    return whole > 0 ? static_cast<double>(part) / whole : 0.0;
}

// The cell counts as the whole source picture, so the source rectangle starts at 0, 0 with the
// cell's size.
TJson FrameJson(const TSheetFrameInfo& frame) {
    return {
        {"filename", frame.Name},
        {"frame", {{"x", frame.X}, {"y", frame.Y}, {"w", frame.Width}, {"h", frame.Height}}},
        {"rotated", false},
        {"trimmed", false},
        {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", frame.Width}, {"h", frame.Height}}},
        {"sourceSize", {{"w", frame.Width}, {"h", frame.Height}}},
        {"pivot", {{"x", Fraction(frame.ReferenceX, frame.Width)}, {"y", Fraction(frame.ReferenceY, frame.Height)}}},
        {"reference", {{"x", frame.ReferenceX}, {"y", frame.ReferenceY}}},
        {"duration", frame.DurationMs},
    };
}

}  // namespace

std::string SheetJson(const TSheetInfo& sheet) {
    // Made an array explicitly so that a sheet without frames writes [] and not null.
    TJson frames = TJson::array();
    for (const TSheetFrameInfo& frame : sheet.Frames) frames.push_back(FrameJson(frame));
    TJson tags = TJson::array();
    for (const TSheetTag& tag : sheet.Tags) {
        tags.push_back({{"name", tag.Name}, {"from", tag.From}, {"to", tag.To}, {"direction", "forward"}});
    }
    const TJson json = {
        {"frames", frames},
        {"meta",
         {{"app", "qvaview"},
          {"image", sheet.ImageFile},
          {"format", "RGBA8888"},
          {"size", {{"w", sheet.Width}, {"h", sheet.Height}}},
          {"scale", "1"},
          {"frameTags", tags}}},
    };
    return JsonText(json);
}

}  // namespace qva
