#pragma once

#include <cstdint>
#include <string>

#include "archive/qva_file.h"

namespace qva {

// JSON listings of an archive for scripts, one call for everything. An image lists its index,
// offset, format, frame count, the two unknown header fields and its frames (index, offset,
// width, height, centre values, blocks); an empty slot has "empty": true and no frames; an image
// whose frame table runs past the end of the file carries "error" and the frames before that
// point. Each listing ends with a line end. They read frame tables through the archive's cache
// and move no current image.

// The archive: file name, image-table offset, image count and every image with its frames.
std::string ArchiveJson(const TQvaFile& archive);
// Every image with its frames, as an array.
std::string ImagesJson(const TQvaFile& archive);
// One image with its frames; the image must exist.
std::string ImageJson(const TQvaFile& archive, std::int32_t image);

}  // namespace qva
