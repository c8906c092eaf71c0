#pragma once

#include <cstdint>
#include <string>

#include "imagefile/sink.h"

namespace qva {

// How hard the PNG writer compresses (deflate by libdeflate, whose levels run from 1 to 12).
//   Fast     level 5 with the None and Up row filters up to 256 x 256 pixels, level 2 above:
//            the fastest, with files no larger than zlib's level 6 and 1 with those filters gave.
//   Default  level 7, each row's filter chosen of all five: files about as small as libpng's
//            default settings give (a few bytes larger on some of 16 x 16, a few per cent
//            smaller from 64 x 64 on), at about twice its speed.
//   Small    level 9, with each row's filter chosen of all five and with None and Up alone, the
//            smaller file kept: the smallest files, slowly.
// Pictures whose filtered copy and compressed file would not fit beside them in the memory
// budget are compressed row by row by zlib instead (levels 1, 6 and 9), in little memory.
enum class TPngCompression { Fast, Default, Small };

// The working memory that WritePng takes beside the picture: its filtered rows and the
// compressed file, where it compresses the picture in one piece.
std::int64_t PngWorkingBytes(std::int32_t width, std::int32_t height, TPngCompression compression);

// Writes an 8-bit RGBA PNG of `height` rows of `width` pixels given as bytes B, G, R, A (the
// TGA writer's input), top row first, contiguous. A width or height of 0 or less writes nothing:
// PNG has no empty image.
void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              TPngCompression compression = TPngCompression::Fast);

// WritePng into a file replaced atomically under `path`.
void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width,
                   std::int32_t height, TPngCompression compression = TPngCompression::Fast);

}  // namespace qva
