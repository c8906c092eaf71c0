#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "imagefile/sink.h"

namespace qva {

// Encodes `count` 4-byte pixels starting at `source` as TGA run-length packets into
// `destination` (which must hold 5*count bytes) and returns the number of bytes produced;
// 0 for count <= 0. Pixels are compared as whole 32-bit values, alpha included.
std::size_t RleEncodeRow32(const std::uint8_t* source, std::uint8_t* destination, std::int32_t count);

// Writes a 32-bit TGA file: 18-byte header, the first (id bytes mod 256) bytes of `id`,
// then `height` rows of `width` pixels (bytes B, G, R, A), top row first, contiguous.
// Refuses sizes outside 0..65535 with an Error before anything is written.
void WriteTga(OutputSink& sink, const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
              std::string_view id, bool runLength);

// WriteTga with run-length encoding into a file replaced atomically under `path`.
void SaveTgaToFile(const std::string& path, const std::uint8_t* pixels, std::int32_t width,
                   std::int32_t height, std::string_view id);

// What SaveTgaToFile holds besides the pixels: a row's run-length packets and the file's buffer.
std::int64_t TgaFileWorkingBytes(std::int32_t width);

}  // namespace qva
