#pragma once

#include <cstdint>
#include <string>

#include "imagefile/sink.h"

namespace qva {

// How hard the PNG writer compresses.
//   Fast     deflate level 1 with the None and Up row filters; pictures of up to 256 x 256
//            take level 6 with the same filters, which costs them little and keeps their files
//            at most as large as Default's. Several times Default's speed on sprites, with
//            files no larger there; on photographic pictures the files come out larger.
//   Default  libpng's own settings: level 6, the filter chosen for each row.
//   Small    level 9 with the None, Up and Paeth filters: the smallest files, slowly.
enum class TPngCompression { Fast, Default, Small };

// Writes an 8-bit RGBA PNG of `height` rows of `width` pixels given as bytes B, G, R, A (the
// TGA writer's input), top row first, contiguous. A width or height of 0 or less writes nothing:
// PNG has no empty image.
void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression = TPngCompression::Fast);

// WritePng into a file replaced atomically under `path`.
void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width,
                   std::int32_t height, TPngCompression compression = TPngCompression::Fast);

}  // namespace qva
