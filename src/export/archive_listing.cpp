/*
 * Builds JSON for an archive from one function per level: ArchiveJson wraps ImagesArray, which
 * calls ImageObject for each slot, which calls FrameJson for each known frame. A failure in one
 * image is recorded in that image's own object, so the rest of the listing still comes out.
 */
#include "export/archive_listing.h"

namespace qva {

namespace {

using TJson = nlohmann::ordered_json;

// The pairs become an object, and ordered_json keeps them in the order written here.
TJson FrameJson(const TFrameTable& table, std::int32_t index, const TQvaFrameHeader& frame) {
    return {{"index", index},           {"offset", table.FrameOffset(index)}, {"width", frame.Width},
            {"height", frame.Height},   {"centerX", frame.CenterX},           {"centerY", frame.CenterY},
            {"blocksX", frame.BlocksX}, {"blocksY", frame.BlocksY}};
}

TJson ImageObject(const TQvaFile& archive, std::int32_t image) {
    TJson json = {{"index", image}, {"offset", archive.GetImageOffset(image)}};
    // Offset 0 marks an empty slot, so no frame table is asked for.
    if (archive.GetImageOffset(image) == 0) {
        json["empty"] = true;
        return json;
    }
    std::shared_ptr<const TFrameTable> table;
    try {
        table = archive.FrameTable(image);
    } catch (const std::exception& error) {
        json["error"] = error.what();
        return json;
    }
    const TQvaImageHeader& header = table->ImageHeader();
    json["format"] = header.Format;
    json["frameCount"] = header.FrameCount;
    json["unknown1"] = header.Unknown1;
    json["unknown2"] = header.Unknown2;
    if (table->RanShort()) json["error"] = "Stream read error";
    TJson frames = TJson::array();
    for (std::int32_t frame = 0; frame < table->FrameCount(); ++frame) {
        const TQvaFrameHeader* known = table->KnownFrameHeader(frame);
        // Stopping at the first unknown header can leave fewer entries than frameCount says, but
        // their indices run on from 0 without gaps.
        if (known == nullptr) break;
        frames.push_back(FrameJson(*table, frame, *known));
    }
    json["frames"] = std::move(frames);
    return json;
}

TJson ImagesArray(const TQvaFile& archive) {
    TJson images = TJson::array();
    for (std::int32_t image = 0; image < archive.GetImageCount(); ++image) images.push_back(ImageObject(archive, image));
    return images;
}

}  // namespace

TJson ArchiveJson(const TQvaFile& archive) {
    return {{"file", FileNamePart(archive.FileName())},
            {"imageTableOffset", archive.Header().ImageTableOffset},
            {"imageCount", archive.GetImageCount()},
            {"images", ImagesArray(archive)}};
}

TJson ImagesJson(const TQvaFile& archive) { return ImagesArray(archive); }

TJson ImageJson(const TQvaFile& archive, std::int32_t image) { return ImageObject(archive, image); }

}  // namespace qva
