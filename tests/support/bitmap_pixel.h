#pragma once

#include <cstdint>

#include "imagefile/bitmap16.h"

namespace qvatest {

// The RGB565 word of pixel (x, y), rows counted from the top.
inline std::uint16_t PixelAt(const qva::TBitmap16& bitmap, int x, int y) {
    const std::uint8_t* at = bitmap.ScanLine(y) + 2 * x;
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace qvatest
