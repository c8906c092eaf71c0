#pragma once

#include <cstdint>
#include <string_view>

// The one limit on pictures whose size a file's numbers set: frame buffers, 16-bit bitmaps,
// composite canvases, sheets and previews. A header of ten bytes can declare a frame of
// 32767 x 32767 pixels (4 GiB at 32 bits); everything that makes such storage asks here first.
namespace qva {

// 16384 x 16384 fits.
inline constexpr std::int64_t kDefaultMaxPicturePixels = std::int64_t{256} << 20;

// Process-wide, set once at start from the command line (--max-pixels); safe to read on any thread.
std::int64_t MaxPicturePixels();
void SetMaxPicturePixels(std::int64_t pixels);

// Throws PictureTooLargeError, naming `picture` and its size, when a width x height picture has
// more pixels than MaxPicturePixels(). A width or height of 0 or less is an empty picture and passes.
void CheckPictureSize(std::string_view picture, std::int64_t width, std::int64_t height);

}  // namespace qva
