/*
 * Blends straight-alpha pixels in integer arithmetic, one pixel at a time, with shortcuts where
 * one side contributes nothing.
 */
#include "layers/blend32.h"

#include <algorithm>

namespace qva {

void BlendOver(const std::uint8_t* source, std::uint8_t* destination, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i, source += 4, destination += 4) {
        const unsigned sourceAlpha = source[3];
        const unsigned destinationAlpha = destination[3];
        // Leaving here also keeps total above 0 for the divisions below.
        if (sourceAlpha == 0) continue;
        if (sourceAlpha == 255 || destinationAlpha == 0) {
            std::copy(source, source + 4, destination);
            continue;
        }
        // In 255ths of 255ths: the source's share sa * 255, the destination's da * (255 - sa).
        const unsigned sourceShare = sourceAlpha * 255;
        // With both alphas 128 the shares are 32640 and 16256, and the resulting alpha is (48896 +
        // 127) / 255 = 192.
        const unsigned destinationShare = destinationAlpha * (255 - sourceAlpha);
        const unsigned total = sourceShare + destinationShare;
        for (int c = 0; c < 3; ++c) {
            destination[c] =
                static_cast<std::uint8_t>((source[c] * sourceShare + destination[c] * destinationShare + total / 2) / total);
        }
        destination[3] = static_cast<std::uint8_t>((total + 127) / 255);
    }
}

}  // namespace qva
