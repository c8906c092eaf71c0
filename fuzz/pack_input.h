#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_builder.h"

// What one input of the pack target is: a little-endian 16-bit length L, L bytes of the edits'
// JSON (written as edits.json), and the rest a PNG file (written as a.png beside it). The base
// archive the edits go into is always PackFuzzBase().
namespace qvafuzz {

struct TPackInput {
    std::string Json;
    std::vector<std::uint8_t> Png;
};

inline TPackInput SplitPackInput(const std::uint8_t* data, std::size_t size) {
    TPackInput input;
    if (size < 2) return input;
    const std::size_t length = std::min<std::size_t>(data[0] | std::size_t{data[1]} << 8, size - 2);
    input.Json.assign(reinterpret_cast<const char*>(data + 2), length);
    input.Png.assign(data + 2 + length, data + size);
    return input;
}

inline std::vector<std::uint8_t> PackInputBytes(const std::string& json, const std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(json.size()), static_cast<std::uint8_t>(json.size() >> 8)};
    bytes.insert(bytes.end(), json.begin(), json.end());
    bytes.insert(bytes.end(), png.begin(), png.end());
    return bytes;
}

// Flat 4 x 4 cells with alpha equal over column pairs: every format holds them exactly.
inline qvatest::Picture FlatCells(int width, int height) {
    qvatest::Picture picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = x / 2 % 3 == 0 ? 0 : 0xFF;
            picture.Argb.push_back(alpha << 24 | ((x / 4 + y / 4) % 2 == 0 ? 0xF08040u : 0x3060C0u));
        }
    }
    return picture;
}

// Image 0: format 2, frames of 8 x 5 and of two tile columns; 1: format 136; 2: an empty slot;
// 3: format 98; 4: format 6; 5: a format 40 chunk; the table after the images.
inline std::vector<std::uint8_t> PackFuzzBase() {
    qvatest::ArchiveBuilder builder;
    builder.SetTablePlacement(qvatest::ArchiveBuilder::TablePlacement::AfterImages);
    builder.AddImage(qvatest::kFormatTiled4444, {qvatest::MakeFrame(qvatest::kFormatTiled4444, FlatCells(8, 5)),
                                                 qvatest::MakeFrame(qvatest::kFormatTiled4444, FlatCells(260, 4))});
    builder.AddImage(qvatest::kFormatRaw565Key, {qvatest::MakeFrame(qvatest::kFormatRaw565Key, FlatCells(8, 5))});
    builder.AddEmptySlot();
    builder.AddImage(qvatest::kFormatTiledBlockAlpha, {qvatest::MakeFrame(qvatest::kFormatTiledBlockAlpha, FlatCells(8, 4))});
    builder.AddImage(qvatest::kFormatRle565Alpha, {qvatest::MakeFrame(qvatest::kFormatRle565Alpha, FlatCells(6, 3))});
    builder.AddImage(qvatest::kFormatChunk, {qvatest::MakeFrameChunk(std::vector<std::uint8_t>(8, 1), 2, 1)});
    return builder.Build();
}

}  // namespace qvafuzz
