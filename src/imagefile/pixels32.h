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

// A rectangle of a picture's pixels.
struct TPixelRectangle {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const TPixelRectangle&, const TPixelRectangle&) = default;
};

// The smallest rectangle of a width x height picture (bytes B, G, R, A) that holds every pixel
// whose alpha is above 0; 0 x 0 at the top-left corner when there is none.
TPixelRectangle VisibleRectangle(const std::uint8_t* pixels, std::int32_t width, std::int32_t height);

}  // namespace qva
