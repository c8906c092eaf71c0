#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <random>
#include <vector>

#include "archive/qva_file.h"
#include "support/archive_builder.h"

namespace qva::rendertest {

using qvatest::Bytes;
using qvatest::Frame;
using Words = std::vector<std::uint16_t>;
using Pixels32 = std::vector<std::uint32_t>;

// The bytes of an archive whose only image holds `frames`, placed after the image table so
// that cutting the file's end cuts into the last frame.
Bytes SingleImageArchive(std::uint8_t format, std::vector<Frame> frames);
// Where frame `frame` of that archive begins (its header), for patching.
std::size_t FrameOffsetIn(std::uint8_t format, const std::vector<Frame>& frames, std::size_t frame);

// An archive opened from memory with image 0 selected. A frame table that runs past the end
// of damaged bytes still leaves the frames before that point available.
std::unique_ptr<TQvaFile> OpenWithImageSelected(Bytes bytes);

// Rows of rowLength equal pixels, one row per value.
template <typename Pixel>
std::vector<Pixel> RowsOf(std::initializer_list<Pixel> perRow, int rowLength) {
    std::vector<Pixel> pixels;
    for (Pixel pixel : perRow) pixels.insert(pixels.end(), static_cast<std::size_t>(rowLength), pixel);
    return pixels;
}

// `count` alpha bytes in stretches of 1 to `longest` bytes of 0, of 255 or of one value between,
// and of values mixed: what the kernels treat specially, in the stretches sprites have.
std::vector<std::uint8_t> AlphaInStretches(std::size_t count, std::size_t longest, std::mt19937& random);

// A 4 x 4 block-coded picture: rows of palette index 0, 1, 2 and 3 for the end colours 0x321
// and 0xDEF.
inline const Words kBlockRows = RowsOf<std::uint16_t>({0xF321, 0xFDEF, 0xF666, 0xFAAA}, 4);

// A width x height rectangle of destination pixels with a pitch of exactly one row.
template <typename Pixel>
struct TCanvas {
    int Width = 0;
    std::vector<Pixel> Pixels;

    TCanvas(int width, int height, Pixel fill)
        : Width(width), Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}
    std::int32_t Pitch() const { return static_cast<std::int32_t>(sizeof(Pixel)) * Width; }
    Pixel At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

}  // namespace qva::rendertest
