#pragma once

#include <cstdint>
#include <string>

#include "imagefile/sink.h"

namespace qva {

// Writes an 8-bit RGBA PNG of `height` rows of `width` pixels given as bytes B, G, R, A (the
// TGA writer's input), top row first, contiguous. A width or height of 0 or less writes nothing:
// PNG has no empty image.
void WritePng(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height);

// WritePng into a file replaced atomically under `path`.
void SavePngToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width,
                   std::int32_t height);

}  // namespace qva
