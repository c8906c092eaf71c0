#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "archive/qva_file.h"

namespace qva {

// JSON listings of an archive for scripts, one call for everything. An image lists its index,
// offset, format, frame count, the two unknown header fields and its frames (index, offset,
// width, height, centre values, blocks); an empty slot has "empty": true and no frames; an image
// whose frame table runs past the end of the file carries "error" and the frames before that
// point. They read frame tables through the archive's cache
// and move no current image.

// The archive: file name, image-table offset, image count and every image with its frames.
nlohmann::ordered_json ArchiveJson(const TQvaFile& archive);
// Every image with its frames, as an array.
nlohmann::ordered_json ImagesJson(const TQvaFile& archive);
// One image with its frames; the image must exist.
nlohmann::ordered_json ImageJson(const TQvaFile& archive, std::int32_t image);

}  // namespace qva
