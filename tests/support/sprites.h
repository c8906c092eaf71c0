#pragma once

// Sprite-like frames for the tests and the benchmarks: what the archive holds, and what the
// renderers must make of it, worked out straightforwardly, pixel by pixel, from the pictures
// the frames were built from.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/formats.h"
#include "support/archive_builder.h"

namespace qvatest {

// The codes of the formats that the renderers draw, in the format table's order, and the same
// without fmtTiledRle4444Alt, which is fmtTiledRle4444 under another code: what the render
// benchmarks time.
inline constexpr std::size_t kDrawnFormatCount = std::ranges::count(qva::kFormats, true, &qva::TFormatInfo::Drawn);
inline constexpr std::array<std::uint8_t, kDrawnFormatCount> kEveryDrawnFormat = [] {
    std::array<std::uint8_t, kDrawnFormatCount> codes{};
    std::size_t next = 0;
    for (const qva::TFormatInfo& format : qva::kFormats) {
        if (format.Drawn) codes[next++] = format.Code;
    }
    return codes;
}();
inline constexpr std::array<std::uint8_t, kDrawnFormatCount - 1> kDrawnFormats = [] {
    std::array<std::uint8_t, kDrawnFormatCount - 1> codes{};
    std::ranges::remove_copy(kEveryDrawnFormat, codes.begin(), qva::fmtTiledRle4444Alt);
    return codes;
}();

// A soft-edged ellipse on a transparent ground, cel-shaded in bands with gradients and patches
// of noise, so that run-length streams hold both long runs and literal stretches. `phase`
// moves the shading, for animation frames. Block formats get a picture their block coder
// holds exactly; alpha is equal in pixel pairs, as the block-alpha format stores it.
Picture SpritePicture(std::uint8_t format, int width, int height, int phase = 0);

// What the decoders produce from a frame that MakeFrame built from `picture`: per
// pixel the colour word (ARGB4444 or RGB565 by format) and, where the format has one, alpha.
struct DecodedFrame {
    std::uint8_t Format = 0;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint16_t> Colour;
    std::vector<std::uint8_t> Alpha;
};
DecodedFrame ExpectedDecode(std::uint8_t format, const Picture& picture);

// The 32-bit pixels (0xAARRGGBB, rows top first) the 32-bit renderer must store.
std::vector<std::uint32_t> ReferenceRender32(const DecodedFrame& frame);
// The RGB565 rows (top first) the 16-bit renderer must leave over a background of `background`.
std::vector<std::uint16_t> ReferenceRender16(const DecodedFrame& frame, std::uint16_t tint,
                                             std::uint16_t background);

}  // namespace qvatest
