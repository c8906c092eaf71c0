#pragma once

// What the encoder suites share: pictures every format stores exactly, and an archive opened
// from memory with a cursor of its own for the writer.

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "archive/qva_file.h"
#include "archive/stream.h"
#include "support/archive_builder.h"

namespace qvatest {

// Flat 4 x 4 blocks of colours every format holds; alpha varies by block where the width is
// even, so that format 98 can keep it too (its pairs run on across the rows of an odd width).
inline Picture BlockyPicture(int width, int height, std::uint32_t seed) {
    Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t block = static_cast<std::uint32_t>((x / 4) * 7 + (y / 4) * 13) + seed;
            const std::uint32_t alpha = width % 2 == 0 ? 255 - 32 * (block % 8) : 200;
            picture.Argb.push_back((alpha << 24) | ((block * 0x3D5A17u) & 0xF8FCF8u));
        }
    }
    return picture;
}

struct OpenArchive {
    qva::TQvaFile File;
    std::unique_ptr<qva::TReadStream> Reader;

    explicit OpenArchive(const Bytes& bytes) {
        if (!File.Open(qva::MakeMemoryStream(bytes), "base.qva")) throw std::runtime_error("not an archive");
        Reader = File.NewReader();
    }
};

}  // namespace qvatest
