/*
 * Sizes a reusable pixel buffer once the picture budget has accepted the dimensions. Both
 * functions turn an empty size into an empty buffer before the check; one then zeroes the bytes,
 * the other leaves that to its caller's writes.
 */
#include "imagefile/pixels32.h"

#include "archive/picture_budget.h"

namespace qva {

void SizePixels32(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                  std::string_view picture) {
    // Cleared before the check, so a refusal leaves the buffer empty without a handler here.
    pixels.clear();
    if (width <= 0 || height <= 0) return;
    CheckPictureSize(picture, width, height);
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes > pixels.capacity()) pixels = std::vector<std::uint8_t>();  // "= {}" would keep the storage
    pixels.assign(bytes, 0);
}

void SizePixels32ForOverwrite(std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                              std::string_view picture) {
    if (width <= 0 || height <= 0) {
        pixels.clear();
        return;
    }
    try {
        CheckPictureSize(picture, width, height);
    } catch (...) {
        pixels.clear();
        throw;
    }
    const std::size_t bytes = std::size_t{4} * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (bytes > pixels.capacity()) pixels = {};
    pixels.resize(bytes);
}

}  // namespace qva
