#include "imagefile/pixels32.h"

#include <algorithm>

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

TPixelRectangle VisibleRectangle(const std::uint8_t* pixels, std::int32_t width, std::int32_t height) {
    std::int32_t left = width, right = -1, top = height, bottom = -1;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + 4 * static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[4 * static_cast<std::size_t>(x) + 3] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace qva
