#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qva {

// Makes `pixels` a picture of width x height 32-bit pixels (bytes B, G, R, A), every byte 0;
// empty for a width or height of 0 or less. A size over the picture budget throws
// PictureTooLargeError naming `picture`, with `pixels` left empty. Storage that must grow is
// released first, so the old and the new picture are never held at once.
void SizePixels32(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                  std::string_view picture);

// SizePixels32 for a picture whose every pixel is about to be written: the bytes are left as
// they are, what the storage held before (0 where it grows). The picture budget applies alike,
// and a refused picture leaves `pixels` empty.
void SizePixels32ForOverwrite(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                              std::string_view picture);

}  // namespace qva
