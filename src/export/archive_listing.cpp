#include "export/archive_listing.h"

namespace qva {

namespace {

void WriteFrame(TJsonStream& json, const TFrameTable& table, std::int32_t index, const TQvaFrameHeader& frame) {
    json.BeginObject();
    json.Member("index", index);
    json.Member("offset", table.FrameOffset(index));
    json.Member("width", frame.Width);
    json.Member("height", frame.Height);
    json.Member("centerX", frame.CenterX);
    json.Member("centerY", frame.CenterY);
    json.Member("blocksX", frame.BlocksX);
    json.Member("blocksY", frame.BlocksY);
    json.End();
}

void WriteFrames(TJsonStream& json, const TFrameTable& table) {
    json.Key("frames");
    json.BeginArray();
    for (std::int32_t frame = 0; frame < table.FrameCount(); ++frame) {
        const TQvaFrameHeader* known = table.KnownFrameHeader(frame);
        if (known == nullptr) break;
        WriteFrame(json, table, frame, *known);
    }
    json.End();
}

void WriteImageMembers(TJsonStream& json, const TQvaFile& archive, std::int32_t image) {
    json.Member("index", image);
    json.Member("offset", archive.GetImageOffset(image));
    if (archive.GetImageOffset(image) == 0) {
        json.Member("empty", nlohmann::ordered_json(true));
        return;
    }
    std::shared_ptr<const TFrameTable> table;
    try {
        table = archive.FrameTable(image);
    } catch (const std::exception& error) {
        json.Member("error", error.what());
        return;
    }
    const TQvaImageHeader& header = table->ImageHeader();
    json.Member("format", header.Format);
    json.Member("frameCount", header.FrameCount);
    json.Member("unknown1", header.Unknown1);
    json.Member("unknown2", header.Unknown2);
    if (table->RanShort()) json.Member("error", "Stream read error");
    WriteFrames(json, *table);
}

}  // namespace

void WriteArchiveJson(TJsonStream& json, const TQvaFile& archive) {
    json.BeginObject();
    json.NameMember("file", FileNamePart(archive.FileName()));
    json.Member("imageTableOffset", archive.Header().ImageTableOffset);
    json.Member("imageCount", archive.GetImageCount());
    json.Key("images");
    WriteImagesJson(json, archive);
    json.End();
}

void WriteImagesJson(TJsonStream& json, const TQvaFile& archive) {
    json.BeginArray();
    for (std::int32_t image = 0; image < archive.GetImageCount(); ++image) WriteImageJson(json, archive, image);
    json.End();
}

void WriteImageJson(TJsonStream& json, const TQvaFile& archive, std::int32_t image) {
    json.BeginObject();
    WriteImageMembers(json, archive, image);
    json.End();
}

}  // namespace qva
