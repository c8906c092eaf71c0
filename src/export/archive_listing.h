#pragma once

#include <cstdint>

#include "archive/qva_file.h"
#include "imagefile/json_text.h"

namespace qva {

// JSON listings of an archive for scripts, written into a JSON stream at its current place one
// frame at a time, so that what they hold does not grow with what the archive lists (image-table
// entries that name one image list its frames again each time). An image lists its index,
// offset, format, frame count, the two unknown header fields and its frames (index, offset,
// width, height, centre values, blocks); an empty slot has "empty": true and no frames; an image
// whose frame table runs past the end of the file carries "error" and the frames before that
// point. They read frame tables through the archive's cache and move no current image.

// The archive: file name, image-table offset, image count and every image with its frames.
void WriteArchiveJson(TJsonStream& json, const TQvaFile& archive);
// Every image with its frames, as an array.
void WriteImagesJson(TJsonStream& json, const TQvaFile& archive);
// One image with its frames; the image must exist.
void WriteImageJson(TJsonStream& json, const TQvaFile& archive, std::int32_t image);

}  // namespace qva
