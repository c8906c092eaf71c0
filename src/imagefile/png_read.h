#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/stream.h"

namespace qva {

// A picture of 32-bit pixels, bytes B, G, R, A, top row first, rows of 4 x Width bytes.
struct TPicture32 {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Pixels;
};

// Reads the PNG file that `stream` holds, of any colour type, bit depth and interlacing, into
// 8-bit B, G, R, A pixels: palettes and grey are expanded, a transparency chunk becomes alpha,
// pictures without alpha are opaque, 16-bit channels are scaled to 8 bits by rounding. No gamma
// or colour correction is applied, so an 8-bit picture comes back exactly as it was written.
// The size in the header goes through the picture budget (PictureTooLargeError naming `name`)
// before any storage for pixels is made. An empty file is the empty picture (0 x 0), which the
// PNG writer writes as no bytes at all. Anything else that is not a whole, sound PNG file throws
// Error naming `name`.
TPicture32 ReadPng(TReadStream& stream, const std::string& name);

// The size the PNG file's header gives, its pixels left unread (0 x 0 for an empty file); throws
// as ReadPng does for a file that does not start as a sound PNG file.
struct TPngSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};
TPngSize ReadPngSize(TReadStream& stream, const std::string& name);

// ReadPng of the regular file at `path`, named by its path; FileOpenError when it cannot be opened.
TPicture32 ReadPngFile(const std::string& path);

}  // namespace qva
